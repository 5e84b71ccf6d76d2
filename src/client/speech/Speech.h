#pragma once
#include <QString>

// Process-wide speech switch; false until the speech owner has loaded its settings.
extern bool SpeechEnabled;

// Returns at once; queues behind what is playing unless interrupt is set.
bool Speak(const QString &text, bool interrupt);
// Silences the voice at once and drops what was queued.
void StopSpeaking();
