#pragma once
#include <QString>

// Deployment settings from connection.ini beside the client. Nothing has a built-in value.
struct ConnectionSettings {
    QString fileName;
    QString dbHost;
    int dbPort = 3306;
    QString dbUser;
    QString dbPassword;
    QString dbName;
    QString mailHost;
    int mailPort = 2500;
    QString mailAccount;
    QString mailPassword;

    // Throws EConfigError naming the file and the first missing key.
    static ConnectionSettings Load(const QString &fileName);
    static QString DefaultFileName();
};
