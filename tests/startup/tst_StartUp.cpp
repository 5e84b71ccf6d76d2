/*
 * Runs the whole client start sequence against a test database and records every dialog it opens.
 * Before each test, init turns automatic sign-in off and swaps the immediate end handler for a
 * no-op, so the sequence returns to the test instead of ending the process. The cases cover an
 * unreachable server, each missing connection setting, a cancelled login, and an automatic sign-in
 * that goes straight to the main window and records a session. main points the per-user settings
 * at a temporary folder before the application exists, so none of these writes reach the user's
 * real store.
 */
#include "DialogWatcher.h"
#include "TestDatabase.h"
#include "startup/Session.h"
#include "startup/StartUp.h"
#include "store/TDataModule1.h"

#include <QApplication>
#include <QMainWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestStartUp : public QObject {
    Q_OBJECT
private slots:
    void init();
    void unreachableServerEndsAfterOneMessage();
    void missingSettings_data();
    void missingSettings();
    void cancelledLoginEndsWithoutMainWindow();
    void automaticSignInOpensTheMainWindowDirectly();
};

namespace {
void writeAutoLogin(const QString &on, const QString &login, const QString &pass)
{
    // Clearing first drops keys left by an earlier test, and sync writes the values out before the
    // start sequence reads them.
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, SettingsKeyPath);
    s.clear();
    s.setValue(QStringLiteral("AutoLogin"), on);
    s.setValue(QStringLiteral("sLogin"), login);
    s.setValue(QStringLiteral("sPass"), pass);
    s.sync();
}

bool anyVisible(const char *className)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->inherits(className))
            return true;
    }
    return false;
}
}

void TestStartUp::init()
{
    // init runs before every test function, so each one starts with automatic sign-in off and no
    // stored login.
    writeAutoLogin(QStringLiteral("0"), QString(), QString());
    // The start sequence never ends this test process.
    SetImmediateEndHandler([] {});
}

void TestStartUp::unreachableServerEndsAfterOneMessage()
{
    TestDatabase db(false);
    QVERIFY2(db.ok(), qPrintable(db.errorText()));
    db.writeIni(TestDatabase::closedPort());
    DialogWatcher watcher;
    // An unreachable server gives 0, not 1, after exactly one warning, and leaves no visible
    // window and no session user or GUID.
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
    // named holds the text that the single error message must contain.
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
    // An empty drop means the whole ini file is removed; otherwise only that one key is removed.
    if (drop.isEmpty()) {
        QFile::remove(db.iniPath());
    } else {
        QSettings ini(db.iniPath(), QSettings::IniFormat);
        ini.remove(drop);
    }
    DialogWatcher watcher;
    // Missing settings make the run return 1 after one message titled with the application title.
    QCOMPARE(RunClient(db.iniPath()), 1);
    QCOMPARE(watcher.seen.size(), 1);
    QVERIFY2(watcher.seen.first().text.contains(named), qPrintable(watcher.seen.first().text));
    QCOMPARE(watcher.seen.first().title, ApplicationTitle);
}

void TestStartUp::cancelledLoginEndsWithoutMainWindow()
{
    TestDatabase db(true);
    QVERIFY2(db.ok(), qPrintable(db.errorText()));
    bool mainWindowSeen = false;
    QTimer probe;
    // Polling every 20 ms would catch a main window even if it appeared and closed during the run.
    connect(&probe, &QTimer::timeout, this, [&] { mainWindowSeen |= anyVisible("QMainWindow"); });
    probe.start(20);
    // Escape on the login form cancels it; it must be the only dialog, and Nvx_users must get no
    // row.
    DialogWatcher watcher(DialogWatcher::pressKey(Qt::Key_Escape));
    QCOMPARE(RunClient(db.iniPath()), 0);
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(watcher.seen.first().className, QStringLiteral("TfrmInput"));
    QVERIFY(!mainWindowSeen);
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Nvx_users")).toInt(), 0);
}

void TestStartUp::automaticSignInOpensTheMainWindowDirectly()
{
    TestDatabase db(true);
    QVERIFY2(db.ok(), qPrintable(db.errorText()));
    const QString digest = TDataModule1::md5(QStringLiteral("secret"));
    db.exec(QStringLiteral("INSERT INTO users (loginEmail, password) VALUES ('auto@test.ru', '%1')").arg(digest));
    writeAutoLogin(QStringLiteral("1"), QStringLiteral("auto@test.ru"), digest);

    // Once the main window shows, end the run as its closing would; the first modal window
    // over it (the offer to start a game) is only recorded.
    bool mainWindowSeen = false;
    // The exit is posted with a zero-delay timer, so it runs from the event loop after the current
    // handler returns.
    auto endRun = [] { QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); }); };
    SetImmediateEndHandler(endRun);
    QTimer probe;
    connect(&probe, &QTimer::timeout, this, [&] {
        if (!mainWindowSeen && anyVisible("TfrMain")) {
            mainWindowSeen = true;
            endRun();
        }
    });
    probe.start(20);
    // Only a login form would be dismissed; other dialogs, such as the offer over the main window,
    // are just recorded, and the loop below requires that no login form appeared.
    DialogWatcher watcher([](QWidget *dialog, const SeenDialog &seen) {
        if (seen.className == QStringLiteral("TfrmInput"))
            DialogWatcher::pressKey(Qt::Key_Escape)(dialog, seen);
    });
    QCOMPARE(RunClient(db.iniPath()), 0);
    QVERIFY(mainWindowSeen);
    for (const SeenDialog &d : watcher.seen)
        QVERIFY2(d.className != QStringLiteral("TfrmInput"), qPrintable(d.title));
    QVERIFY(SessionUserID > 0);
    // The session GUID must be 38 characters long and equal the Session column of the signed-in
    // user's Nvx_users row.
    QCOMPARE(SessionGUID.size(), 38);
    QCOMPARE(db.scalar(QStringLiteral("SELECT `Session` FROM Nvx_users WHERE UserID = %1").arg(SessionUserID)).toString(),
             SessionGUID);
}

// The per-user store lives in a temporary folder for the whole run.
int main(int argc, char **argv)
{
    QTemporaryDir configHome;
    // This must be set before QApplication is created, so that native-format settings resolve
    // inside the temporary folder, which is removed when main returns.
    qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
    QApplication app(argc, argv);
    TestStartUp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_StartUp.moc"
