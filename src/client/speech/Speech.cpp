#include "Speech.h"

// Stand-in until the speech engines exist: nothing is spoken.
bool SpeechEnabled = false;

bool Speak(const QString &, bool) { return true; }
void StopSpeaking() {}
