/*
 * Reads connection.ini into a ConnectionSettings value. It throws EConfigError with a readable
 * message when the file is absent or unreadable, lacks a required key, or holds a bad port. Keys
 * are read in a fixed order, so the error names the first missing key in that order.
 */
#include "ConnectionSettings.h"

#include "DbErrors.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

QString ConnectionSettings::DefaultFileName()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/connection.ini");
}

ConnectionSettings ConnectionSettings::Load(const QString &fileName)
{
    if (!QFileInfo(fileName).isFile())
        throw EConfigError(QStringLiteral("Не найден файл настроек подключения: %1").arg(fileName));
    QSettings ini(fileName, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw EConfigError(QStringLiteral("Не удалось прочитать файл настроек подключения: %1").arg(fileName));

    // Presence is checked with contains, so a key that is present with an empty value is accepted
    // as empty text.
    auto required = [&](const QString &key) {
        if (!ini.contains(key))
            throw EConfigError(QStringLiteral("В файле настроек %1 нет ключа %2").arg(fileName, key));
        return ini.value(key).toString();
    };
    // A port may be absent, and then the fallback is used. When present it must parse as an
    // integer in 1..65535 after trimming: " 3307 " gives 3307, while "0" or "abc" throws.
    auto port = [&](const QString &key, int fallback) {
        if (!ini.contains(key))
            return fallback;
        bool ok = false;
        const int value = ini.value(key).toString().trimmed().toInt(&ok);
        if (!ok || value <= 0 || value > 65535)
            throw EConfigError(QStringLiteral("В файле настроек %1 неверное значение ключа %2").arg(fileName, key));
        return value;
    };

    ConnectionSettings s;
    s.fileName = fileName;
    s.dbHost = required(QStringLiteral("Database/Host"));
    s.dbPort = port(QStringLiteral("Database/Port"), 3306);
    s.dbUser = required(QStringLiteral("Database/User"));
    s.dbPassword = required(QStringLiteral("Database/Password"));
    s.dbName = required(QStringLiteral("Database/Name"));
    s.mailHost = required(QStringLiteral("Mail/Host"));
    s.mailPort = port(QStringLiteral("Mail/Port"), 2500);
    s.mailAccount = required(QStringLiteral("Mail/Account"));
    s.mailPassword = required(QStringLiteral("Mail/Password"));
    return s;
}
