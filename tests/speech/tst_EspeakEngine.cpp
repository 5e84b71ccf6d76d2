/*
 * Tests the eSpeak NG engine writing into a MemoryAudioSink, speaking only through the global
 * Speak and StopSpeaking once a TfrSpeechSet owns the engine. initTestCase builds one engine and
 * owner for all test functions, selects the "Russian" voice and builds a long text. init waits for
 * the engine to go idle and clears the sink, so each test sees only its own utterances. An
 * utterance is identified by the number nextUtterance() returns before Speak, and each following
 * Speak takes the next number, which is why tests compute first + 1 or a + 2.
 */
#include "speech/AudioSink.h"
#include "speech/EspeakEngine.h"
#include "speech/Speech.h"
#include "speech/TfrSpeechSet.h"

#include <QComboBox>
#include <QtTest>

#include <algorithm>

// The eSpeak NG family synthesising into memory, driven through Speak/StopSpeaking.
class tst_EspeakEngine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void russianSentenceGivesAudio();
    void stopEndsAudioAtOnce();
    void queuedTextFollowsWithoutOverlap();
    void interruptDropsQueue();

private:
    // Largest absolute sample value; widening to int first keeps abs of -32768 representable.
    static int peak(const QVector<qint16> &s)
    {
        int m = 0;
        for (qint16 v : s)
            m = std::max(m, std::abs(int(v)));
        return m;
    }
    QTemporaryDir m_dir;
    // Shared with the engine, which writes into it; the test keeps its own reference to read the
    // audio back.
    std::shared_ptr<MemoryAudioSink> m_sink;
    // Points into the engine whose ownership moved into m_set, so it stays valid only until m_set
    // is deleted in cleanupTestCase.
    EspeakEngine *m_engine = nullptr;
    TfrSpeechSet *m_set = nullptr;
    QString m_long;
};

void tst_EspeakEngine::initTestCase()
{
    m_sink = std::make_shared<MemoryAudioSink>();
    auto engine = std::make_unique<EspeakEngine>(m_sink);
    m_engine = engine.get();
    QVERIFY(m_engine->available());
    QVERIFY(m_engine->voiceNames().contains(QStringLiteral("Russian")));
    // nullptr leaves the second family empty, so every list entry belongs to this engine.
    m_set = new TfrSpeechSet(std::move(engine), nullptr, m_dir.path());
    // Default choice: the last entry containing "Russ", speech on.
    QVERIFY(SpeechEnabled);
    QVERIFY(m_set->cbSelectSpeech->currentText().contains(QStringLiteral("Russ")));
    // The default picks the last entry containing "Russ"; this switches to the exact "Russian"
    // voice so all tests use the same one.
    m_set->SetIndexTTS(m_set->cbSelectSpeech->findText(QStringLiteral("Russian")));
    QVERIFY(m_engine->isOpen());
    // Twenty copies give a text long enough that stopping just after the first sample leaves most
    // of it unspoken.
    for (int i = 0; i < 20; ++i)
        m_long += QStringLiteral("Это длинный текст, который читается долго и не должен быть дочитан до конца. ");
}

void tst_EspeakEngine::cleanupTestCase()
{
    delete m_set;
    // SpeechEnabled is global and the owner switched it on; it is reset so it cannot leak into
    // anything that runs later.
    SpeechEnabled = false;
}

void tst_EspeakEngine::init()
{
    m_engine->waitIdle();
    m_sink->clear();
}

void tst_EspeakEngine::russianSentenceGivesAudio()
{
    const quint64 u = m_engine->nextUtterance();
    QVERIFY(Speak(QStringLiteral("Вопрос номер один. Сколько будет дважды два?"), false));
    QVERIFY(m_sink->waitEnd(u, 10000));
    const QVector<qint16> s = m_sink->samples(u);
    QCOMPARE(m_sink->sampleRate(), m_engine->sampleRate());
    // About a second and more of speech, and not silence.
    QVERIFY2(s.size() > m_engine->sampleRate(), qPrintable(QString::number(s.size())));
    QVERIFY(peak(s) > 1000);
}

void tst_EspeakEngine::stopEndsAudioAtOnce()
{
    // The whole text, for comparison.
    const quint64 full = m_engine->nextUtterance();
    Speak(m_long, false);
    QVERIFY(m_sink->waitEnd(full, 60000));
    // The uninterrupted length of the same text is measured first, as the yardstick for the cut
    // below.
    const qsizetype fullSamples = m_sink->samples(full).size();

    const quint64 u = m_engine->nextUtterance();
    // Taken before Speak so that waitFirstSample waits for a sample of this utterance and not for
    // older audio.
    const qint64 since = m_sink->nowNs();
    Speak(m_long, false);
    QVERIFY(m_sink->waitFirstSample(since, 10000));
    StopSpeaking();
    const qint64 stoppedAt = m_sink->nowNs();
    // The count taken right after StopSpeaking must equal the count after the end mark: no samples
    // were added once it returned.
    const qsizetype atStop = m_sink->samples(u).size();
    QVERIFY(m_sink->waitEnd(u, 10000));
    m_engine->waitIdle();
    // Nothing arrived after StopSpeaking returned, and the text was cut short.
    for (const MemoryAudioSink::Chunk &c : m_sink->chunks()) {
        if (c.utterance == u)
            QVERIFY(c.atNs <= stoppedAt);
    }
    QCOMPARE(m_sink->samples(u).size(), atStop);
    // Less than a quarter of the full length, e.g. 30000 of 200000 samples passes while 60000
    // would fail.
    QVERIFY2(atStop * 4 < fullSamples, qPrintable(QStringLiteral("%1 of %2").arg(atStop).arg(fullSamples)));
}

void tst_EspeakEngine::queuedTextFollowsWithoutOverlap()
{
    const quint64 first = m_engine->nextUtterance();
    Speak(QStringLiteral("Первый текст."), false);
    Speak(QStringLiteral("Второй текст, он идёт следом."), false);
    // The second Speak received the number right after the first.
    const quint64 second = first + 1;
    QVERIFY(m_sink->waitEnd(second, 10000));
    QVERIFY(!m_sink->samples(first).isEmpty());
    QVERIFY(!m_sink->samples(second).isEmpty());
    // Begin/end marks strictly alternate: the second starts after the first ended.
    QStringList order;
    for (const MemoryAudioSink::Mark &m : m_sink->marks())
        order << QStringLiteral("%1%2").arg(m.kind == MemoryAudioSink::Mark::Begin ? "B" : m.kind == MemoryAudioSink::Mark::End ? "E" : "D").arg(m.utterance - first);
    QCOMPARE(order, (QStringList{"B0", "E0", "B1", "E1"}));
    bool seenSecond = false;
    // Once a chunk of the second utterance has been seen, no chunk of another utterance may follow
    // it.
    for (const MemoryAudioSink::Chunk &c : m_sink->chunks()) {
        if (c.utterance == second)
            seenSecond = true;
        else
            QVERIFY(!seenSecond);
    }
}

void tst_EspeakEngine::interruptDropsQueue()
{
    const quint64 a = m_engine->nextUtterance();
    Speak(m_long, false);
    Speak(QStringLiteral("Это не прозвучит."), false);
    // The interrupting third call takes number a + 2; the queued one at a + 1 must never produce
    // samples.
    QVERIFY(Speak(QStringLiteral("Кнопка ОК"), true));
    const quint64 c = a + 2;
    QVERIFY(m_sink->waitEnd(c, 10000));
    m_engine->waitIdle();
    QVERIFY(m_sink->samples(a + 1).isEmpty());
    QVERIFY(!m_sink->samples(c).isEmpty());
}

QTEST_MAIN(tst_EspeakEngine)
#include "tst_EspeakEngine.moc"
