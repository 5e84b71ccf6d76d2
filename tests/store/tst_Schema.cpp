/*
 * Checks that a newly built test database has the column defaults, unique keys and seeded demo
 * rows that client code reads. Each test creates its own TestDatabase and stops with its error
 * text when ok() is false. It then writes through exec() and reads back through scalar() or a
 * QSqlQuery on admin().
 */
#include "TestDatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

// The schema's keys and defaults as the client relies on them.
class TestSchema : public QObject {
    Q_OBJECT
private slots:
    void newGameRowReadsAsNotStarted();
    void duplicateLoginIsRefused();
    void freshAccountHasNoLastSignIn();
    void demoBankCoversEveryLevel();
};

void TestSchema::newGameRowReadsAsNotStarted()
{
    TestDatabase db(false);
    QVERIFY2(db.ok(), qPrintable(db.errorText()));
    // The sign-in's insert names only these columns.
    db.exec(QStringLiteral("INSERT INTO Nvx_users (UserID, dt, `Session`) VALUES (7, NOW(), '{X}') "
                           "ON DUPLICATE KEY UPDATE dt = NOW(), `Session` = '{X}'"));
    QSqlQuery q(db.admin());
    QVERIFY(q.exec(QStringLiteral("SELECT Time_lvl1, Time_lvl2, Time_lvl3, Time_lvl1_end, Time_lvl2_end, "
                                  "Time_lvl3_end, GameStatus FROM Nvx_users WHERE UserID = 7")));
    QVERIFY(q.next());
    // The six level start and end times were left out of the insert, so their defaults are read
    // here. They must convert to an invalid QDateTime, whether the server returns NULL or a zero
    // date-time.
    for (int i = 0; i < 6; ++i)
        QVERIFY2(!q.value(i).toDateTime().isValid(), qPrintable(q.value(i).toString()));
    // GameStatus, also left to its default, must read as 0.
    QCOMPARE(q.value(6).toInt(), 0);

    // A game reset writes the zero date-time literal back.
    db.exec(QStringLiteral("UPDATE Nvx_users SET Time_lvl1 = NOW() WHERE UserID = 7"));
    db.exec(QStringLiteral("UPDATE Nvx_users SET Time_lvl1 = '0000-00-00 00:00:00' WHERE UserID = 7"));
    // Converting the written-back literal gives an invalid QDateTime, as the untouched default
    // does. A reset row therefore reads the same as a new one.
    QVERIFY(!db.scalar(QStringLiteral("SELECT Time_lvl1 FROM Nvx_users WHERE UserID = 7")).toDateTime().isValid());
}

void TestSchema::duplicateLoginIsRefused()
{
    TestDatabase db(false);
    QVERIFY2(db.ok(), qPrintable(db.errorText()));
    db.exec(QStringLiteral("INSERT INTO users (loginEmail, password, name) VALUES ('p@q.ru', 'a', 'First')"));
    QSqlQuery q(db.admin());
    QVERIFY(!q.exec(QStringLiteral("INSERT INTO users (loginEmail, password, name) VALUES ('p@q.ru', 'b', 'Second')")));
    QCOMPARE(q.lastError().nativeErrorCode(), QStringLiteral("1062"));
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM users")).toInt(), 1);
    QCOMPARE(db.scalar(QStringLiteral("SELECT name FROM users")).toString(), QStringLiteral("First"));
}

void TestSchema::freshAccountHasNoLastSignIn()
{
    TestDatabase db(false);
    QVERIFY2(db.ok(), qPrintable(db.errorText()));
    db.exec(QStringLiteral("INSERT INTO users (loginEmail, password) VALUES ('n@q.ru', 'a')"));
    // NULL reads as the zero date-time, far more than 15 seconds before NOW().
    QVERIFY(db.scalar(QStringLiteral("SELECT dt IS NULL FROM users")).toBool());
    // COALESCE turns the NULL difference into 1000000 seconds. The comparison then yields true
    // instead of NULL, which would read as false.
    QVERIFY(db.scalar(QStringLiteral("SELECT COALESCE(TIMESTAMPDIFF(SECOND, dt, NOW()), 1000000) >= 15 FROM users")).toBool());
}

void TestSchema::demoBankCoversEveryLevel()
{
    TestDatabase db(true);
    QVERIFY2(db.ok(), qPrintable(db.errorText()));
    // Each level from 1 to 21 must have at least one question, giving exactly 21 distinct qlevel
    // values in that range.
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(DISTINCT qlevel) FROM Nvx_questions WHERE qlevel BETWEEN 1 AND 21")).toInt(), 21);
    // The smallest per-level count must be at least 8, so no level in the demo bank has fewer than
    // eight questions.
    QVERIFY(db.scalar(QStringLiteral("SELECT MIN(c) FROM (SELECT COUNT(*) c FROM Nvx_questions GROUP BY qlevel) t")).toInt() >= 8);
    // The three level settings are joined into one string, so a single comparison checks that all
    // three are 600.
    QCOMPARE(db.scalar(QStringLiteral("SELECT CONCAT(level1, ',', level2, ',', level3) FROM Nvx_setttings")).toString(), QStringLiteral("600,600,600"));
    QCOMPARE(db.scalar(QStringLiteral("SELECT VerNoctavel FROM Version")).toString(), QStringLiteral("3.1.0.0"));
}

QTEST_MAIN(TestSchema)
#include "tst_Schema.moc"
