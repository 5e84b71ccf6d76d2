/*
 * Drives the main game window through its menu, its shortcuts, its system-wide hot keys and the
 * pointer highlight on an X server; initTestCase insists on the xcb platform. Each test builds a
 * Fixture: a fresh database with a signed-in player, a data module also published through the
 * global DataModule1, and a RecordingSpeech whose trace and spoken lists are the main evidence.
 * OPEN_GAME then shows TfrMain and waits for its first question and for activation. A
 * DialogWatcher lives through each test to deal with the modal windows the game opens. Keys and
 * pointer moves sent while another program holds the focus go through xdotool, so they arrive the
 * way the X server delivers any input.
 */
#include "DialogWatcher.h"
#include "SignedInPlayer.h"
#include "ForeignWindow.h"
#include "TestDatabase.h"
#include "game/HotKeySource.h"
#include "game/TfrHotKey.h"
#include "game/TfrMain.h"
#include "speech/RecordingEngine.h"
#include "speech/Speech.h"
#include "speech/TfrSpeechSet.h"
#include "startup/Session.h"
#include "store/TDataModule1.h"
#include "ui/TRyMenu.h"

#include <QtTest>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSqlQuery>

// The main window's menu commands, its system-wide hot keys (taken from another X program
// that has the focus) and the pointer highlight, against the test server on the X display.
namespace {
// Counts calls to the immediate-end handler installed in initTestCase; windows() requires it to
// stay 0, so none of those commands may ask for an immediate end.
int endRequests = 0;

// A signed-in player on a fresh database, as the sign-in leaves it.
struct Fixture
{
    TestDatabase db{true};
    // Owned here, while its raw pointer sits in the global DataModule1. The destructor body clears
    // that global before the members are destroyed, so no later code sees a dangling pointer.
    std::unique_ptr<TDataModule1> dm;
    std::unique_ptr<RecordingSpeech> speech;
    qint64 id = 0;

    // Builds the recording speech from the two voice lists first, so it exists even when the
    // database failed. Only if the database is usable does it open the data module and sign in a
    // player with the given status, keeping the player's id for the queries below. It returns
    // false otherwise, and callers report db.errorText().
    bool start(int status, const QStringList &secondVoices = {QStringLiteral("Recording (Russian)")},
               const QStringList &firstVoices = {})
    {
        speech = std::make_unique<RecordingSpeech>(secondVoices, firstVoices);
        if (!db.ok())
            return false;
        dm = std::make_unique<TDataModule1>(db.iniPath());
        DataModule1 = dm.get();
        dm->Open();
        id = SignInPlayer(db, *dm, status);
        return true;
    }
    ~Fixture()
    {
        DataModule1 = nullptr;
    }

    // Stored answers as "round:chosen text".
    QStringList answers() const
    {
        QStringList out;
        QSqlQuery q(db.admin());
        // The CASE maps QVar 1 to 3 to var1..var3 and any other value to var4. For example, a row
        // with QTur 1 and QVar 3 yields "1:" plus that question's var3 text. Ordering by round and
        // then question id keeps the list stable for comparison.
        q.exec(QStringLiteral("SELECT g.QTur, CASE g.QVar WHEN 1 THEN q.var1 WHEN 2 THEN q.var2 WHEN 3 THEN q.var3 "
                              "ELSE q.var4 END FROM Nvx_Games g JOIN Nvx_questions q ON q.Id = g.QuestID "
                              "WHERE g.NvxUserID=%1 ORDER BY g.QTur, g.QuestID").arg(id));
        while (q.next())
            out << q.value(0).toString() + ":" + q.value(1).toString();
        return out;
    }
    int answerCount() const
    {
        // Counts every stored answer of this player, in any round.
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Nvx_Games WHERE NvxUserID=%1").arg(id)).toInt();
    }
};

// Returns the first argument of each recorded emission as text, in emission order.
QStringList Ids(const QSignalSpy &spy)
{
    QStringList ids;
    for (const QList<QVariant> &args : spy)
        ids << args.at(0).toString();
    return ids;
}

// The main window with the first question of a game on screen, active.
#define OPEN_GAME(f, w)                                                                            \
    QVERIFY2(f.start(gRunning), qPrintable(f.db.errorText()));                                     \
    DialogWatcher watcher;                                                                         \
    TfrMain w;                                                                                     \
    w.show();                                                                                      \
    QTRY_VERIFY_WITH_TIMEOUT(!w.NoQuestionYet(), 15000);                                           \
    QTRY_VERIFY_WITH_TIMEOUT(w.isActiveWindow(), 10000);                                            \
    QVERIFY(w.HotKeys()->SystemWide())
} // namespace

class TestTfrMainCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // Any request for an immediate end now only increments endRequests.
        SetImmediateEndHandler([] { ++endRequests; });
        // Sets the pause after an answer to 20 for every test; digitIgnored raises it to 1000 for
        // its pause case and then sets it back to 20.
        TfrMain::SetPauseSecondLength(20);
    }

    void menuItems()
    {
        Fixture f;
        OPEN_GAME(f, w);
        QStringList items;
        // Each entry is "objectName|text|shortcut". Top-level entries have an empty shortcut
        // field, and separators show as "-". Every action, top-level or not, must be attached to
        // the default RyMenu.
        for (QAction *bar : w.MainMenu1->actions()) {
            items << bar->objectName() + "|" + bar->text() + "|";
            if (bar->menu())
                for (QAction *a : bar->menu()->actions()) {
                    items << a->objectName() + "|" + (a->isSeparator() ? "-" : a->text()) + "|"
                                 + a->shortcut().toString(QKeySequence::PortableText);
                    QVERIFY2(DefaultRyMenu()->IsAttached(a), qPrintable(a->text()));
                }
            QVERIFY(DefaultRyMenu()->IsAttached(bar));
        }
        // The order matters: it is the order of actions in the bar and in each submenu.
        QCOMPARE(items, (QStringList{
            "N1|Речь |", "N2SpeechOnOff|Включить / Отключить речь|Ctrl+Alt+S", "N2|Настройки речи...|", "N3|-|",
            "N4|Осталось времени|Ctrl+T", "G1|Прочитать вопрос|Ctrl+Q", "N5|Все варианты ответов|Ctrl+A",
            "N11|Прочитать ответ №1|Ctrl+F1", "N21|Прочитать ответ №2|Ctrl+F2", "N31|Прочитать ответ №3|Ctrl+F3",
            "N41|Прочитать ответ №4|Ctrl+F4", "N10|Читать медленнее|Ctrl+Z", "N12|Читать быстрее|Ctrl+X",
            "Y1|Настройки|", "N6|Справка|", "N7|Горячие клавишы|F1", "N8|О программе|", "N9|Выход|"}));
        QVERIFY(w.N2SpeechOnOff->isCheckable());
        // The switch item starts checked exactly when the global SpeechEnabled is set.
        QCOMPARE(w.N2SpeechOnOff->isChecked(), SpeechEnabled);
        // The painter speaks the window's own menu.
        MenuSpeechCounter = 2;
        f.speech->clear();
        // Opening the Speech menu and pressing Down must speak the menu title and then the first
        // item, with its shortcut and its checked state.
        w.MainMenu1->setActiveAction(w.N1->menuAction());
        QTRY_VERIFY(w.N1->isVisible());
        QTest::keyClick(w.N1, Qt::Key_Down);
        QCOMPARE(f.speech->spoken(), (QStringList{"Речь  ", "Включить / Отключить речь Ctrl+Alt+S отмечено. "}));
        w.N1->close();
    }

    // Reading commands by their shortcuts, with a question on screen and with empty labels.
    void readingCommands_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("what"); // how the expected text is built from the window
        QTest::addColumn<bool>("question");
        // Each command appears twice. Rows ending in ", empty screen" clear the question and all
        // option labels first.
        for (bool q : {true, false}) {
            const char *tail = q ? "" : ", empty screen";
            QTest::addRow("Ctrl+Q question%s", tail) << int(Qt::Key_Q) << int(Qt::ControlModifier) << "question" << q;
            QTest::addRow("Ctrl+F1 option 1%s", tail) << int(Qt::Key_F1) << int(Qt::ControlModifier) << "option 1" << q;
            QTest::addRow("Ctrl+F2 option 2%s", tail) << int(Qt::Key_F2) << int(Qt::ControlModifier) << "option 2" << q;
            QTest::addRow("Ctrl+F4 option 4%s", tail) << int(Qt::Key_F4) << int(Qt::ControlModifier) << "option 4" << q;
            QTest::addRow("Ctrl+A all options%s", tail) << int(Qt::Key_A) << int(Qt::ControlModifier) << "all" << q;
            QTest::addRow("Ctrl+T time left%s", tail) << int(Qt::Key_T) << int(Qt::ControlModifier) << "time" << q;
        }
    }
    void readingCommands()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, what);
        QFETCH(bool, question);
        Fixture f;
        OPEN_GAME(f, w);
        // With every label cleared, only the time command still has something to say.
        if (!question) {
            w.lblQuestion->clear();
            for (QLabel *l : w.lblQuest)
                l->clear();
        }
        QString expected;
        if (what == "question") {
            expected = w.lblQuestion->text();
        } else if (what.startsWith("option")) {
            // "option 2" gives section 1 = "2", so n is 2 and the label read is lblQuest[1].
            const int n = what.section(' ', 1).toInt();
            // With a question, the label itself must begin with "n: ", so Ctrl+F2 says "Ответ №"
            // followed by "2: ..." and ". ". On an empty screen the expectation stays empty.
            if (question)
                expected = "Ответ №" + w.lblQuest[n - 1]->text() + ". ";
            QVERIFY(!question || w.lblQuest[n - 1]->text().startsWith(QString::number(n) + ": "));
        } else if (what == "all") {
            // All four labels are joined, each followed by ". ", after a fixed heading. On an
            // empty screen nothing is expected.
            if (question) {
                expected = "Варианты ответов. ";
                for (QLabel *l : w.lblQuest)
                    expected += l->text() + ". ";
            }
        } else {
            // The time text is read whether or not a question is shown.
            expected = w.TimeLeftText();
            QVERIFY(expected.startsWith("До конца тура осталось. "));
        }
        // Something is already being spoken, so the trace shows the command stopping it ("stop")
        // before its own "speak!". The clear drops this setup from the trace.
        Speak("Что-то другое", false);
        f.speech->clear();
        QTest::keyClick(&w, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // An empty expectation means the command must do nothing to the voice, not even stop it.
        if (expected.isEmpty()) {
            QCOMPARE(f.speech->trace(), QStringList());
        } else {
            QCOMPARE(f.speech->trace(), (QStringList{"stop", "speak! " + expected}));
        }
    }

    void speechSwitch_data()
    {
        QTest::addColumn<bool>("usableVoice");
        QTest::addColumn<bool>("enabledBefore");
        QTest::addColumn<QStringList>("trace");
        QTest::addColumn<bool>("enabledAfter");
        // With a usable voice, switching off speaks its message first, and switching on speaks
        // after enabling. With only English voices, switching on leaves speech off and says
        // nothing.
        QTest::newRow("off: said first") << true << true << QStringList{"stop", "speak! Речь выключена"} << false;
        QTest::newRow("on") << true << false << QStringList{"stop", "speak! Речь включена"} << true;
        QTest::newRow("on without a usable voice") << false << false << QStringList{} << false;
    }
    void speechSwitch()
    {
        QFETCH(bool, usableVoice);
        QFETCH(bool, enabledBefore);
        QFETCH(QStringList, trace);
        QFETCH(bool, enabledAfter);
        Fixture f;
        const QStringList second = usableVoice ? QStringList{"Recording (Russian)"} : QStringList{"English (America)"};
        const QStringList first = usableVoice ? QStringList{} : QStringList{"English"};
        QVERIFY2(f.start(gRunning, second, first), qPrintable(f.db.errorText()));
        DialogWatcher watcher;
        TfrMain w;
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(!w.NoQuestionYet(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(w.isActiveWindow(), 10000);
        // The global flag and the menu check are set together, so the shortcut starts from a
        // consistent state.
        SpeechEnabled = enabledBefore;
        w.N2SpeechOnOff->setChecked(enabledBefore);
        f.speech->clear();
        QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(f.speech->trace(), trace);
        QCOMPARE(SpeechEnabled, enabledAfter);
        QCOMPARE(w.N2SpeechOnOff->isChecked(), enabledAfter);
    }

    void speechRate_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("said");
        // Each press moves the rate by one, clamped to -10..10. For example, 3 with Ctrl+X gives
        // 4, while 10 with Ctrl+X stays 10 but still says "Быстрее.".
        QTest::newRow("slower") << 0 << int(Qt::Key_Z) << -1 << "Медленнее.";
        QTest::newRow("slower at -10 keeps -10") << -10 << int(Qt::Key_Z) << -10 << "Медленнее.";
        QTest::newRow("faster") << 3 << int(Qt::Key_X) << 4 << "Быстрее.";
        QTest::newRow("faster at 10 keeps 10") << 10 << int(Qt::Key_X) << 10 << "Быстрее.";
    }
    void speechRate()
    {
        QFETCH(int, before);
        QFETCH(int, key);
        QFETCH(int, after);
        QFETCH(QString, said);
        Fixture f;
        OPEN_GAME(f, w);
        // SpeedSpeak and the second engine's rate must both follow the slider after the shortcut.
        frSpeechSet->TrackBar2->setValue(before);
        QCOMPARE(frSpeechSet->SpeedSpeak(), before);
        f.speech->clear();
        QTest::keyClick(&w, Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(frSpeechSet->TrackBar2->value(), after);
        QCOMPARE(frSpeechSet->SpeedSpeak(), after);
        QCOMPARE(f.speech->second()->rate(), after);
        QCOMPARE(f.speech->spoken(), QStringList{said});
    }

    // Commands that open a window: which one opens, and what is said on the way.
    void windows_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("traceStart");
        // traceStart is the beginning of what has been said once the window is active; an empty
        // list requires nothing. The exit row has no class name, so only its title is checked.
        QTest::newRow("F1: help reads its list")
            << "N7" << "TfrHotKey" << "Горячие клавиши!" << QStringList{"stop", "stop", "speak! " + HotKeyHelpText()};
        QTest::newRow("about") << "N8" << "TAboutBox" << "О программе" << QStringList{};
        QTest::newRow("speech settings: silence first") << "N2" << "TfrSpeechSet" << "" << QStringList{"stop"};
        QTest::newRow("program settings") << "Y1" << "TfrSettings" << "" << QStringList{};
        QTest::newRow("exit asks first") << "N9" << "" << "Вопрос." << QStringList{"stop", "stop", "speak! Закрыть прогграмму?"};
    }
    void windows()
    {
        QFETCH(QString, item);
        QFETCH(QString, className);
        QFETCH(QString, title);
        QFETCH(QStringList, traceStart);
        Fixture f;
        QVERIFY2(f.start(gRunning), qPrintable(f.db.errorText()));
        QStringList traceAtOpen;
        bool activated = false;
        auto *fixture = &f;
        // Start windows (TfrStartGameBt) are passed with Return so the game reaches its first
        // question. Any other dialog is the one under test.
        DialogWatcher watcher([&](QWidget *dialog, const SeenDialog &) {
            if (dialog->metaObject()->className() == QByteArray("TfrStartGameBt")) {
                DialogWatcher::pressKey(Qt::Key_Return)(dialog, {});
                return;
            }
            // What it says once it is the active window.
            activated = QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }, 10000);
            traceAtOpen = fixture->speech->trace();
            // Escape: "Нет" in the closing question, Cancel elsewhere.
            QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Escape);
        });
        TfrMain w;
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(!w.NoQuestionYet(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(w.isActiveWindow(), 10000);
        // Counts the dialogs already seen, such as the start window, so the test waits for exactly
        // one more.
        const int before = watcher.seen.size();
        f.speech->clear();
        QAction *action = w.findChild<QAction *>(item);
        QVERIFY(action);
        // Actions without a shortcut are triggered directly. The others are reached through their
        // key sequence, so the shortcut path is exercised as well.
        if (action->shortcut().isEmpty())
            action->trigger();
        else
            QTest::keySequence(&w, action->shortcut());
        QTRY_COMPARE_WITH_TIMEOUT(watcher.seen.size(), before + 1, 10000);
        const SeenDialog seen = watcher.seen.last();
        if (!className.isEmpty())
            QCOMPARE(seen.className, className);
        if (!title.isEmpty())
            QCOMPARE(seen.title, title);
        // Only the first traceStart.size() entries are compared.
        QCOMPARE(traceAtOpen.mid(0, traceStart.size()), traceStart);
        QVERIFY(activated);
        // After Escape no modal window remains, the main window is still shown and no immediate
        // end was asked for.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(w.isVisible()); // "Нет" keeps the window
        QCOMPARE(endRequests, 0);
    }

    // Digit 3 and Ctrl+Space while another program has the focus.
    void hotKeysWhileAnotherProgramIsInFront_data()
    {
        QTest::addColumn<QString>("press");
        QTest::newRow("digit 3 answers option 3") << "3";
        QTest::newRow("Ctrl+Space silences") << "ctrl+space";
    }
    void hotKeysWhileAnotherProgramIsInFront()
    {
        QFETCH(QString, press);
        Fixture f;
        OPEN_GAME(f, w);
        QSignalSpy keys(w.HotKeys(), &HotKeySource::WMHotKey);
        const QString option3 = w.OptionText(3);
        // The answer counts as right when option 3 shows the question's sVar4 text.
        const bool right = option3 == w.CurQuestion().sVar4;
        ForeignWindow other;
        QVERIFY(other.ok());
        QTRY_VERIFY(!w.isActiveWindow());
        Speak("Длинная фраза", false);
        f.speech->clear();
        // The hot key is sent while the other window has the focus. The following "7" must reach
        // that window, and by then exactly one WMHotKey must have fired, because "7" is not taken.
        QVERIFY(ForeignWindow::xdotool({"key", press}));
        QVERIFY(ForeignWindow::xdotool({"key", "7"}));
        QTRY_COMPARE_WITH_TIMEOUT(other.text(), QStringLiteral("7"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(keys.size(), 1, 10000);
        if (press == "3") {
            // Digit 3 answers question 1 of round 1 and moves on to question 2; the first thing
            // said is the verdict.
            QTRY_COMPARE_WITH_TIMEOUT(w.QuestionNumber(), 2, 10000);
            QCOMPARE(f.answers(), QStringList{"1:" + option3});
            QCOMPARE(f.speech->spoken().value(0), right ? QStringLiteral("Правильно. ") : QStringLiteral("Неправильно. "));
        } else {
            // Ctrl+Space only stops the voice and stores no answer.
            QCOMPARE(f.speech->trace(), QStringList{"stop"});
            QCOMPARE(f.answerCount(), 0);
        }
    }

    // Digits that must not answer, sent by the X server like any other.
    void digitIgnored_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("during the pause after an answer") << "pause";
        QTest::newRow("before the first question, start window open") << "start";
        QTest::newRow("start window of round 2 open") << "round";
    }
    void digitIgnored()
    {
        QFETCH(QString, when);
        Fixture f;
        QVERIFY2(f.start(when == "start" ? gStart : gRunning), qPrintable(f.db.errorText()));
        // Stores an answer with QVar 4 for the lowest-id question of each level 1 to 20 in round
        // 1, and moves Time_lvl1 ten seconds back. The window then opens at question 21 of round
        // 1.
        if (when == "round") {
            // Round 1 at its last question.
            for (int level = 1; level <= 20; ++level)
                f.db.exec(QStringLiteral("INSERT INTO Nvx_Games (QuestID, QVar, QTur, NvxUserID) "
                                         "SELECT MIN(Id), 4, 1, %1 FROM Nvx_questions WHERE qlevel=%2").arg(f.id).arg(level));
            f.db.exec(QStringLiteral("UPDATE Nvx_users SET Time_lvl1 = NOW() - INTERVAL 10 SECOND WHERE UserID=%1").arg(f.id));
        }
        TfrMain *window = nullptr;
        int ignoredKeys = 0;
        QString startCaptionsSeen;
        // Every dialog is finally answered with Return. Before that, on the first start window
        // ("start") or the round-2 start window ("round"), a "1" is sent through X and its
        // WMHotKey must arrive while that window is open; ignoredKeys counts these.
        DialogWatcher watcher([&](QWidget *dialog, const SeenDialog &seen) {
            // window stays null until TfrMain exists, so dialogs seen before that are only
            // answered.
            if (seen.className == "TfrStartGameBt" && window) {
                startCaptionsSeen += seen.buttons.value(0) + ";";
                // Captions are joined with ";", so a single ";" means this is the first start
                // window seen.
                const bool firstStart = startCaptionsSeen.count(';') == 1;
                if ((when == "start" && firstStart) || (when == "round" && seen.buttons.value(0) == "Начать 2-й тур")) {
                    QSignalSpy keys(window->HotKeys(), &HotKeySource::WMHotKey);
                    QVERIFY(ForeignWindow::xdotool({"key", "1"}));
                    QTRY_COMPARE_WITH_TIMEOUT(keys.size(), 1, 10000); // handled while the window is open
                    ++ignoredKeys;
                }
            }
            DialogWatcher::pressKey(Qt::Key_Return)(dialog, seen);
        });
        TfrMain w;
        window = &w;
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(!w.NoQuestionYet(), 15000);
        if (when == "start") {
            QCOMPARE(ignoredKeys, 1);
            QCOMPARE(f.answerCount(), 0);
            QCOMPARE(w.QuestionNumber(), 1);
            return;
        }
        if (when == "round") {
            // Digit 3 answers question 21, which ends round 1 and opens the round-2 start window,
            // where the watcher sends "1". The expected 21 answers are the 20 inserted ones plus
            // this one.
            QCOMPARE(w.QuestionNumber(), 21);
            QVERIFY(ForeignWindow::xdotool({"key", "3"}));
            QTRY_COMPARE_WITH_TIMEOUT(w.TurCurent(), 2, 15000);
            QTRY_VERIFY_WITH_TIMEOUT(!w.NoQuestionYet() && w.QuestionNumber() == 1, 15000);
            QCOMPARE(ignoredKeys, 1);
            QCOMPARE(f.answerCount(), 21); // the digit in the start window stored nothing
            return;
        }
        // A digit pressed while the pause after an answer runs.
        TfrMain::SetPauseSecondLength(1000);
        bool pressedInPause = false;
        QTimer poll;
        poll.setInterval(5);
        // Sends "1" only once, on the first tick that finds the pause running.
        connect(&poll, &QTimer::timeout, &w, [&] {
            if (!w.PauseActive() || pressedInPause)
                return;
            pressedInPause = true;
            ForeignWindow::xdotool({"key", "1"});
        });
        poll.start();
        QSignalSpy keys(w.HotKeys(), &HotKeySource::WMHotKey);
        QVERIFY(ForeignWindow::xdotool({"key", "3"}));
        // Two hot keys must arrive (the 3 and the 1 in the pause), yet only one answer may be
        // stored.
        QTRY_COMPARE_WITH_TIMEOUT(keys.size(), 2, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!w.PauseActive() && w.QuestionNumber() == 2, 15000);
        TfrMain::SetPauseSecondLength(20);
        QVERIFY(pressedInPause);
        QCOMPARE(f.answerCount(), 1);
    }

    // The pointer on an option shows the On look; leaving it, the Off look.
    void pointerHighlight()
    {
        Fixture f;
        OPEN_GAME(f, w);
        QLabel *option = w.lblQuest[1];
        // Moves the real X pointer to the widget's centre; --sync makes xdotool wait for the move
        // to happen.
        auto moveTo = [](QWidget *widget) {
            const QPoint p = widget->mapToGlobal(widget->rect().center());
            return ForeignWindow::xdotool({"mousemove", "--sync", QString::number(p.x()), QString::number(p.y())});
        };
        QVERIFY(moveTo(option));
        // On option 2 the On image shows and the text turns blue; over the question label the Off
        // image returns and the text turns white.
        QTRY_VERIFY(w.ImgOn[1]->isVisible());
        QVERIFY(!w.ImgOff[1]->isVisible());
        QCOMPARE(option->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QVERIFY(moveTo(w.lblQuestion));
        QTRY_VERIFY(w.ImgOff[1]->isVisible());
        QVERIFY(!w.ImgOn[1]->isVisible());
        QCOMPARE(option->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    }

    // Closing the window gives the keys back to the other programs.
    void closingReleasesHotKeys()
    {
        Fixture f;
        OPEN_GAME(f, w);
        w.close(); // the watcher answers "Да"
        QTRY_VERIFY(!w.isVisible());
        // After closing, none of these hot-key ids may stay registered. A "3" then reaches the
        // other window and stores nothing.
        for (int id : {1034, 1025, 1026, 1027, 1028})
            QVERIFY(!w.HotKeys()->IsRegistered(id));
        ForeignWindow other;
        QVERIFY(other.ok());
        QVERIFY(ForeignWindow::xdotool({"key", "3"}));
        QTRY_COMPARE_WITH_TIMEOUT(other.text(), QStringLiteral("3"), 10000);
        QCOMPARE(f.answerCount(), 0);
    }
};

QTEST_MAIN(TestTfrMainCommands)
#include "tst_TfrMainCommands.moc"
