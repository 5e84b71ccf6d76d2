/*
 * Creates a uniquely named throwaway database on the MariaDB server named by the
 * NOCTAVEL_TEST_DB_* environment variables, fills it by piping SQL files into the mariadb
 * command-line client, and drops it in the destructor. The constructor opens a named admin
 * connection to the bare server, creates the database, reopens that same connection on it, loads
 * schema.sql and optionally demo-bank.sql, then writes connection.ini into the temporary folder.
 * m_ok becomes true only when every step succeeded; otherwise m_error keeps the text of the first
 * failure. exec and scalar reuse the admin connection and throw std::runtime_error carrying the
 * statement and the server's message.
 */
#include "TestDatabase.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QUuid>
#include <stdexcept>

namespace {
// Every connection setting comes from the environment: an unset or empty variable aborts the whole
// test process through qFatal, so no test ever runs against guessed defaults.
QString env(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        qFatal("%s is not set: run the tests through scripts/test", name);
    return value;
}
}

QString TestDatabase::host() { return env("NOCTAVEL_TEST_DB_HOST"); }
// QString::toInt yields 0 for text that is not a number.
int TestDatabase::port() { return env("NOCTAVEL_TEST_DB_PORT").toInt(); }
QString TestDatabase::user() { return env("NOCTAVEL_TEST_DB_USER"); }
QString TestDatabase::password() { return env("NOCTAVEL_TEST_DB_PASSWORD"); }

// Listening on port 0 lets the system pick a free loopback port; closing the server at once leaves
// a port number with no listener, which writeIni can hand to the client.
int TestDatabase::closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const int port = server.serverPort();
    server.close();
    return port;
}

TestDatabase::TestDatabase(bool withBank)
{
    // Id128 gives 32 hex digits without braces or dashes; the first 12 make both the database name
    // and the connection name unique per instance, so several fixtures can exist in one process.
    const QString id = QUuid::createUuid().toString(QUuid::Id128).left(12);
    m_name = QStringLiteral("noctavel_t_") + id;
    m_adminConnection = QStringLiteral("test-admin-") + id;

    // A named connection leaves Qt's default connection untouched and is looked up again by name
    // in admin() and the destructor.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_adminConnection);
    db.setHostName(host());
    db.setPort(port());
    db.setUserName(user());
    db.setPassword(password());
    // On an early return m_ok stays false and errorText() reports why; the destructor still runs.
    if (!db.open()) {
        m_error = db.lastError().text();
        return;
    }
    QSqlQuery q(db);
    // The name is spliced in unquoted; it holds only the fixed prefix and hex digits.
    if (!q.exec(QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4").arg(m_name))) {
        m_error = q.lastError().text();
        return;
    }
    // Reopening the same named connection with a database name makes every later admin query run
    // inside the new database without a USE statement.
    db.close();
    db.setDatabaseName(m_name);
    db.open();

    // NOCTAVEL_SOURCE_DIR is a string literal joined to the path at compile time; the schema is
    // loaded first and the bank only after it succeeds.
    if (!loadFile(QStringLiteral(NOCTAVEL_SOURCE_DIR "/db/schema.sql"), &m_error))
        return;
    if (withBank && !loadFile(QStringLiteral(NOCTAVEL_SOURCE_DIR "/db/demo-bank.sql"), &m_error))
        return;
    // connection.ini is written only after the data has loaded, with the defaults: the real server
    // port and mail on port 2500.
    writeIni();
    m_ok = true;
}

TestDatabase::~TestDatabase()
{
    {
        // The inner block lets this QSqlDatabase copy go out of scope before removeDatabase, which
        // Qt otherwise reports as a connection still in use.
        QSqlDatabase db = QSqlDatabase::database(m_adminConnection, false);
        if (db.isValid()) {
            if (!db.isOpen())
                db.open();
            // IF EXISTS keeps the drop harmless when CREATE DATABASE failed in the constructor.
            QSqlQuery(db).exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_name));
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(m_adminConnection);
}

QString TestDatabase::iniPath() const
{
    return m_dir.filePath(QStringLiteral("connection.ini"));
}

void TestDatabase::writeIni(int dbPort, int mailPort, const QString &mailAccount, const QString &mailPassword)
{
    // Removing the old file first leaves only the keys written below; QSettings would otherwise
    // merge into whatever the file already holds.
    QFile::remove(iniPath());
    QSettings ini(iniPath(), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Database/Host"), host());
    // A negative dbPort selects the server's real port; a test can pass closedPort() to point the
    // client at nothing.
    ini.setValue(QStringLiteral("Database/Port"), dbPort < 0 ? port() : dbPort);
    ini.setValue(QStringLiteral("Database/User"), user());
    ini.setValue(QStringLiteral("Database/Password"), password());
    ini.setValue(QStringLiteral("Database/Name"), m_name);
    ini.setValue(QStringLiteral("Mail/Host"), QStringLiteral("127.0.0.1"));
    ini.setValue(QStringLiteral("Mail/Port"), mailPort);
    ini.setValue(QStringLiteral("Mail/Account"), mailAccount);
    ini.setValue(QStringLiteral("Mail/Password"), mailPassword);
    // sync flushes to disk now, so a client reading iniPath() sees the new values before this
    // QSettings is destroyed.
    ini.sync();
}

QSqlDatabase TestDatabase::admin() const
{
    QSqlDatabase db = QSqlDatabase::database(m_adminConnection);
    return db;
}

void TestDatabase::exec(const QString &sql) const
{
    QSqlQuery q(admin());
    if (!q.exec(sql))
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
}

QVariant TestDatabase::scalar(const QString &sql) const
{
    QSqlQuery q(admin());
    if (!q.exec(sql))
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
    // Returns the first column of the first row, or an invalid QVariant when there are no rows; a
    // caller's toInt or toLongLong then gives 0.
    return q.next() ? q.value(0) : QVariant();
}

bool TestDatabase::loadFile(const QString &path, QString *error) const
{
    QProcess client;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // The password goes through MYSQL_PWD in the child's environment instead of the command line.
    e.insert(QStringLiteral("MYSQL_PWD"), password());
    client.setProcessEnvironment(e);
    client.setStandardInputFile(path);
    // --no-defaults ignores option files and --protocol=TCP forces a network connection even when
    // the host is localhost; the SQL file is fed on standard input.
    client.start(QStringLiteral("mariadb"),
                 {QStringLiteral("--no-defaults"), QStringLiteral("--protocol=TCP"),
                  QStringLiteral("-h"), host(), QStringLiteral("-P"), QString::number(port()),
                  QStringLiteral("-u"), user(), m_name});
    client.waitForFinished(120000);
    // A crash or a nonzero exit code counts as failure; the client's stderr, prefixed with the
    // file path, becomes the error text.
    if (client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0) {
        if (error)
            *error = path + QStringLiteral(": ") + QString::fromUtf8(client.readAllStandardError());
        return false;
    }
    return true;
}
