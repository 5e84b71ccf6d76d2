/*
 * Creates the main game window with no parent, so the caller owns it.
 */
#include "game/TfrMain.h"
#include "startup/StartupParts.h"

QWidget *CreateMainWindow()
{
    return new TfrMain();
}
