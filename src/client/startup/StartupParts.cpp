#include "StartupParts.h"

#include <QObject>

// Placeholder until the speech owner exists.
QObject *CreateSpeechOwner()
{
    return new QObject();
}
