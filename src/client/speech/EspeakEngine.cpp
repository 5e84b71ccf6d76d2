/*
 * Runs eSpeak NG in synchronous mode on one worker thread. speak and openVoice queue jobs under
 * m_mutex, and run takes them one at a time, applying voice changes and synthesising texts. The
 * samples reach the sink through the C callback and onSamples. Cancelling works by number: stop
 * raises m_cancelledUpTo to the last number handed out, run skips queued texts at or below it, and
 * onSamples aborts a running synthesis whose number falls within it.
 */
#include "speech/EspeakEngine.h"

#include <espeak-ng/speak_lib.h>

#include <atomic>

namespace {
std::atomic<EspeakEngine *> g_instance{nullptr};
int g_sampleRate = 0; // eSpeak NG is initialised once per process

// Finds the engine from the user data passed to espeak_Synth, falling back to the registered
// instance; with neither it returns 1, which aborts synthesis.
int synthCallback(short *wav, int numsamples, espeak_EVENT *events)
{
    EspeakEngine *engine = events ? static_cast<EspeakEngine *>(events->user_data) : nullptr;
    if (!engine)
        engine = g_instance.load();
    return engine ? engine->onSamples(wav, numsamples) : 1;
}
} // namespace

EspeakEngine::EspeakEngine(std::shared_ptr<AudioSink> sink)
    : m_sink(sink ? std::move(sink) : std::make_shared<DeviceAudioSink>())
{
    EspeakEngine *expected = nullptr;
    if (!g_instance.compare_exchange_strong(expected, this))
        return; // another instance owns eSpeak: this one stays without voices
    if (g_sampleRate == 0) {
        // 20 ms buffers: the callback comes often enough to start quickly and stop quickly.
        const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 20, nullptr, 0);
        // A failed initialisation is stored as -1, so later instances do not retry it and stay
        // unavailable.
        g_sampleRate = rate > 0 ? rate : -1;
    }
    m_sampleRate = g_sampleRate > 0 ? g_sampleRate : 0;
    // Without eSpeak data no voices are listed and no thread starts, so the destructor has nothing
    // to join.
    if (!available())
        return;
    espeak_SetSynthCallback(synthCallback);
    if (const espeak_VOICE **voices = espeak_ListVoices(nullptr)) {
        for (int i = 0; voices[i]; ++i) {
            m_names << QString::fromUtf8(voices[i]->name);
            // The identifier selects the voice later; a voice without one is selected by its name.
            m_ids << QByteArray(voices[i]->identifier ? voices[i]->identifier : voices[i]->name);
        }
    }
    m_thread = std::thread([this] { run(); });
}

EspeakEngine::~EspeakEngine()
{
    if (m_thread.joinable()) {
        // Cancels pending texts and the running one before setting the quit flag, so join does not
        // wait for a long text to finish.
        stop();
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    EspeakEngine *self = this;
    // Clears the registration only if it points to this instance, so an instance that never
    // registered leaves the owner's registration alone.
    g_instance.compare_exchange_strong(self, nullptr);
}

QStringList EspeakEngine::voiceNames()
{
    return m_names;
}

bool EspeakEngine::openVoice(int index)
{
    // An invalid index closes the voice family without queuing anything.
    if (index < 0 || index >= m_ids.size()) {
        m_open = -1;
        return false;
    }
    m_open = index;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(Job{Job::Voice, m_ids.at(index), 0});
    }
    m_wake.notify_one();
    return true;
}

void EspeakEngine::speak(const QString &text, bool)
{
    if (!available())
        return;
    {
        std::lock_guard lock(m_mutex);
        // Each text is queued behind earlier jobs and numbered under the same lock that guards the
        // queue, so numbers follow queue order.
        m_queue.push_back(Job{Job::Text, text.toUtf8(), ++m_lastUtterance});
    }
    m_wake.notify_one();
}

void EspeakEngine::stop()
{
    quint64 upTo;
    {
        std::lock_guard lock(m_mutex);
        upTo = m_lastUtterance;
        // Voice changes stay queued; only texts are dropped.
        std::erase_if(m_queue, [](const Job &j) { return j.kind == Job::Text; });
    }
    // Numbers handed out later stay above the bound, so texts queued after stop still play.
    m_cancelledUpTo.store(upTo);
    m_sink->discard(upTo);
}

quint64 EspeakEngine::nextUtterance() const
{
    std::lock_guard lock(m_mutex);
    return m_lastUtterance + 1;
}

void EspeakEngine::waitIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

int EspeakEngine::onSamples(short *wav, int count)
{
    const quint64 u = m_current.load();
    if (u <= m_cancelledUpTo.load())
        return 1; // abort this synthesis
    if (wav && count > 0)
        m_sink->write(u, wav, count);
    return 0;
}

void EspeakEngine::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            // Idle waiters are woken only when the queue is empty and no job is running, which
            // matches waitIdle's condition.
            m_busy = false;
            if (m_queue.empty())
                m_idle.notify_all();
            m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
            if (m_quit)
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
        }
        if (job.kind == Job::Voice) {
            espeak_SetVoiceByName(job.data.constData());
            continue;
        }
        // Texts queued before a stop but taken off the queue just after it are dropped here.
        if (job.utterance <= m_cancelledUpTo.load())
            continue;
        // Set before synthesis starts so that callbacks attribute their samples to this utterance.
        m_current.store(job.utterance);
        m_sink->begin(job.utterance, m_sampleRate);
        unsigned int uid = 0;
        // The size includes the terminating zero byte of the UTF-8 text.
        espeak_Synth(job.data.constData(), size_t(job.data.size()) + 1, 0, POS_CHARACTER, 0,
                     espeakCHARS_UTF8, &uid, this);
        // Called even when the synthesis was aborted, so every begun utterance gets an end.
        m_sink->end(job.utterance);
    }
}
