#pragma once
#include "TestDatabase.h"
#include "accounts/TfrmInput.h"
#include "startup/Session.h"
#include "store/TDataModule1.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// The per-user store goes to a temporary folder for the whole run, so the real user's file is
// never touched; without a display the windows run offscreen.
#define NOCTAVEL_ACCOUNTS_TEST_MAIN(TestClass)                                   \
    int main(int argc, char **argv)                                              \
    {                                                                            \
        QTemporaryDir configHome;                                                \
        qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());                  \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                      \
            qputenv("QT_QPA_PLATFORM", "offscreen");                             \
        QApplication app(argc, argv);                                            \
        TestClass tc;                                                            \
        return QTest::qExec(&tc, argc, argv);                                    \
    }

// The per-user store as the test reads and prepares it, independently of the client's code.
struct StoreValues {
    bool hasAutoLogin = false;
    QString autoLogin, login, pass;
    bool operator==(const StoreValues &o) const
    {
        return hasAutoLogin == o.hasAutoLogin && autoLogin == o.autoLogin && login == o.login && pass == o.pass;
    }
};

inline QSettings userStore()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, SettingsKeyPath);
}

inline void clearStore()
{
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, SettingsKeyPath);
    s.clear();
    s.sync();
}

inline void writeStore(const QString &autoLogin, const QString &login, const QString &pass)
{
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, SettingsKeyPath);
    s.clear();
    s.setValue(QStringLiteral("AutoLogin"), autoLogin);
    s.setValue(QStringLiteral("sLogin"), login);
    s.setValue(QStringLiteral("sPass"), pass);
    s.sync();
}

inline StoreValues readStore()
{
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, SettingsKeyPath);
    s.sync();
    StoreValues v;
    v.hasAutoLogin = s.contains(QStringLiteral("AutoLogin"));
    v.autoLogin = s.value(QStringLiteral("AutoLogin")).toString();
    v.login = s.value(QStringLiteral("sLogin")).toString();
    v.pass = s.value(QStringLiteral("sPass")).toString();
    return v;
}

inline QString storeFileName()
{
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, SettingsKeyPath);
    return s.fileName();
}

// A database and the client's data module on it, installed as the process-wide one.
struct ServerFixture {
    explicit ServerFixture(int dbPort = -1, int mailPort = 2500, const QString &account = QString(),
                           const QString &password = QString())
        : db(false)
    {
        if (!db.ok())
            return;
        db.writeIni(dbPort, mailPort, account, password);
        dm = std::make_unique<TDataModule1>(db.iniPath());
        DataModule1 = dm.get();
    }
    ~ServerFixture()
    {
        DataModule1 = nullptr;
    }

    // An account with the given address and password (hashed as the client does);
    // dtSql is a server expression for users.dt.
    qint64 addUser(const QString &email, const QString &password, const QString &dtSql = QStringLiteral("NULL"))
    {
        QSqlQuery q(db.admin());
        q.prepare(QStringLiteral("INSERT INTO users (loginEmail, password, dt) VALUES (?, ?, %1)").arg(dtSql));
        q.addBindValue(email);
        q.addBindValue(TDataModule1::md5(password));
        if (!q.exec())
            qWarning() << q.lastError().text();
        return q.lastInsertId().toLongLong();
    }

    QVariant value(const QString &sql, const QVariantList &binds = {}) const
    {
        QSqlQuery q(db.admin());
        q.prepare(sql);
        for (const QVariant &b : binds)
            q.addBindValue(b);
        if (!q.exec() || !q.next())
            return QVariant();
        return q.value(0);
    }

    TestDatabase db;
    std::unique_ptr<TDataModule1> dm;
};

// Resets what a sign-in leaves behind so each test starts from nothing.
inline void resetSession()
{
    SessionUserID = 0;
    SessionLogin.clear();
    SessionPasswordHash.clear();
    SessionGUID.clear();
    ServerNow = QDateTime();
}
