#pragma once
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QVector>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>

// Where the eSpeak family's samples go (16-bit mono). begin/write/end come from the
// synthesis thread; discard comes from the thread that stops speech and must return at once.
// Utterance numbers grow with every text handed to the engine.
class AudioSink
{
public:
    virtual ~AudioSink() = default;
    virtual void begin(quint64 utterance, int sampleRate) = 0;
    virtual void write(quint64 utterance, const qint16 *samples, int count) = 0;
    virtual void end(quint64 utterance) = 0;
    // Drop all audio of utterances up to and including `upTo`, also what is buffered or playing.
    virtual void discard(quint64 upTo) = 0;
};

// Keeps the audio in memory with arrival times, for tests and benchmarks.
// Audio of a discarded utterance that arrives later is not kept.
class MemoryAudioSink : public AudioSink
{
public:
    struct Chunk
    {
        quint64 utterance;
        qint64 atNs; // since the sink was created
        int count;
    };
    struct Mark
    {
        enum Kind { Begin, End, Discard } kind;
        quint64 utterance;
        qint64 atNs;
    };

    MemoryAudioSink() { m_clock.start(); }

    void begin(quint64 utterance, int sampleRate) override;
    void write(quint64 utterance, const qint16 *samples, int count) override;
    void end(quint64 utterance) override;
    void discard(quint64 upTo) override;

    qint64 nowNs() const { return m_clock.nsecsElapsed(); }
    int sampleRate() const;
    QList<Chunk> chunks() const;
    QList<Mark> marks() const;
    QVector<qint16> samples(quint64 utterance) const;
    qint64 totalSamples() const;
    // Waits until the utterance has ended (synthesised completely or cut off); false on time-out.
    bool waitEnd(quint64 utterance, int timeoutMs) const;
    // Waits until at least one sample arrived after `sinceNs`; false on time-out.
    bool waitFirstSample(qint64 sinceNs, int timeoutMs) const;
    void clear();

private:
    mutable QMutex m_mutex;
    mutable QWaitCondition m_changed;
    QElapsedTimer m_clock;
    int m_rate = 0;
    quint64 m_discardedUpTo = 0;
    QList<Chunk> m_chunks;
    QList<Mark> m_marks;
    QHash<quint64, QVector<qint16>> m_samples;
};

// Plays on the system's sound device through pcaudiolib (the library eSpeak NG itself plays
// through). The device is opened on the synthesis thread at the first utterance; without a
// device the audio is dropped quietly.
class DeviceAudioSink : public AudioSink
{
public:
    DeviceAudioSink();
    ~DeviceAudioSink() override;
    void begin(quint64 utterance, int sampleRate) override;
    void write(quint64 utterance, const qint16 *samples, int count) override;
    void end(quint64 utterance) override;
    void discard(quint64 upTo) override;

private:
    struct audio_object *m_device = nullptr;
    bool m_tried = false;
    std::atomic<bool> m_open{false};
    std::atomic<quint64> m_discardedUpTo{0};
};
