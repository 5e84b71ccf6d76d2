#include "StartupParts.h"

#include "speech/TfrSpeechSet.h"

QObject *CreateSpeechOwner()
{
    // Never shown at start; it loads the voices and settings.ini and becomes frSpeechSet.
    return new TfrSpeechSet();
}
