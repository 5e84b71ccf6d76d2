#include "speech/Speech.h"
#include "speech/TfrSpeechSet.h"

bool SpeechEnabled = false;

bool Speak(const QString &text, bool interrupt)
{
    if (interrupt)
        StopSpeaking();
    // Before start-up created the owner there is nobody to speak.
    if (!frSpeechSet)
        return true;
    return frSpeechSet->SpeechOutEx(text, interrupt);
}

void StopSpeaking()
{
    if (frSpeechSet)
        frSpeechSet->SpeechStopEx();
}
