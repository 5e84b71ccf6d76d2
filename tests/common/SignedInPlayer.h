#pragma once
#include "TestDatabase.h"
#include "startup/Session.h"
#include "store/TDataModule1.h"

#include <QUuid>

// What a sign-in leaves behind, without its window: the account "player@example.ru" with the
// password "secret", the session state, the player's game row with the given status (written
// as the sign-in writes it), and the session query prepared. Returns the account's ID.
inline qint64 SignInPlayer(const TestDatabase &db, TDataModule1 &dm, int status = 0)
{
    const QString digest = TDataModule1::md5(QStringLiteral("secret"));
    db.exec(QStringLiteral("INSERT INTO users (loginEmail, password) VALUES ('player@example.ru', '%1')").arg(digest));
    SessionUserID = db.scalar(QStringLiteral("SELECT ID FROM users WHERE loginEmail='player@example.ru'")).toLongLong();
    SessionLogin = QStringLiteral("player@example.ru");
    SessionPasswordHash = digest;
    SessionGUID = QUuid::createUuid().toString().toUpper();
    db.exec(QStringLiteral("INSERT INTO Nvx_users (UserID, dt, `Session`)\nVALUES (%1, NOW(), '%2')\n"
                           "ON DUPLICATE KEY UPDATE dt=NOW(),`Session`='%2'  ")
                .arg(SessionUserID).arg(SessionGUID));
    db.exec(QStringLiteral("UPDATE Nvx_users SET GameStatus=%1 WHERE UserID=%2").arg(status).arg(SessionUserID));
    dm.QVerGUID.Close();
    dm.QVerGUID.SetSQL({QStringLiteral("SELECT * "), QStringLiteral("FROM Nvx_users"), QStringLiteral("WHERE Session=:Session")});
    dm.QVerGUID.BindString(QStringLiteral("Session"), SessionGUID);
    dm.QVerGUID.Open();
    return SessionUserID;
}
