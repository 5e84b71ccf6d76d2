/*
 * Checks SpdEngine against a daemon started by SpdDaemon, and skips when none can run here. A
 * second test builds SpdEngine on a socket path nobody serves and checks that the list then holds
 * only the eSpeak NG voices, and that speech still reaches a memory sink. A third test builds the
 * owner without giving it families, with SPEECHD_ADDRESS aimed at a missing socket, and checks
 * that speaking and stopping return. The owner switches the global SpeechEnabled on, so each test
 * switches it off at its end.
 */
#include "SpdDaemon.h"

#include "speech/AudioSink.h"
#include "speech/EspeakEngine.h"
#include "speech/SpdEngine.h"
#include "speech/Speech.h"
#include "speech/TfrSpeechSet.h"

#include <QComboBox>
#include <QRegularExpression>
#include <QtTest>

// The speech-dispatcher family against a private daemon, and without one.
class tst_SpdEngine : public QObject
{
    Q_OBJECT
private slots:
    void voicesSpeakAndCancelReachDaemon();
    void withoutDaemonNoVoicesAndEspeakSpeaks();
    void productionFamiliesNeverBlockWithoutDevice();
};

void tst_SpdEngine::voicesSpeakAndCancelReachDaemon()
{
    SpdDaemon daemon;
    QString why;
    if (!daemon.start(&why))
        QSKIP(qPrintable(why));

    QTemporaryDir dir;
    // Connects to the private daemon's socket rather than to any session daemon.
    auto spd = std::make_unique<SpdEngine>(daemon.socketPath());
    QVERIFY(spd->connected());
    // With no first family every entry comes from the daemon, so the shape check below covers
    // daemon voices only.
    TfrSpeechSet set(nullptr, std::move(spd), dir.path());
    QComboBox *list = set.cbSelectSpeech;
    QVERIFY(list->count() > 1);
    QVERIFY(list->findText(QStringLiteral("Russian (Russian)")) >= 0);
    // Every entry is "name (Language)".
    const QRegularExpression shape(QStringLiteral("^.+ \\(.+\\)$"));
    for (int i = 0; i < list->count(); ++i)
        QVERIFY2(shape.match(list->itemText(i)).hasMatch(), qPrintable(list->itemText(i)));
    // The default choice took the last Russian entry and switched speech on.
    QVERIFY(SpeechEnabled);
    QVERIFY(list->itemText(set.GetIndexTTS()).contains(QStringLiteral("Russ")));
    // No entry after the chosen one contains "Russ", which proves the chosen entry is the last
    // Russian one.
    for (int i = set.GetIndexTTS() + 1; i < list->count(); ++i)
        QVERIFY(!list->itemText(i).contains(QStringLiteral("Russ")));

    // Rate 7 must show up in the daemon log as RATE 70.
    set.ApplySpeechRate(7);
    QVERIFY(Speak(QStringLiteral("Проверка связи номер один"), false));
    QVERIFY(Speak(QStringLiteral("Проверка связи номер два"), false));
    // Stops right after queuing two texts; the log must still show both, in order, followed by a
    // cancel command.
    StopSpeaking();

    // Polled for up to 10 s because the log keeps growing after Speak has returned.
    QTRY_VERIFY_WITH_TIMEOUT(daemon.log().contains(QStringLiteral("|Проверка связи номер два|")), 10000);
    const QString log = daemon.log();
    QVERIFY(log.contains(QStringLiteral("|Проверка связи номер один|")));
    QVERIFY(log.indexOf(QStringLiteral("|Проверка связи номер один|"))
            < log.indexOf(QStringLiteral("|Проверка связи номер два|")));
    QTRY_VERIFY_WITH_TIMEOUT(daemon.log().contains(QStringLiteral("Command caught: \"cancel\""), Qt::CaseInsensitive), 10000);
    QVERIFY(daemon.log().contains(QStringLiteral("RATE 70"), Qt::CaseInsensitive));
    SpeechEnabled = false;
}

void tst_SpdEngine::withoutDaemonNoVoicesAndEspeakSpeaks()
{
    QTemporaryDir dir;
    auto spd = std::make_unique<SpdEngine>(dir.filePath(QStringLiteral("no-daemon.sock")));
    QVERIFY(!spd->connected());
    QVERIFY(spd->voiceNames().isEmpty());

    auto sink = std::make_shared<MemoryAudioSink>();
    auto espeak = std::make_unique<EspeakEngine>(sink);
    EspeakEngine *engine = espeak.get();
    QVERIFY(engine->available());
    TfrSpeechSet set(std::move(espeak), std::move(spd), dir.path());
    // The list count equals Sapi4VoiceCount because the daemon-less second family adds no entries.
    QCOMPARE(Sapi4VoiceCount, set.cbSelectSpeech->count());
    QVERIFY(SpeechEnabled);
    QVERIFY(set.cbSelectSpeech->currentText().contains(QStringLiteral("Russ")));
    const quint64 u = engine->nextUtterance();
    QVERIFY(Speak(QStringLiteral("Связи нет, говорит eSpeak."), true));
    QVERIFY(sink->waitEnd(u, 10000));
    QVERIFY(sink->samples(u).size() > 1000);
    SpeechEnabled = false;
}

// The owner as start-up creates it: eSpeak NG to the sound device and the user's daemon.
// Without a device or a daemon, speaking and stopping still return and nothing crashes.
void tst_SpdEngine::productionFamiliesNeverBlockWithoutDevice()
{
    QTemporaryDir dir;
    // Any connection attempt made from the environment ends at a socket nobody serves, so the
    // user's own daemon is not reached.
    qputenv("SPEECHD_ADDRESS", "unix_socket:" + dir.filePath(QStringLiteral("none.sock")).toLocal8Bit());
    {
        TfrSpeechSet set(nullptr, dir.path());
        QVERIFY(set.cbSelectSpeech->count() > 0);
        QVERIFY(SpeechEnabled);
        auto *espeak = dynamic_cast<EspeakEngine *>(set.firstFamily());
        QVERIFY(espeak);
        QVERIFY(Speak(QStringLiteral("Проверка звука без устройства."), true));
        // waitIdle must return even when there is no sound device to play to.
        espeak->waitIdle();
        QVERIFY(Speak(QStringLiteral("Ещё одна фраза, которую прервут."), false));
        StopSpeaking();
        espeak->waitIdle();
    }
    // Leaving the block destroyed the owner, and the global pointer must have been cleared with
    // it.
    QVERIFY(!frSpeechSet);
    // With no owner at all Speak still returns true.
    QVERIFY(Speak(QStringLiteral("Никого нет"), true));
    // Removed so the variable does not affect later tests in the same process.
    qunsetenv("SPEECHD_ADDRESS");
    SpeechEnabled = false;
}

QTEST_MAIN(tst_SpdEngine)
#include "tst_SpdEngine.moc"
