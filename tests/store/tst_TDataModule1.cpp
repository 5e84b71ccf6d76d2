/*
 * Tests how TDataModule1 opens its connection, runs statements through QueryQuery, turns server
 * errors into messages, outcomes and signals, and drives its reconnect timer. Each test points a
 * module at a TestDatabase's ini file and provokes one failure. The failures are a duplicate key,
 * a closed port, an unknown column, or a connection killed from a second connection while a slow
 * statement runs. DialogWatcher records each message box's text and title, and QSignalSpy counts
 * connectionLost and errorReported. outcomeOf reduces an operation to aborted, raised or passed.
 * Where no message is expected, the test checks that the watcher saw none.
 */
#include "DialogWatcher.h"
#include "TestDatabase.h"
#include "store/DbErrors.h"
#include "store/TDataModule1.h"
#include "store/TfrProcessReconnect.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QSqlQuery>
#include <memory>
#include <thread>

namespace {
// Scans all current top-level widgets, so a test can tell whether the reconnect window has been
// shown.
QList<TfrProcessReconnect *> reconnectWindows()
{
    QList<TfrProcessReconnect *> found;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *r = qobject_cast<TfrProcessReconnect *>(w))
            found << r;
    }
    return found;
}

// Aborted means EAbort reached the caller, Raised means EDatabaseError reached it, and Passed
// means the operation returned normally.
enum Outcome { Aborted, Raised, Passed };

// Runs a server operation and tells how it ended for its caller.
template <class F>
Outcome outcomeOf(F &&f, int *code = nullptr)
{
    // Only EAbort and EDatabaseError are caught; any other exception propagates to the test. The
    // error code is stored only when code is non-null.
    try {
        f();
    } catch (const EAbort &) {
        return Aborted;
    } catch (const EDatabaseError &e) {
        if (code)
            *code = e.ErrorCode();
        return Raised;
    }
    return Passed;
}

// Runs a slow statement in QueryQuery and cuts the connection from the server's side while it
// runs, so the client library reports the connection lost during a statement (2013).
void runAndKill(TDataModule1 &dm, const QString &slowStatement)
{
    // The server-side id of this module's own connection is read first, so that KILL ends exactly
    // that connection.
    dm.QueryQuery.SetSQL({QStringLiteral("SELECT CONNECTION_ID() AS id")});
    dm.QueryQuery.Open();
    const int id = dm.QueryQuery.FieldAsInteger(QStringLiteral("id"));
    // The 400 ms wait lets the slow statement start before KILL arrives. For example, the kill
    // lands about 0.4 s into a 10 s SLEEP.
    std::thread killer([id] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        {
            // The thread opens its own connection named "killer", because a QSqlDatabase
            // connection may be used only from the thread that created it. The inner scope
            // destroys the handle before removeDatabase, which otherwise warns that the connection
            // is still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("killer"));
            db.setHostName(TestDatabase::host());
            db.setPort(TestDatabase::port());
            db.setUserName(TestDatabase::user());
            db.setPassword(TestDatabase::password());
            if (db.open())
                QSqlQuery(db).exec(QStringLiteral("KILL %1").arg(id));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("killer"));
    });
    dm.QueryQuery.SetSQL({slowStatement});
    // Join joins the thread on every exit, including when Open or Execute throws. A std::thread
    // destroyed while still joinable would call std::terminate.
    struct Join { std::thread &t; ~Join() { t.join(); } } join{killer};
    // Statements starting with SELECT go through Open, which expects a result set; any other
    // statement goes through Execute.
    if (slowStatement.startsWith(QStringLiteral("SELECT")))
        dm.QueryQuery.Open();
    else
        dm.QueryQuery.Execute();
}

const QString slowRead = QStringLiteral("SELECT SLEEP(10) AS s");
// INSERT ... SELECT with SLEEP gives a write that stays in progress for 10 seconds, so the kill
// lands in the middle of a write.
const QString slowWrite = QStringLiteral("INSERT INTO Version (VerNoctavel) SELECT IF(SLEEP(10) = 0, 'x', 'y')");
}

class TestDataModule : public QObject {
    Q_OBJECT
private slots:
    void md5_data();
    void md5();
    void errorTable_data();
    void errorTable();
    void transactionRollsBackAndCallerGoesOn();
    void writeLostInsideTransactionRaisesNoConnectionLost();
    void timerStopsWhenConnectionIsOpen();
    void closedStatementHasNoFields();
    void timerNeverOvertakesAnAttemptStillReporting();
};

void TestDataModule::md5_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("digest");
    // A null QString is passed, so md5 has to cope with it and return the expected digest.
    QTest::newRow("empty") << QString() << "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("ascii") << "abc" << "900150983cd24fb0d6963f7d28e17f72";
    // Every code unit of 128 or more is hashed as "?": the same digest as "??????".
    QTest::newRow("cyrillic") << QStringLiteral("Пароль") << "df64dc2eb4a0b85091dd31eb4923eaac";
    // By the rule above, this text is hashed as "pass1?": the five ASCII units stay, and only the
    // last code unit is replaced.
    QTest::newRow("mixed") << QStringLiteral("pass1Я") << "fce9b9b19c37f05ae4de4cc36189cbf9";
}

void TestDataModule::md5()
{
    QFETCH(QString, text);
    QFETCH(QString, digest);
    QCOMPARE(TDataModule1::md5(text), digest);
}

void TestDataModule::errorTable_data()
{
    // scenario selects a branch in errorTable. message is the expected start of the single message
    // box's text, and empty means no box may appear. caption is the box title, and outcome is the
    // Outcome the caller sees.
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("outcome");

    // A duplicate on users gets its own registration text, while a duplicate on another table gets
    // the general one. Both abort the caller.
    QTest::newRow("1062 registration") << "dupUsers"
        << QStringLiteral("Ошибка сохранения данных.\r\nИгрок с таким адресом электронной почты уже зарегистрирован.")
        << QStringLiteral("Внимание! ") << int(Aborted);
    QTest::newRow("1062 other insert") << "dupOther"
        << QStringLiteral("Ошибка сохранения данных.\r\nТакая запись уже существует!")
        << QStringLiteral("Внимание! ") << int(Aborted);
    QTest::newRow("2003 no window") << "refused"
        << QStringLiteral("Отсутствует связь с базой данных!") << QStringLiteral("Внимание! ") << int(Aborted);
    // While the reconnect window is up, a refused connection shows no message box, but the call
    // still aborts.
    QTest::newRow("2003 window shown") << "refusedWithWindow" << QString() << QString() << int(Aborted);
    // A lost connection inside a transaction shows one message and lets the caller continue
    // (Passed). Outside a transaction the window takes over and the call aborts.
    QTest::newRow("2013 no window") << "lostInTransaction"
        << QStringLiteral("Потеряна связь с Интернет (базой данных)!") << QStringLiteral("Внимание! ") << int(Passed);
    QTest::newRow("2013 window shown") << "lostOutsideTransaction" << QString() << QString() << int(Aborted);
    // Unlike 2003 and 2013, code 2006 with the window up still shows an error box, under the
    // "Ошибка! " caption, and raises.
    QTest::newRow("2006 window shown") << "goneAwayWithWindow"
        << QStringLiteral("Ошибка БД! 2006 MySQL server has gone away") << QStringLiteral("Ошибка! ") << int(Raised);
    QTest::newRow("other error") << "unknownColumn"
        << QStringLiteral("Ошибка БД! 1054 Unknown column 'NoSuchColumn'")
        << QStringLiteral("Ошибка! ") << int(Raised);
}

void TestDataModule::errorTable()
{
    QFETCH(QString, scenario);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    QFETCH(int, outcome);

    TestDatabase db(false);
    QVERIFY2(db.ok(), qPrintable(db.errorText()));
    TDataModule1 dm(db.iniPath());
    QSignalSpy lost(&dm, &TDataModule1::connectionLost);
    // The module must open cleanly, so any failure below comes from the scenario's own step.
    QVERIFY(outcomeOf([&] { dm.Open(); }) == Passed);
    db.exec(QStringLiteral("INSERT INTO users (loginEmail, password) VALUES ('a@b.ru', 'x')"));
    db.exec(QStringLiteral("INSERT INTO Nvx_users (UserID) VALUES (1)"));

    DialogWatcher watcher;
    Outcome result = Passed;
    if (scenario == "dupUsers") {
        dm.QueryQuery.SetSQL({QStringLiteral("INSERT INTO users (loginEmail, password)"),
                              QStringLiteral("VALUES (:e, :p)")});
        dm.QueryQuery.BindString(QStringLiteral("e"), QStringLiteral("a@b.ru"));
        dm.QueryQuery.BindString(QStringLiteral("p"), QStringLiteral("y"));
        result = outcomeOf([&] { dm.QueryQuery.Execute(); });
    } else if (scenario == "dupOther") {
        dm.QueryQuery.SetSQL({QStringLiteral("INSERT INTO Nvx_users (UserID) VALUES (:UserID)")});
        dm.QueryQuery.BindLargeInt(QStringLiteral("UserID"), 1);
        result = outcomeOf([&] { dm.QueryQuery.Execute(); });
    } else if (scenario == "refused") {
        // The ini is rewritten to a port where nothing listens, and a second module built from it
        // fails to open.
        db.writeIni(TestDatabase::closedPort());
        TDataModule1 unreachable(db.iniPath());
        result = outcomeOf([&] { unreachable.Open(); });
    } else if (scenario == "refusedWithWindow" || scenario == "lostOutsideTransaction"
               || scenario == "goneAwayWithWindow") {
        // Each of these scenarios first loses the connection outside a transaction, which must
        // bring up exactly one reconnect window. For lostOutsideTransaction this result is the one
        // compared; the other two overwrite it below.
        result = outcomeOf([&] { runAndKill(dm, slowRead); });
        QCOMPARE(reconnectWindows().size(), 1);
        if (scenario == "refusedWithWindow") {
            // The live connection's port is switched to the closed one, so reopening is refused
            // while the window is up.
            dm.Database().setPort(TestDatabase::closedPort());
            result = outcomeOf([&] { dm.Open(); });
        } else if (scenario == "goneAwayWithWindow") {
            // The client library reports a vanished server this way on some paths.
            bool Fail = true;
            // Fail is passed in as true and read after the call. If it is left true, the test
            // counts the error as Raised; if it is cleared, as Aborted.
            dm.UniConnection1Error(2006, QStringLiteral("MySQL server has gone away"), Fail);
            result = Fail ? Raised : Aborted;
        }
    } else if (scenario == "lostInTransaction") {
        // RunInTransaction returns normally here, so result stays Passed. A write lost inside a
        // transaction must start TimerConnecting instead of showing the reconnect window.
        dm.RunInTransaction([&] { runAndKill(dm, slowWrite); });
        QVERIFY(dm.TimerConnecting.isActive());
        QVERIFY(reconnectWindows().isEmpty());
    } else if (scenario == "unknownColumn") {
        dm.QueryQuery.SetSQL({QStringLiteral("SELECT NoSuchColumn FROM users")});
        result = outcomeOf([&] { dm.QueryQuery.Open(); });
    }

    QCOMPARE(int(result), outcome);
    // An empty expected message means no box may appear. The first seen text, if any, is printed
    // on failure.
    if (message.isEmpty()) {
        QVERIFY2(watcher.seen.isEmpty(), qPrintable(watcher.seen.value(0).text));
    } else {
        // QTRY_COMPARE runs the event loop until the box has been recorded, for a box that is
        // shown after the call returns.
        QTRY_COMPARE(watcher.seen.size(), 1);
        // Server texts vary between versions: the message starts with what the row gives.
        QVERIFY2(watcher.seen.first().text.startsWith(message), qPrintable(watcher.seen.first().text));
        QCOMPARE(watcher.seen.first().title, caption);
    }
}

void TestDataModule::transactionRollsBackAndCallerGoesOn()
{
    TestDatabase db(false);
    QVERIFY2(db.ok(), qPrintable(db.errorText()));
    TDataModule1 dm(db.iniPath());
    dm.Open();
    DialogWatcher watcher;
    bool after = false;
    // The insert succeeds and then the update fails with 1054 on a missing column.
    // RunInTransaction must roll back the insert, report the error once and return without
    // throwing.
    dm.RunInTransaction([&] {
        dm.QueryQuery.SetSQL({QStringLiteral("INSERT INTO Version (VerNoctavel) VALUES (:v)")});
        dm.QueryQuery.BindString(QStringLiteral("v"), QStringLiteral("9.9.9.9"));
        dm.QueryQuery.Execute();
        QCOMPARE(dm.QueryQuery.RowsAffected(), 1);
        dm.QueryQuery.SetSQL({QStringLiteral("UPDATE Version SET Missing = 1")});
        dm.QueryQuery.Execute();
    });
    // Reaching this line shows that no exception escaped RunInTransaction.
    after = true;
    QVERIFY(after);
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Version")).toInt(), 0);
    QTRY_COMPARE(watcher.seen.size(), 1);
    QVERIFY(watcher.seen.first().text.startsWith(QStringLiteral("Ошибка БД! 1054 ")));
    // The transaction must be closed after the rollback, so the next RunInTransaction starts a new
    // one and can commit.
    QVERIFY(!dm.InTransaction());

    // The connection is still usable and a good write commits.
    dm.RunInTransaction([&] {
        dm.QueryQuery.SetSQL({QStringLiteral("INSERT INTO Version (VerNoctavel) VALUES ('3.1.0.0')")});
        dm.QueryQuery.Execute();
    });
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Version")).toInt(), 1);
}

void TestDataModule::writeLostInsideTransactionRaisesNoConnectionLost()
{
    TestDatabase db(false);
    QVERIFY2(db.ok(), qPrintable(db.errorText()));
    TDataModule1 dm(db.iniPath());
    dm.Open();
    QSignalSpy lost(&dm, &TDataModule1::connectionLost);
    QSignalSpy errors(&dm, &TDataModule1::errorReported);
    DialogWatcher watcher;
    dm.RunInTransaction([&] { runAndKill(dm, slowWrite); });
    // A write lost inside a transaction reports errorReported once with code 2013 and emits no
    // connectionLost. The module is left disconnected, and the killed insert is never committed.
    QCOMPARE(lost.count(), 0);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toInt(), 2013);
    QVERIFY(!dm.Connected());
    QVERIFY(reconnectWindows().isEmpty());
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Version")).toInt(), 0);
}

void TestDataModule::timerStopsWhenConnectionIsOpen()
{
    TestDatabase db(false);
    QVERIFY2(db.ok(), qPrintable(db.errorText()));
    TDataModule1 dm(db.iniPath());
    dm.Open();
    QSignalSpy errors(&dm, &TDataModule1::errorReported);
    dm.TimerConnecting.start();
    // With the connection already open, a tick of TimerConnecting must stop the timer without
    // attempting anything that reports an error.
    QTRY_VERIFY_WITH_TIMEOUT(!dm.TimerConnecting.isActive(), 5000);
    QVERIFY(dm.Connected());
    QCOMPARE(errors.count(), 0);
}

void TestDataModule::timerNeverOvertakesAnAttemptStillReporting()
{
    TestDatabase db(false);
    QVERIFY2(db.ok(), qPrintable(db.errorText()));
    db.writeIni(TestDatabase::closedPort());
    TDataModule1 dm(db.iniPath());
    QSignalSpy errors(&dm, &TDataModule1::errorReported);
    // The value -1 marks that the dialog handler has not run yet; QTRY below waits until the
    // handler stores the attempt count.
    int attemptsWhileOpen = -1;
    // The ini points at a closed port, so every connection attempt fails and reports. The handler
    // keeps the first message open before reading how many attempts have reported.
    DialogWatcher watcher([&](QWidget *dialog, const SeenDialog &) {
        // Hold the message open across several ticks of the timer.
        QTest::qWait(2600);
        attemptsWhileOpen = errors.count();
        // Return goes to the focused widget, usually the dialog's default button, or to the dialog
        // itself when nothing has focus.
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Return);
    });
    dm.TimerConnecting.start();
    QTRY_VERIFY_WITH_TIMEOUT(attemptsWhileOpen >= 0, 10000);
    // Only the attempt that opened the box has reported, so ticks that arrive while its message is
    // still open start no new attempt.
    QCOMPARE(attemptsWhileOpen, 1);
    // The timer keeps running after the box closes, so later ticks can retry. It is stopped here
    // so it does not outlive the test.
    QVERIFY(dm.TimerConnecting.isActive());
    dm.TimerConnecting.stop();
    QCOMPARE(watcher.seen.first().text, QStringLiteral("Отсутствует связь с базой данных!"));
}

void TestDataModule::closedStatementHasNoFields()
{
    TestDatabase db(true);
    QVERIFY2(db.ok(), qPrintable(db.errorText()));
    // dm.Open() is not called, so opening the statement must connect on its own.
    TDataModule1 dm(db.iniPath());
    dm.QueryQuery.SetSQL({QStringLiteral("SELECT VerNoctavel FROM Version")});
    dm.QueryQuery.Open();
    QCOMPARE(dm.QueryQuery.FieldAsString(QStringLiteral("VerNoctavel")), QStringLiteral("3.1.0.0"));
    dm.QueryQuery.Close();
    // After Close, reading a field throws EDatabaseError instead of returning the last row's
    // value.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, dm.QueryQuery.FieldAsString(QStringLiteral("VerNoctavel")));
    // An open statement past its last row reads as empty.
    dm.QueryQuery.Open();
    // Version holds one row, so moving one step past it sets Eof.
    dm.QueryQuery.MoveBy(1);
    QVERIFY(dm.QueryQuery.Eof());
    QCOMPARE(dm.QueryQuery.FieldAsString(QStringLiteral("VerNoctavel")), QString());
}

QTEST_MAIN(TestDataModule)
#include "tst_TDataModule1.moc"
