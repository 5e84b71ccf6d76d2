// Speech latency of the eSpeak NG family in process, beside the espeak-ng program and spd-say.
// Prints figures; asserts nothing. Targets: Speak returns < 1 ms, first sample < 30 ms,
// silence within 10 ms of StopSpeaking.
#include "SpdDaemon.h"

#include "speech/AudioSink.h"
#include "speech/EspeakEngine.h"
#include "speech/Speech.h"
#include "speech/TfrSpeechSet.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

const QString kSentence = QStringLiteral("Сегодня утром мы начинаем новую игру с двадцатью одним вопросом.");
constexpr int kRuns = 20;

struct Stats
{
    double median = 0, max = 0;
    bool valid = false;
};

Stats stats(std::vector<double> v)
{
    Stats s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.max = v.back();
    s.valid = true;
    return s;
}

void row(const char *what, const Stats &s, const char *target)
{
    if (s.valid)
        std::printf("%-46s median %9.3f ms   max %9.3f ms   %s\n", what, s.median, s.max, target);
    else
        std::printf("%-46s n/a\n", what);
}

void ratio(const char *what, const Stats &a, const Stats &b)
{
    if (a.valid && b.valid && b.median > 0)
        std::printf("%-46s %.1fx\n", what, a.median / b.median);
    else
        std::printf("%-46s n/a\n", what);
}

// espeak-ng --stdout: from starting the program to the first byte after the WAV header.
std::optional<double> espeakCliFirstSample()
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("espeak-ng"), {QStringLiteral("--stdout"), QStringLiteral("-v"), QStringLiteral("ru"), kSentence});
    qint64 got = 0;
    while (got <= 44) {
        if (!p.waitForReadyRead(10000))
            return std::nullopt;
        got += p.readAllStandardOutput().size();
    }
    const double ms = t.nsecsElapsed() / 1e6;
    p.waitForFinished(10000);
    return ms;
}

// spd-say through a private daemon: from starting spd-say to the daemon's log line
// "Got audio" (the first samples reached the server; without a sound device nothing plays).
std::optional<double> spdFirstSample(SpdDaemon &daemon, const QString &address)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SPEECHD_ADDRESS"), address);
    const qsizetype from = daemon.log().size();
    QProcess p;
    p.setProcessEnvironment(env);
    const qint64 startUs = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::system_clock::now().time_since_epoch()).count();
    p.start(QStringLiteral("spd-say"), {kSentence});
    if (!p.waitForFinished(10000))
        p.kill();
    static const QRegularExpression line(QStringLiteral("\\[(\\w+ \\w+ +\\d+ \\d\\d:\\d\\d:\\d\\d \\d+) : (\\d+)\\] speechd: +Got audio"));
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000) {
        const QString log = daemon.log().mid(from);
        const auto m = line.match(log);
        if (m.hasMatch()) {
            const QDateTime when = QLocale::c().toDateTime(m.captured(1).simplified(), QStringLiteral("ddd MMM d hh:mm:ss yyyy"));
            if (!when.isValid())
                return std::nullopt;
            const qint64 us = when.toMSecsSinceEpoch() * 1000 + m.captured(2).toLongLong();
            return (us - startUs) / 1000.0;
        }
        QThread::msleep(5);
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;

    auto sink = std::make_shared<MemoryAudioSink>();
    auto engine = std::make_unique<EspeakEngine>(sink);
    EspeakEngine *espeak = engine.get();
    if (!espeak->available()) {
        std::printf("eSpeak NG could not be initialised\n");
        return 1;
    }
    TfrSpeechSet set(std::move(engine), nullptr, dir.path());
    set.SetIndexTTS(set.cbSelectSpeech->findText(QStringLiteral("Russian")));
    SpeechEnabled = true;

    QString longText;
    for (int i = 0; i < 20; ++i)
        longText += kSentence + QLatin1Char(' ');

    // Warm-up: the voice's data is loaded on the first synthesis.
    Speak(kSentence, true);
    espeak->waitIdle();

    std::vector<double> speakReturn, firstSample, lastAfterStop, quietAfterStop;
    for (int i = 0; i < kRuns; ++i) {
        espeak->waitIdle();
        sink->clear();
        const quint64 u = espeak->nextUtterance();
        const qint64 t0 = sink->nowNs();
        Speak(kSentence, true);
        const qint64 t1 = sink->nowNs();
        speakReturn.push_back((t1 - t0) / 1e6);
        if (sink->waitFirstSample(t0, 5000)) {
            for (const auto &c : sink->chunks()) {
                if (c.utterance == u) {
                    firstSample.push_back((c.atNs - t0) / 1e6);
                    break;
                }
            }
        }
        espeak->waitIdle();

        // Stop in the middle of a long text.
        sink->clear();
        const quint64 v = espeak->nextUtterance();
        const qint64 s0 = sink->nowNs();
        Speak(longText, false);
        if (!sink->waitFirstSample(s0, 5000))
            continue;
        const qint64 stopAt = sink->nowNs();
        StopSpeaking();
        sink->waitEnd(v, 5000);
        espeak->waitIdle();
        qint64 last = stopAt;
        for (const auto &c : sink->chunks()) {
            if (c.utterance == v)
                last = std::max(last, c.atNs);
        }
        lastAfterStop.push_back((last - stopAt) / 1e6);
        for (const auto &m : sink->marks()) {
            if (m.kind == MemoryAudioSink::Mark::End && m.utterance == v)
                quietAfterStop.push_back((m.atNs - stopAt) / 1e6);
        }
    }

    std::vector<double> cli;
    for (int i = 0; i < kRuns / 2; ++i) {
        if (auto ms = espeakCliFirstSample())
            cli.push_back(*ms);
    }

    // A fresh daemon for every run: without a sound device it never finishes a message,
    // so a second one would wait behind the first.
    std::vector<double> spd;
    for (int i = 0; i < 3; ++i) {
        SpdDaemon daemon;
        QString why;
        if (!daemon.start(&why)) {
            std::printf("spd-say: %s\n", qPrintable(why));
            break;
        }
        if (auto ms = spdFirstSample(daemon, QStringLiteral("unix_socket:") + daemon.socketPath()))
            spd.push_back(*ms);
        daemon.stop();
    }

    std::printf("Sentence (%lld characters, ten words): %s\n", (long long)kSentence.size(), kSentence.toUtf8().constData());
    std::printf("Runs: %d in process, %zu espeak-ng, %zu spd-say\n\n", kRuns, cli.size(), spd.size());
    const Stats sr = stats(speakReturn), fs = stats(firstSample), ls = stats(lastAfterStop), qs = stats(quietAfterStop);
    const Stats cs = stats(cli), ss = stats(spd);
    row("Speak returns", sr, "(target < 1 ms)");
    row("Speak -> first sample (eSpeak in process)", fs, "(target < 30 ms)");
    row("StopSpeaking -> last sample", ls, "(target < 10 ms)");
    row("StopSpeaking -> synthesis thread quiet", qs, "");
    row("espeak-ng --stdout -> first sample", cs, "");
    row("spd-say -> first sample at the daemon", ss, "");
    std::printf("\n");
    ratio("espeak-ng program / in process (first sample)", cs, fs);
    ratio("spd-say / in process (first sample)", ss, fs);
    SpeechEnabled = false;
    return 0;
}
