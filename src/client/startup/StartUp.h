#pragma once
#include <QString>

// The client's start sequence; returns the process's exit code.
int RunClient(const QString &settingsFile);
