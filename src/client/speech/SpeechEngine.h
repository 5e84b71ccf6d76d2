#pragma once
#include <QString>
#include <QStringList>

// One family of voices behind the speech owner. The owner keeps the families in a fixed
// order (eSpeak NG first, speech-dispatcher second) and an index into the joint voice list
// picks both the family and the voice inside it. All calls come from the interface thread
// and must return at once: playing happens elsewhere.
class SpeechEngine
{
public:
    virtual ~SpeechEngine() = default;

    // The family's voices in its own order; asked once, when the voice list is built.
    // A family that cannot be reached returns none.
    virtual QStringList voiceNames() = 0;
    // Opens voice `index` of this family; a negative or unknown index closes it.
    // Returns whether a voice is open afterwards.
    virtual bool openVoice(int index) = 0;
    virtual bool isOpen() const = 0;
    // Queues the text behind what is playing. `interrupt` only tells whether the caller
    // stopped the voice just before; engines need not use it.
    virtual void speak(const QString &text, bool interrupt) = 0;
    // Silences the voice at once and drops everything queued.
    virtual void stop() = 0;
    virtual void setVolume(int percent) { Q_UNUSED(percent); }
    // -10 (slowest) .. 0 (the voice's own rate) .. 10 (fastest).
    virtual void setRate(int rate) { Q_UNUSED(rate); }
};
