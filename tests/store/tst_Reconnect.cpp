/*
 * Starts a private MariaDB server through the project's shell helpers, then stops it while a data
 * module is connected and checks how the module recovers. During the outage, several failing
 * statements must raise connectionLost only once, show one enabled reconnect window, disable
 * visible windows but not hidden ones, and start the reconnect timer without further no-connection
 * messages. After the server restarts, the module must reconnect by itself, the window must go
 * away, other windows must be enabled again, and the failed insert must not be run again.
 */
#include "DialogWatcher.h"
#include "TestDatabase.h"
#include "store/DbErrors.h"
#include "store/TDataModule1.h"
#include "store/TfrProcessReconnect.h"

#include <QApplication>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Stops and starts a MariaDB server of this test's own while the client uses it.
class TestReconnect : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void serverStopAndRestart();

private:
    bool shell(const QString &script);
    QTemporaryDir m_dir;
    int m_port = 0;
};

// Each script runs in bash after sourcing the project's helper library; success needs a normal
// exit with code 0, and the process output is logged otherwise.
bool TestReconnect::shell(const QString &script)
{
    QProcess p;
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"),
        QStringLiteral("source '" NOCTAVEL_SOURCE_DIR "/scripts/lib.sh'; ") + script});
    // The wait allows up to 120000 ms, two minutes, for a server start or a schema load.
    p.waitForFinished(120000);
    if (p.exitCode() != 0)
        qWarning() << p.readAllStandardOutput() << p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void TestReconnect::initTestCase()
{
    // The same port is used again when the server restarts, so the ini written below stays valid
    // for the whole run.
    m_port = TestDatabase::closedPort();
    const QString dir = m_dir.path();
    QVERIFY(shell(QStringLiteral("mariadb_start '%1' %2").arg(dir).arg(m_port)));
    QVERIFY(shell(QStringLiteral(
        "mariadb_root '%1' -e \"CREATE DATABASE g; CREATE USER 'c'@'127.0.0.1' IDENTIFIED BY 'pw'; "
        "GRANT ALL ON g.* TO 'c'@'127.0.0.1';\" && mariadb_root '%1' g < '" NOCTAVEL_SOURCE_DIR "/db/schema.sql'")
        .arg(dir)));
    // The ini sits next to the server data in the temporary folder; the mail account and password
    // are left empty.
    QSettings ini(m_dir.filePath(QStringLiteral("connection.ini")), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Database/Host"), QStringLiteral("127.0.0.1"));
    ini.setValue(QStringLiteral("Database/Port"), m_port);
    ini.setValue(QStringLiteral("Database/User"), QStringLiteral("c"));
    ini.setValue(QStringLiteral("Database/Password"), QStringLiteral("pw"));
    ini.setValue(QStringLiteral("Database/Name"), QStringLiteral("g"));
    ini.setValue(QStringLiteral("Mail/Host"), QStringLiteral("127.0.0.1"));
    ini.setValue(QStringLiteral("Mail/Account"), QString());
    ini.setValue(QStringLiteral("Mail/Password"), QString());
}

void TestReconnect::cleanupTestCase()
{
    shell(QStringLiteral("mariadb_stop '%1'").arg(m_dir.path()));
}

void TestReconnect::serverStopAndRestart()
{
    TDataModule1 dm(m_dir.filePath(QStringLiteral("connection.ini")));
    // The spy is attached before Open, so a signal during the first connect would also be counted.
    QSignalSpy lost(&dm, &TDataModule1::connectionLost);
    dm.Open();

    QWidget game;
    game.setWindowTitle(QStringLiteral("game"));
    game.show();
    QVERIFY(QTest::qWaitForWindowExposed(&game));
    QWidget hidden;   // not visible: must stay untouched

    DialogWatcher watcher;
    QVERIFY(shell(QStringLiteral("mariadb_stop '%1'").arg(m_dir.path())));

    // Several statements fail during one break.
    auto attempt = [&](const QStringList &sql) {
        dm.QueryQuery.SetSQL(sql);
        // EAbort and EDatabaseError are expected while the server is down and are swallowed, so
        // all three attempts run.
        try {
            if (sql.first().startsWith(QStringLiteral("SELECT")))
                dm.QueryQuery.Open();
            else
                dm.QueryQuery.Execute();
        } catch (const EAbort &) {
        } catch (const EDatabaseError &) {
        }
    };
    attempt({QStringLiteral("INSERT INTO Version (VerNoctavel) VALUES ('lost')")});
    attempt({QStringLiteral("SELECT COUNT(*) AS c FROM Version")});
    attempt({QStringLiteral("SELECT NOW() AS n")});

    // Three failures during one break still emit connectionLost only once.
    QCOMPARE(lost.count(), 1);
    QList<TfrProcessReconnect *> windows;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *r = qobject_cast<TfrProcessReconnect *>(w); r && r->isVisible())
            windows << r;
    }
    QCOMPARE(windows.size(), 1);
    QVERIFY(windows.first()->isEnabled());
    QVERIFY(!game.isEnabled());
    QVERIFY(hidden.isEnabled());
    // TimerConnecting must run during the outage and stop once the module is connected again.
    QVERIFY(dm.TimerConnecting.isActive());
    // Connection attempts while the window is shown stay silent.
    QTest::qWait(2500);
    for (const SeenDialog &d : watcher.seen)
        QVERIFY2(!d.text.contains(QStringLiteral("Отсутствует связь")), qPrintable(d.text));

    QVERIFY(shell(QStringLiteral("mariadb_start '%1' %2").arg(m_dir.path()).arg(m_port)));
    // Reconnecting can take a while after the server is back, so the check waits up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(dm.Connected(), 20000);
    QTRY_VERIFY(!dm.TimerConnecting.isActive());
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<TfrProcessReconnect *>(w) || !w->isVisible());
    QVERIFY(game.isEnabled());
    // The count is still 1, so reconnecting emits no further connectionLost.
    QCOMPARE(lost.count(), 1);

    // The insert that failed was not run again.
    dm.QueryQuery.SetSQL({QStringLiteral("SELECT COUNT(*) AS c FROM Version")});
    dm.QueryQuery.Open();
    QCOMPARE(dm.QueryQuery.FieldAsInteger(QStringLiteral("c")), 0);
}

QTEST_MAIN(TestReconnect)
#include "tst_Reconnect.moc"
