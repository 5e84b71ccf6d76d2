#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

// A fresh database on the test MariaDB server (started by scripts/test), loaded with the
// schema and, unless asked otherwise, the demo question bank. Dropped again on destruction.
// Also writes a connection.ini for the client pointing at it.
class TestDatabase {
public:
    explicit TestDatabase(bool withBank = true);
    ~TestDatabase();

    bool ok() const { return m_ok; }
    QString errorText() const { return m_error; }
    QString name() const { return m_name; }
    // The folder holding connection.ini (and whatever else a test puts beside it).
    QString dir() const { return m_dir.path(); }
    QString iniPath() const;

    // Rewrites connection.ini; the mail keys point at mailPort on loopback.
    void writeIni(int dbPort = -1, int mailPort = 2500, const QString &mailAccount = QString(),
                  const QString &mailPassword = QString());

    // A connection of the test's own, for setting up and checking rows.
    QSqlDatabase admin() const;
    void exec(const QString &sql) const;
    QVariant scalar(const QString &sql) const;
    // Runs a file of statements through the mariadb command-line client.
    bool loadFile(const QString &path, QString *error = nullptr) const;

    static QString host();
    static int port();
    static QString user();
    static QString password();
    // A loopback port on which nothing listens.
    static int closedPort();

private:
    QTemporaryDir m_dir;
    QString m_name;
    QString m_adminConnection;
    bool m_ok = false;
    QString m_error;
};
