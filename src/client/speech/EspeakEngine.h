#pragma once
#include "speech/AudioSink.h"
#include "speech/SpeechEngine.h"

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

// The first family: eSpeak NG in process, one entry per voice of its voice list.
// Texts are synthesised one after another on a thread of ours (eSpeak's synchronous mode
// with a sample callback) and handed to an AudioSink; stopping drops the queue, tells the
// sink to drop its audio and makes the running synthesis abort at its next callback.
// eSpeak NG keeps process-wide state: only one instance may exist at a time.
class EspeakEngine : public SpeechEngine
{
public:
    // Null sink: play on the sound device (DeviceAudioSink).
    explicit EspeakEngine(std::shared_ptr<AudioSink> sink = nullptr);
    ~EspeakEngine() override;

    QStringList voiceNames() override;
    bool openVoice(int index) override;
    bool isOpen() const override { return m_open >= 0; }
    void speak(const QString &text, bool interrupt) override;
    void stop() override;

    // False when eSpeak NG could not be initialised (no data); the family then has no voices.
    bool available() const { return m_sampleRate > 0; }
    int sampleRate() const { return m_sampleRate; }
    // The number the next spoken text will get in the sink.
    quint64 nextUtterance() const;
    // Waits until the synthesis thread has nothing to do (tests and benchmarks).
    void waitIdle();

    // The synthesis callback; public only for the C trampoline.
    int onSamples(short *wav, int count);

private:
    struct Job
    {
        enum Kind { Text, Voice } kind;
        QByteArray data; // UTF-8 text, or the voice's name
        quint64 utterance = 0;
    };
    void run();

    std::shared_ptr<AudioSink> m_sink;
    int m_sampleRate = 0;
    QStringList m_names;
    QList<QByteArray> m_ids;
    int m_open = -1;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_queue;
    bool m_busy = false;
    bool m_quit = false;
    quint64 m_lastUtterance = 0;
    std::atomic<quint64> m_cancelledUpTo{0};
    std::atomic<quint64> m_current{0};
    std::thread m_thread;
};
