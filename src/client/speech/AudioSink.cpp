/*
 * Implements the two audio sinks. MemoryAudioSink collects chunks, marks and samples under one
 * mutex and wakes every waiter on each change, so test threads can block in waitEnd or
 * waitFirstSample while the synthesis thread writes. DeviceAudioSink streams samples to a
 * pcaudiolib device opened on the first begin. Both keep a discard bound and drop writes for
 * utterances at or below it.
 */
#include "speech/AudioSink.h"

#include <pcaudiolib/audio.h>

void MemoryAudioSink::begin(quint64 utterance, int sampleRate)
{
    QMutexLocker lock(&m_mutex);
    m_rate = sampleRate;
    m_marks.append({Mark::Begin, utterance, nowNs()});
    m_changed.wakeAll();
}

void MemoryAudioSink::write(quint64 utterance, const qint16 *samples, int count)
{
    QMutexLocker lock(&m_mutex);
    // Writes of discarded utterances and empty writes leave no chunk, so chunks and samples hold
    // only kept audio.
    if (utterance <= m_discardedUpTo || count <= 0)
        return;
    m_chunks.append({utterance, nowNs(), count});
    // The samples of one utterance gather in one vector across all its writes, in arrival order.
    QVector<qint16> &s = m_samples[utterance];
    for (int i = 0; i < count; ++i)
        s.append(samples[i]);
    m_changed.wakeAll();
}

void MemoryAudioSink::end(quint64 utterance)
{
    QMutexLocker lock(&m_mutex);
    m_marks.append({Mark::End, utterance, nowNs()});
    m_changed.wakeAll();
}

void MemoryAudioSink::discard(quint64 upTo)
{
    QMutexLocker lock(&m_mutex);
    // The bound only rises, so a late discard with a smaller number cannot bring back dropped
    // audio; the mark still records the number asked for.
    if (upTo > m_discardedUpTo)
        m_discardedUpTo = upTo;
    m_marks.append({Mark::Discard, upTo, nowNs()});
    m_changed.wakeAll();
}

int MemoryAudioSink::sampleRate() const
{
    QMutexLocker lock(&m_mutex);
    return m_rate;
}

QList<MemoryAudioSink::Chunk> MemoryAudioSink::chunks() const
{
    QMutexLocker lock(&m_mutex);
    return m_chunks;
}

QList<MemoryAudioSink::Mark> MemoryAudioSink::marks() const
{
    QMutexLocker lock(&m_mutex);
    return m_marks;
}

QVector<qint16> MemoryAudioSink::samples(quint64 utterance) const
{
    QMutexLocker lock(&m_mutex);
    return m_samples.value(utterance);
}

qint64 MemoryAudioSink::totalSamples() const
{
    QMutexLocker lock(&m_mutex);
    qint64 n = 0;
    for (const Chunk &c : m_chunks)
        n += c.count;
    return n;
}

bool MemoryAudioSink::waitEnd(quint64 utterance, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&m_mutex);
    for (;;) {
        // The marks are checked before every wait, so an end already recorded returns at once, and
        // each wake-up rescans them.
        for (const Mark &m : m_marks) {
            if (m.kind == Mark::End && m.utterance == utterance)
                return true;
        }
        // The deadline is fixed on entry, so repeated wake-ups do not lengthen the total wait.
        if (!m_changed.wait(&m_mutex, deadline))
            return false;
    }
}

bool MemoryAudioSink::waitFirstSample(qint64 sinceNs, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&m_mutex);
    for (;;) {
        // Chunks are appended in time order, so only the last one needs checking.
        if (!m_chunks.isEmpty() && m_chunks.last().atNs >= sinceNs)
            return true;
        if (!m_changed.wait(&m_mutex, deadline))
            return false;
    }
}

// The sample rate and discard bound are kept, so audio of utterances discarded before clearing is
// still dropped.
void MemoryAudioSink::clear()
{
    QMutexLocker lock(&m_mutex);
    m_chunks.clear();
    m_marks.clear();
    m_samples.clear();
}

DeviceAudioSink::DeviceAudioSink() = default;

DeviceAudioSink::~DeviceAudioSink()
{
    if (m_device) {
        if (m_open)
            audio_object_close(m_device);
        audio_object_destroy(m_device);
    }
}

// The device is tried only once per sink: a failed open is not retried, and later utterances play
// at the first utterance's rate.
void DeviceAudioSink::begin(quint64, int sampleRate)
{
    if (m_tried)
        return;
    m_tried = true;
    m_device = create_audio_device_object(nullptr, "Noctavel", "Speech");
    if (m_device)
        m_open = audio_object_open(m_device, AUDIO_OBJECT_FORMAT_S16LE, uint32_t(sampleRate), 1) == 0;
}

void DeviceAudioSink::write(quint64 utterance, const qint16 *samples, int count)
{
    if (!m_open || utterance <= m_discardedUpTo.load())
        return;
    // The length is in bytes, two per 16-bit sample.
    audio_object_write(m_device, samples, size_t(count) * sizeof(qint16));
}

void DeviceAudioSink::end(quint64) {}

void DeviceAudioSink::discard(quint64 upTo)
{
    m_discardedUpTo.store(upTo);
    // Only flush once the device is open; opening happens on the synthesis thread.
    if (m_open)
        audio_object_flush(m_device);
}
