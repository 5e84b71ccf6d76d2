#pragma once
#include "speech/SpeechEngine.h"

#include <QByteArray>
#include <QList>

// The second family: the user's running speech-dispatcher (libspeechd). One entry per
// synthesis voice, "name (Language)"; rate -10..10 maps to -100..100; text is sent with the
// priority that queues; stopping cancels current and queued speech. The daemon is never
// started by us: a daemon that cannot be reached gives a family without voices.
class SpdEngine : public SpeechEngine
{
public:
    // Empty: the user's default address (SPEECHD_ADDRESS or the socket in XDG_RUNTIME_DIR).
    explicit SpdEngine(const QString &socketPath = QString());
    ~SpdEngine() override;

    bool connected() const { return m_conn != nullptr; }

    QStringList voiceNames() override;
    bool openVoice(int index) override;
    bool isOpen() const override { return m_conn != nullptr; }
    void speak(const QString &text, bool interrupt) override;
    void stop() override;
    void setVolume(int percent) override;
    void setRate(int rate) override;

private:
    void *m_conn = nullptr; // SPDConnection, an anonymous struct in libspeechd.h
    QList<QByteArray> m_voiceNames; // speech-dispatcher's own names, for selecting
};
