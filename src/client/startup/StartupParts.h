#pragma once
class QObject;
class QWidget;

// The windows the start sequence creates; each belongs to its own subsystem.

// Creates the speech owner with its settings loaded (never shown at start).
QObject *CreateSpeechOwner();
// Signs the player in: automatic sign-in first, else the login window shown modally.
// True once the session state is filled; false when the player gave up.
bool SignIn();
// Creates the main game window; it reads the player's game row while it is created.
QWidget *CreateMainWindow();
