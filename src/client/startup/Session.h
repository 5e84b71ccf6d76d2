#pragma once
#include <QDateTime>
#include <QString>
#include <functional>

class QObject;

// The application's title; the login window's caption is built from it.
inline const QString ApplicationTitle = QStringLiteral("Интеллектуальная игра \"Noctavel\"");

// Where the automatic sign-in values are kept, per user.
inline const QString SettingsKeyPath = QStringLiteral("NoctavelDorvan");

// State of the signed-in player. Set at sign-in, never reset during a run; UI thread only.
extern qint64 SessionUserID;
extern QString SessionLogin;
extern QString SessionPasswordHash;
extern QString SessionGUID;
extern QDateTime ServerNow;   // null stands for the zero date-time
extern bool AppOutdated;

// Objects the application owns for the whole run; destroyed (last registered first) on every end.
void RegisterApplicationOwned(QObject *object);
void UnregisterApplicationOwned(QObject *object);
void DestroyApplicationOwned();

// Ends the program at once from wherever it is: owned objects are destroyed, exit code 0.
// Tests install a handler to observe the request instead; EndProgramNow then returns, so
// callers always leave what they were doing right after the call.
void EndProgramNow();
void SetImmediateEndHandler(std::function<void()> handler);
