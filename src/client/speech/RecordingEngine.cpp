/*
 * Provides recording voice families and a test owner. Each RecordingEngine appends its speak and
 * stop calls, tagged with its family number, to a log shared by both families. RecordingSpeech
 * builds a real TfrSpeechSet over two such engines and reads that log back.
 */
#include "speech/RecordingEngine.h"
#include "speech/Speech.h"
#include "speech/TfrSpeechSet.h"

RecordingEngine::RecordingEngine(std::shared_ptr<SpeechLog> log, QStringList voices, int family)
    : m_log(std::move(log)), m_voices(std::move(voices)), m_family(family)
{
}

bool RecordingEngine::openVoice(int index)
{
    ++m_openCalls;
    // An index outside the voice list leaves no voice open; every call is counted, valid or not.
    m_open = (index >= 0 && index < m_voices.size()) ? index : -1;
    return isOpen();
}

void RecordingEngine::speak(const QString &text, bool interrupt)
{
    m_log->events.append(SpeechEvent{SpeechEvent::Speak, text, interrupt, m_family});
}

void RecordingEngine::stop()
{
    m_log->events.append(SpeechEvent{SpeechEvent::Stop, QString(), false, m_family});
}

RecordingSpeech::RecordingSpeech(const QStringList &secondVoices, const QStringList &firstVoices,
                                 const QString &folder)
    : m_log(std::make_shared<SpeechLog>())
{
    // Without a folder the settings go to a temporary directory that lives as long as this object.
    if (folder.isEmpty()) {
        m_tmp = std::make_unique<QTemporaryDir>();
        m_folder = m_tmp->path();
    } else {
        m_folder = folder;
    }
    auto first = std::make_unique<RecordingEngine>(m_log, firstVoices, 1);
    auto second = std::make_unique<RecordingEngine>(m_log, secondVoices, 2);
    // Raw pointers are kept for inspection before ownership moves into the speech set.
    m_first = first.get();
    m_second = second.get();
    m_set = new TfrSpeechSet(std::move(first), std::move(second), m_folder);
    // Calls made while the set starts up are dropped, so tests see only their own.
    m_log->events.clear();
}

RecordingSpeech::~RecordingSpeech()
{
    delete m_set;
    SpeechEnabled = false;
}

QStringList RecordingSpeech::spoken() const
{
    QStringList out;
    for (const SpeechEvent &e : m_log->events) {
        if (e.kind == SpeechEvent::Speak)
            out << e.text;
    }
    return out;
}

QStringList RecordingSpeech::trace() const
{
    QStringList out;
    for (const SpeechEvent &e : m_log->events) {
        if (e.kind == SpeechEvent::Stop)
            out << QStringLiteral("stop");
        else
            out << (e.interrupt ? QStringLiteral("speak! ") : QStringLiteral("speak ")) + e.text;
    }
    return out;
}
