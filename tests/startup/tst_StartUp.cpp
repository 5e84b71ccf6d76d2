#include "DialogWatcher.h"
#include "TestDatabase.h"
#include "startup/Session.h"
#include "startup/StartUp.h"

#include <QApplication>
#include <QSettings>
#include <QTest>

class TestStartUp : public QObject {
    Q_OBJECT
private slots:
    void unreachableServerEndsAfterOneMessage();
    void missingSettings_data();
    void missingSettings();
};

void TestStartUp::unreachableServerEndsAfterOneMessage()
{
    TestDatabase db(false);
    QVERIFY2(db.ok(), qPrintable(db.errorText()));
    db.writeIni(TestDatabase::closedPort());
    DialogWatcher watcher;
    QCOMPARE(RunClient(db.iniPath()), 0);
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(watcher.seen.first().text, QStringLiteral("Отсутствует связь с базой данных!"));
    QCOMPARE(watcher.seen.first().title, QStringLiteral("Внимание! "));
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(w->windowTitle()));
    QCOMPARE(SessionUserID, 0);
    QVERIFY(SessionGUID.isEmpty());
}

void TestStartUp::missingSettings_data()
{
    QTest::addColumn<QString>("drop");
    QTest::addColumn<QString>("named");
    QTest::newRow("no file") << QString() << "connection.ini";
    QTest::newRow("no host") << "Database/Host" << "Database/Host";
    QTest::newRow("no user") << "Database/User" << "Database/User";
    QTest::newRow("no database name") << "Database/Name" << "Database/Name";
    QTest::newRow("no mail host") << "Mail/Host" << "Mail/Host";
    QTest::newRow("no mail account") << "Mail/Account" << "Mail/Account";
}

void TestStartUp::missingSettings()
{
    QFETCH(QString, drop);
    QFETCH(QString, named);
    TestDatabase db(false);
    QVERIFY2(db.ok(), qPrintable(db.errorText()));
    if (drop.isEmpty()) {
        QFile::remove(db.iniPath());
    } else {
        QSettings ini(db.iniPath(), QSettings::IniFormat);
        ini.remove(drop);
    }
    DialogWatcher watcher;
    QCOMPARE(RunClient(db.iniPath()), 1);
    QCOMPARE(watcher.seen.size(), 1);
    QVERIFY2(watcher.seen.first().text.contains(named), qPrintable(watcher.seen.first().text));
    QCOMPARE(watcher.seen.first().title, ApplicationTitle);
}

QTEST_MAIN(TestStartUp)
#include "tst_StartUp.moc"
