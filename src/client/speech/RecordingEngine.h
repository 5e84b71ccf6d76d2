#pragma once
#include "speech/SpeechEngine.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class TfrSpeechSet;

// What reached a voice family, in call order.
struct SpeechEvent
{
    enum Kind { Speak, Stop };
    Kind kind = Speak;
    QString text;           // Speak only
    bool interrupt = false; // Speak only: the caller asked to cut off what was playing
    int family = 0;         // 1 = first family, 2 = second family

    static SpeechEvent stop() { return SpeechEvent{Stop, QString(), false, 0}; }
    static SpeechEvent speak(const QString &text, bool interrupt)
    {
        return SpeechEvent{Speak, text, interrupt, 0};
    }
    // The family is left out: tests compare what was said and stopped, and in which order.
    bool operator==(const SpeechEvent &o) const
    {
        return kind == o.kind && text == o.text && interrupt == o.interrupt;
    }
};

// One log shared by the families of a test so that their calls stay in order.
struct SpeechLog
{
    QList<SpeechEvent> events;
};

// A voice family that records every speak and stop instead of sounding. It behaves like the
// real families otherwise: a voice is open only after openVoice with a valid index.
class RecordingEngine : public SpeechEngine
{
public:
    RecordingEngine(std::shared_ptr<SpeechLog> log, QStringList voices, int family);

    QStringList voiceNames() override { return m_voices; }
    bool openVoice(int index) override;
    bool isOpen() const override { return m_open >= 0; }
    void speak(const QString &text, bool interrupt) override;
    void stop() override;
    void setVolume(int percent) override { m_volume = percent; }
    void setRate(int rate) override { m_rate = rate; ++m_rateCalls; }

    int openedVoice() const { return m_open; } // -1 when none
    int volume() const { return m_volume; }
    int rate() const { return m_rate; }
    int rateCalls() const { return m_rateCalls; }
    int openCalls() const { return m_openCalls; }

private:
    std::shared_ptr<SpeechLog> m_log;
    QStringList m_voices;
    int m_family;
    int m_open = -1;
    int m_volume = -1;
    int m_rate = 0;
    int m_rateCalls = 0;
    int m_openCalls = 0;
};

// For tests of every subsystem: a speech owner whose voices are recording voices, so the real
// Speak/StopSpeaking/TfrSpeechSet logic runs and each call can be checked afterwards.
//
//   RecordingSpeech speech;                 // one voice "Recording (Russian)", selected, speech on
//   Speak("Да", true);
//   QCOMPARE(speech.events(), (QList<SpeechEvent>{SpeechEvent::stop(), SpeechEvent::speak("Да", true)}));
//
// The settings file goes to a temporary folder of its own unless `folder` is given.
// On destruction the owner is destroyed (writing its settings) and SpeechEnabled is cleared.
class RecordingSpeech
{
public:
    // Default: no first-family voice and one second-family voice named "Recording (Russian)";
    // with no settings file the default choice selects it and switches speech on.
    explicit RecordingSpeech(const QStringList &secondVoices = {QStringLiteral("Recording (Russian)")},
                             const QStringList &firstVoices = {}, const QString &folder = QString());
    ~RecordingSpeech();
    RecordingSpeech(const RecordingSpeech &) = delete;
    RecordingSpeech &operator=(const RecordingSpeech &) = delete;

    TfrSpeechSet *set() const { return m_set; }
    RecordingEngine *first() const { return m_first; }
    RecordingEngine *second() const { return m_second; }
    QString folder() const { return m_folder; }

    const QList<SpeechEvent> &events() const { return m_log->events; }
    // The texts spoken, in order, without the stops.
    QStringList spoken() const;
    // Events in a compact form, e.g. "stop", "speak! Да" (interrupting), "speak Кнопка ОК" (queued).
    QStringList trace() const;
    void clear() { m_log->events.clear(); }

private:
    std::shared_ptr<SpeechLog> m_log;
    std::unique_ptr<QTemporaryDir> m_tmp;
    QString m_folder;
    RecordingEngine *m_first = nullptr;
    RecordingEngine *m_second = nullptr;
    TfrSpeechSet *m_set = nullptr;
};
