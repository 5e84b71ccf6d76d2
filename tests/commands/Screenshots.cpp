// Pictures of the client's windows for a look without running a game by hand: the login
// window, the main window during a game, its open "Речь " menu, the speech settings and the
// hot-key help. Runs on an X display against a fresh database on the test server and writes
// PNG files into the folder given as its argument.
#include "DialogWatcher.h"
#include "SignedInPlayer.h"
#include "TestDatabase.h"
#include "accounts/TfrmInput.h"
#include "game/TfrHotKey.h"
#include "game/TfrMain.h"
#include "speech/RecordingEngine.h"
#include "speech/TfrSpeechSet.h"
#include "startup/Session.h"
#include "store/TDataModule1.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>

#include <cstdio>

namespace {
QString outDir;
int failures = 0;

void Fail(const QString &what)
{
    std::fprintf(stderr, "screenshots: %s\n", qPrintable(what));
    ++failures;
}

// Waits until the window is on screen and painted.
bool Settle(QWidget *w)
{
    if (!QTest::qWaitForWindowExposed(w, 10000))
        return false;
    QTest::qWait(300);
    return true;
}

// Grabs the screen area, so that pop-up menus over the window are in the picture too.
void Save(const QString &name, const QRect &area)
{
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString path = QDir(outDir).filePath(name);
    if (shot.isNull() || !shot.save(path))
        Fail("cannot write " + path);
    else
        std::printf("%s\n", qPrintable(path));
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: noctavel_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    outDir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(outDir);
    SetImmediateEndHandler([] {});

    RecordingSpeech speech;
    TestDatabase db(true);
    if (!db.ok()) {
        Fail("no test database: " + db.errorText());
        return 1;
    }
    TDataModule1 dm(db.iniPath());
    DataModule1 = &dm;
    dm.Open();

    {
        TfrmInput login;
        login.show();
        if (Settle(&login))
            Save("login.png", login.frameGeometry());
        else
            Fail("login window not shown");
    }

    // A signed-in player whose game has begun.
    SignInPlayer(db, dm, int(gRunning));

    DialogWatcher watcher; // Enter on the round's start window
    TfrMain main;
    main.show();
    if (!QTest::qWaitFor([&] { return !main.NoQuestionYet(); }, 15000) || !Settle(&main)) {
        Fail("no question on screen");
        return 1;
    }
    QTest::qWait(1200); // the clock has ticked
    Save("main.png", main.frameGeometry());

    main.MainMenu1->setActiveAction(main.N1->menuAction());
    if (QTest::qWaitFor([&] { return main.N1->isVisible(); }, 5000)) {
        QTest::keyClick(main.N1, Qt::Key_Down);
        QTest::keyClick(main.N1, Qt::Key_Down);
        QTest::qWait(300);
        Save("menu.png", main.frameGeometry().united(main.N1->frameGeometry()));
        main.N1->close();
    } else {
        Fail("menu did not open");
    }

    frSpeechSet->show();
    if (Settle(frSpeechSet))
        Save("speech-settings.png", frSpeechSet->frameGeometry());
    else
        Fail("speech settings not shown");
    frSpeechSet->hide();

    {
        TfrHotKey help(&main);
        help.show();
        if (Settle(&help))
            Save("help.png", help.frameGeometry());
        else
            Fail("help not shown");
    }
    DataModule1 = nullptr;
    return failures ? 1 : 0;
}
