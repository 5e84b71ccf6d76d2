/*
 * Tests the parsing of version text by AppVerToIAVer, and the comparison that PrepareConnection
 * makes between the program's version and the server's Version row. parse feeds texts in and
 * expects either four numbers or EConvertError. compare writes a Version row, sets AppVersionText
 * and UpdaterPath, and calls PrepareConnection. It then checks the returned flag, the global
 * AppOutdated, whether the updater script ran, and that no message appeared.
 */
#include "DialogWatcher.h"
#include "TestDatabase.h"
#include "store/DbErrors.h"
#include "startup/Session.h"
#include "store/TDataModule1.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestVersionCheck : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void compare_data();
    void compare();
    void missingUpdaterTellsThePlayer();
};

void TestVersionCheck::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QList<int>>("numbers");   // first number first
    QTest::newRow("plain") << "3.1.0.0" << true << QList<int>{3, 1, 0, 0};
    QTest::newRow("blanks around") << "  3.2.0.0 \t" << true << QList<int>{3, 2, 0, 0};
    QTest::newRow("blanks at dots") << "3 . 10 .0. 7" << true << QList<int>{3, 10, 0, 7};
    QTest::newRow("two numbers") << "3.2" << false << QList<int>{};
    QTest::newRow("five numbers") << "3.1.0.0.1" << false << QList<int>{};
    QTest::newRow("empty") << "" << false << QList<int>{};
    QTest::newRow("letters") << "3.1.a.0" << false << QList<int>{};
    QTest::newRow("no version resource") << "Value Not Available" << false << QList<int>{};
}

void TestVersionCheck::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QList<int>, numbers);
    try {
        const TiaVer v = TDataModule1::AppVerToIAVer(text);
        QVERIFY(valid);
        QCOMPARE((QList<int>{v[3], v[2], v[1], v[0]}), numbers);
    } catch (const EConvertError &) {
        QVERIFY(!valid);
    }
}

void TestVersionCheck::compare_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("server");   // empty: no row in Version
    QTest::addColumn<QString>("result");   // pass, update, fail
    QTest::newRow("equal") << "3.1.0.0" << "3.1.0.0" << "pass";
    QTest::newRow("newer server") << "3.1.0.0" << "3.1.0.1" << "update";
    QTest::newRow("older server") << "3.1.0.0" << "3.0.9.9" << "pass";
    QTest::newRow("program 3.0.10.0 is older") << "3.0.10.0" << "3.1.0.0" << "update";
    QTest::newRow("server 3.0.10.0 is older") << "3.1.0.0" << "3.0.10.0" << "pass";
    // Blanks around the server's text are accepted, as in parsing, so this compares as equal.
    QTest::newRow("trimmed server text") << "3.2.0.0" << "  3.2.0.0  " << "pass";
    // An unparsable or missing server version makes PrepareConnection return false without showing
    // any message.
    QTest::newRow("two numbers") << "3.1.0.0" << "3.2" << "fail";
    QTest::newRow("empty table") << "3.1.0.0" << "" << "fail";
}

void TestVersionCheck::compare()
{
    QFETCH(QString, program);
    QFETCH(QString, server);
    QFETCH(QString, result);
    TestDatabase db(false);
    QVERIFY2(db.ok(), qPrintable(db.errorText()));
    // An empty server column leaves Version without rows.
    if (!server.isEmpty())
        db.exec(QStringLiteral("INSERT INTO Version (VerNoctavel) VALUES ('%1')").arg(server));

    // A stand-in updater that leaves a marker when started.
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("started"));
    QFile script(dir.filePath(QStringLiteral("Updater")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script only creates the marker file, so the file's existence shows that the updater was
    // started.
    script.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
    script.close();
    // The owner-execute bit is added so the script can be started as a program.
    script.setPermissions(script.permissions() | QFile::ExeOwner);

    TDataModule1 dm(db.iniPath());
    // AppVersionText sets the program version that the server row is compared with.
    dm.AppVersionText = program;
    dm.UpdaterPath = script.fileName();
    DialogWatcher watcher;
    const bool prepared = dm.PrepareConnection();
    if (result == "fail") {
        QVERIFY(!prepared);
        QVERIFY(watcher.seen.isEmpty());
        return;
    }
    QVERIFY(prepared);
    QCOMPARE(AppOutdated, result == "update");
    // The updater runs as a separate process, so the marker may appear only after
    // PrepareConnection returns. QTRY waits for it.
    if (result == "update")
        QTRY_VERIFY(QFile::exists(marker));
    else
        QVERIFY(!QFile::exists(marker));
    QVERIFY(watcher.seen.isEmpty());
}

void TestVersionCheck::missingUpdaterTellsThePlayer()
{
    TestDatabase db(false);
    QVERIFY2(db.ok(), qPrintable(db.errorText()));
    db.exec(QStringLiteral("INSERT INTO Version (VerNoctavel) VALUES ('3.1.0.1')"));
    QTemporaryDir dir;
    TDataModule1 dm(db.iniPath());
    // The updater path names a file that was never created, so starting it fails.
    dm.UpdaterPath = dir.filePath(QStringLiteral("Updater"));
    DialogWatcher watcher;
    QVERIFY(dm.PrepareConnection());
    QVERIFY(AppOutdated);
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(watcher.seen.first().text,
             QStringLiteral("Вы используете устаревшую версию программы (3.1.0.0). Обновите программу."));
}

QTEST_MAIN(TestVersionCheck)
#include "tst_VersionCheck.moc"
