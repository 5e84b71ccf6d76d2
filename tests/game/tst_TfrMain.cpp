/*
 * Drives the TfrMain game window against a fresh test database. Each test builds a Fixture (a
 * signed-in player plus a trigger that logs every status and round-time write), installs a
 * DialogWatcher whose answer plays along with start windows and messages, shows the window and
 * waits with QTRY_* for a question or for an end request. The end handler installed in
 * initTestCase only counts calls in endRequests, which init zeroes before each test. Assertions
 * then compare stored Nvx_Games rows, the player's GameStatus, the order of logged writes, the
 * texts of the dialogs seen and what was spoken.
 */
#include "DialogWatcher.h"
#include "SignedInPlayer.h"
#include "TestDatabase.h"
#include "game/TfrMain.h"
#include "speech/RecordingEngine.h"
#include "startup/Session.h"
#include "store/TDataModule1.h"
#include "ui/TMMTimer.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <memory>

// The main window against the test server: whole games, resume, time over, the session
// guard and the draw.
namespace {
// Number of calls of the immediate-end handler in the current test; expecting 1 means the game
// asked to end exactly once.
int endRequests = 0;

const QString StartGame = QStringLiteral("Начать игру");
// The "\n\r" pairs are part of the expected message exactly as written.
const QString TakeOver = QStringLiteral("Сессия не действительна!\n\rПод Вашим логином и паролем произведен вход в другой копии программы!\n\rЭта копия программы будет закрыта.");

// A signed-in player on a fresh database: what the sign-in leaves behind, without its window.
struct Fixture {
    // Members are destroyed in reverse order, so the data module closes before the database is
    // dropped.
    TestDatabase db{true};
    std::unique_ptr<TDataModule1> dm;
    RecordingSpeech speech;
    qint64 id = 0;

    // status is the GameStatus written into the player row before the window starts.
    bool start(int status = 0)
    {
        if (!db.ok())
            return false;
        // The data module reads the connection.ini the database just wrote, and the global
        // DataModule1 is pointed at it.
        dm = std::make_unique<TDataModule1>(db.iniPath());
        DataModule1 = dm.get();
        dm->Open();
        id = SignInPlayer(db, *dm, status);
        // Every status and round-time change of the player row, in order.
        db.exec(QStringLiteral("CREATE TABLE write_log (id INT AUTO_INCREMENT PRIMARY KEY, what VARCHAR(40))"));
        // The BEFORE UPDATE trigger appends one line per changed column, status first and then the
        // six round times in fixed order; <=> is NULL-safe, so a change from NULL to a time is
        // logged too. Several columns changed by one UPDATE appear in this fixed order, not in the
        // order of the SET clause.
        QString trigger = QStringLiteral("CREATE TRIGGER log_writes BEFORE UPDATE ON Nvx_users FOR EACH ROW BEGIN "
                                         "IF NOT (NEW.GameStatus <=> OLD.GameStatus) THEN "
                                         "INSERT INTO write_log (what) VALUES (CONCAT('status ', NEW.GameStatus)); END IF; ");
        for (const char *c : {"Time_lvl1", "Time_lvl1_end", "Time_lvl2", "Time_lvl2_end", "Time_lvl3", "Time_lvl3_end"}) {
            trigger += QStringLiteral("IF NOT (NEW.%1 <=> OLD.%1) THEN INSERT INTO write_log (what) VALUES ('%1'); END IF; ")
                           .arg(QLatin1String(c));
        }
        // The body goes to the server as one statement through QSqlQuery, so no DELIMITER is
        // needed.
        db.exec(trigger + QStringLiteral("END"));
        return true;
    }

    QStringList writeLog() const
    {
        QStringList out;
        QSqlQuery q(db.admin());
        q.exec(QStringLiteral("SELECT what FROM write_log ORDER BY id"));
        while (q.next())
            out << q.value(0).toString();
        return out;
    }

    int answers() const
    {
        // Counts only this player's rows; rows inserted for other user IDs are excluded.
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Nvx_Games WHERE NvxUserID=%1").arg(id)).toInt();
    }

    int status() const
    {
        return db.scalar(QStringLiteral("SELECT GameStatus FROM Nvx_users WHERE UserID=%1").arg(id)).toInt();
    }

    // Ids of one level in ascending order; addAnswers and draw index into this list.
    QList<int> levelIds(int level) const
    {
        QList<int> ids;
        QSqlQuery q(db.admin());
        q.exec(QStringLiteral("SELECT Id FROM Nvx_questions WHERE qlevel=%1 ORDER BY Id").arg(level));
        while (q.next())
            ids << q.value(0).toInt();
        return ids;
    }

    // Stored answers of one round: levels 1..count, the first `right` of them right.
    void addAnswers(int tur, int count, int right, qint64 user = -1)
    {
        // Round tur uses the tur-th question of each level, so the three rounds store different
        // questions; QVar 4 is a right answer and 1 a wrong one. Example: addAnswers(3, 21, 8)
        // stores levels 1 to 21 of round 3, levels 1 to 8 right. value() gives 0 when a level has
        // fewer than tur questions. A negative user means the fixture's own player.
        for (int level = 1; level <= count; ++level) {
            db.exec(QStringLiteral("INSERT INTO Nvx_Games (QuestID, QVar, QTur, NvxUserID) VALUES (%1, %2, %3, %4)")
                        .arg(levelIds(level).value(tur - 1)).arg(level <= right ? 4 : 1).arg(tur)
                        .arg(user < 0 ? id : user));
        }
    }

    void setRoundTimes(const QString &assignments)
    {
        // The assignments are spliced into SET as they are, so callers can pass SQL expressions
        // such as NOW() - INTERVAL.
        db.exec(QStringLiteral("UPDATE Nvx_users SET %1 WHERE UserID=%2").arg(assignments).arg(id));
    }
};

bool isStartWindow(const SeenDialog &s)
{
    // Start windows are told apart by class name, and their caption is the text of their first
    // button.
    return s.className == QLatin1String("TfrStartGameBt");
}

QString startCaption(const SeenDialog &s)
{
    return s.buttons.value(0);
}

// Accepts `starts` "Начать игру" windows and every round window, then leaves the program
// at the next "Начать игру"; every other dialog gets Enter.
DialogWatcher::Answer playAlong(int starts, QStringList *startCaptions,
                                std::function<bool(QWidget *, const SeenDialog &)> first = {})
{
    // The counter lives in a shared_ptr so all copies of the lambda share one count. Trace for
    // starts = 1: the first "Начать игру" finds 0 >= 1 false, counts up and gets Enter; the next
    // finds 1 >= 1 and is closed. Round captions such as "Начать 2-й тур" are not counted and
    // always get Enter.
    auto accepted = std::make_shared<int>(0);
    return [=](QWidget *dialog, const SeenDialog &s) {
        // The optional hook sees every dialog first; returning true means it has dealt with the
        // dialog itself.
        if (first && first(dialog, s))
            return;
        if (isStartWindow(s)) {
            if (startCaptions)
                *startCaptions << startCaption(s);
            if (startCaption(s) == StartGame && (*accepted)++ >= starts) {
                // Closing instead of pressing Enter leaves the program at the start window rather
                // than starting another game.
                dialog->close();
                return;
            }
        }
        DialogWatcher::pressKey(Qt::Key_Return)(dialog, s);
    };
}

// With right set, finds the option whose text equals sVar4, the right answer; otherwise the first
// option that differs. Returns a 0-based label index, or -1 when none matches, while OptionText
// counts from 1.
int optionIndex(const TfrMain &w, bool right)
{
    for (int i = 0; i < 4; ++i) {
        if ((w.OptionText(i + 1) == w.CurQuestion().sVar4) == right)
            return i;
    }
    return -1;
}

void clickOption(TfrMain &w, int index)
{
    QTest::mouseClick(w.lblQuest[index], Qt::LeftButton);
}

QStringList dialogTexts(const DialogWatcher &watcher)
{
    QStringList out;
    for (const SeenDialog &s : watcher.seen)
        out << (isStartWindow(s) ? startCaption(s) : s.text);
    return out;
}
}

// Leaves the end-of-game message open for a while (long enough for several zero checks) and
// notes whether a start window comes up meanwhile.
struct SlowGameOver {
    bool messageOpen = false;
    bool startWhileMessageOpen = false;
    // Returns true only for the end-of-game message; any start window seen while that message is
    // still open is noted.
    bool handle(QWidget *dialog, const SeenDialog &s)
    {
        if (isStartWindow(s) && messageOpen)
            startWhileMessageOpen = true;
        if (!s.text.startsWith(QStringLiteral("Игра закончена!")))
            return false;
        messageOpen = true;
        // The QTimer context is the message itself, so the delayed Enter is dropped if the message
        // goes first; 400 ms spans about four zero checks at Timer1's 100 ms interval. Deferring
        // the answer also leaves DialogWatcher free to answer the start window that may open
        // meanwhile.
        QPointer<QWidget> message = dialog;
        QTimer::singleShot(400, dialog, [this, message] {
            messageOpen = false;
            DialogWatcher::pressKey(Qt::Key_Return)(message, SeenDialog());
        });
        return true;
    }
};

class TestTfrMain : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void wholeGame();
    void results_data();
    void results();
    void resume_data();
    void resume();
    void tickReachingZeroEndsGameOnce();
    void stepFindingZeroEndsGameOnce();
    void failedRoundEndWriteEndsStep();
    void timeOverWhileClosingQuestionIsOpen();
    void sessionTakenOver();
    void unreachableServerAtAnswer();
    void answerDuringPauseIsIgnored();
    void draw_data();
    void draw();
    void recordAnswer_data();
    void recordAnswer();
    void closing_data();
    void closing();
};

void TestTfrMain::initTestCase()
{
    // Ending the game only increments the counter here, so tests observe end requests instead of
    // an end.
    SetImmediateEndHandler([] { ++endRequests; });
    // Shortens the pause unit for every test; answerDuringPauseIsIgnored raises it and sets it
    // back.
    TfrMain::SetPauseSecondLength(20);
}

void TestTfrMain::init()
{
    endRequests = 0;
}

void TestTfrMain::wholeGame()
{
    Fixture f;
    // Plays all 63 questions, 3 rounds of 21 levels, answering wrong at every i % 5 == 2.
    QVERIFY2(f.start(), qPrintable(f.db.errorText()));
    // Other players have answered every question of the bank several times.
    f.db.exec(QStringLiteral("INSERT INTO Nvx_Games (QuestID, QVar, QTur, NvxUserID) "
                             "SELECT q.Id, 4, 1, 900000 + s.seq FROM Nvx_questions q, seq_1_to_5 s"));
    QStringList starts;
    int statusAtFirstStart = -1;
    int answersDuringRoundWindow = -1;
    TfrMain *window = nullptr;
    // The hook reads the status while the first start window is still unanswered and expects 1; at
    // the round-2 start window it sends a digit, and the count of 21 expected later shows that the
    // digit stored nothing.
    DialogWatcher watcher(playAlong(1, &starts, [&](QWidget *, const SeenDialog &s) {
        if (isStartWindow(s) && starts.isEmpty())
            statusAtFirstStart = f.status();
        if (isStartWindow(s) && startCaption(s) == QStringLiteral("Начать 2-й тур")) {
            // A digit while a round's start window is open stores nothing.
            window->AnswerByDigit(1);
            answersDuringRoundWindow = f.answers();
        }
        return false;
    }));
    TfrMain w;
    window = &w;
    w.show();
    // NoQuestionYet turns false once the first question is shown.
    QTRY_VERIFY_WITH_TIMEOUT(!w.NoQuestionYet(), 10000);
    QCOMPARE(statusAtFirstStart, 1);

    QList<QList<int>> expected;
    int right = 0;
    // Trace for i = 25: round 25 / 21 + 1 = 2, question and level 25 % 21 + 1 = 5. The wrong
    // answers fall on i = 2, 7, ..., 62, 13 of them, so right ends at 50.
    for (int i = 0; i < 63; ++i) {
        QCOMPARE(w.TurCurent(), i / 21 + 1);
        QCOMPARE(w.QuestionNumber(), i % 21 + 1);
        QCOMPARE(w.lblQuestNum->text(), QStringLiteral("Вопрос №%1").arg(i % 21 + 1));
        const TCurQuestion q = w.CurQuestion();
        QCOMPARE(q.iQlevel, i % 21 + 1);
        const bool wantRight = i % 5 != 2;
        const int index = optionIndex(w, wantRight);
        QVERIFY(index >= 0);
        const QString chosen = w.OptionText(index + 1);
        int qvar = 0;
        const QString vars[4] = {q.sVar1, q.sVar2, q.sVar3, q.sVar4};
        // qvar is the column 1 to 4 holding the chosen text; if several columns hold it, the last
        // one wins.
        for (int v = 0; v < 4; ++v) {
            if (chosen == vars[v])
                qvar = v + 1;
        }
        expected << QList<int>{q.iID, qvar, i / 21 + 1};
        right += wantRight ? 1 : 0;
        // Read before the click, because the click moves on to the next question.
        const int rightPosition = optionIndex(w, true) + 1;
        f.speech.clear();
        clickOption(w, index);
        // i == 2 is the first wrong answer, question 3 of round 1, so the speech should go on with
        // "Вопрос №4".
        if (i == 2) {
            // A wrong answer: verdict, right option, then the next question in order.
            const QStringList spoken = f.speech.spoken();
            QStringList want{QStringLiteral("Неправильно. "),
                             QStringLiteral("Правильный ответ №%1. ").arg(rightPosition) + q.sVar4 + QStringLiteral(". "),
                             QStringLiteral("Вопрос №4"), w.CurQuestion().sQuestion,
                             QStringLiteral("Варианты ответов. ") + w.lblQuest[0]->text() + QStringLiteral(". ")
                                 + w.lblQuest[1]->text() + QStringLiteral(". ") + w.lblQuest[2]->text()
                                 + QStringLiteral(". ") + w.lblQuest[3]->text() + QStringLiteral(". ")};
            QCOMPARE(spoken, want);
            int interrupting = 0;
            // Only the verdict may interrupt speech already running, and at least one event must
            // do so.
            for (const SpeechEvent &e : f.speech.events()) {
                if (e.kind == SpeechEvent::Speak && e.interrupt) {
                    ++interrupting;
                    QCOMPARE(e.text, QStringLiteral("Неправильно. "));
                }
            }
            QVERIFY(interrupting >= 1);
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(endRequests, 1, 10000);

    // Stored answers: exactly the ones given, no question twice.
    QList<QList<int>> stored;
    QSqlQuery rows(f.db.admin());
    QVERIFY(rows.exec(QStringLiteral("SELECT QuestID, QVar, QTur FROM Nvx_Games WHERE NvxUserID=%1").arg(f.id)));
    while (rows.next())
        stored << QList<int>{rows.value(0).toInt(), rows.value(1).toInt(), rows.value(2).toInt()};
    std::sort(stored.begin(), stored.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(stored, expected);
    // 63 distinct question IDs prove no question was drawn twice across the three rounds.
    QCOMPARE(f.db.scalar(QStringLiteral("SELECT COUNT(DISTINCT QuestID) FROM Nvx_Games WHERE NvxUserID=%1").arg(f.id)).toInt(), 63);

    QCOMPARE(answersDuringRoundWindow, 21);
    // playAlong(1) accepts the first "Начать игру" and both round windows, then closes the second
    // "Начать игру".
    QCOMPARE(starts, (QStringList{StartGame, QStringLiteral("Начать 2-й тур"), QStringLiteral("Начать 3-й тур"), StartGame}));
    // Each round time written once; statuses 1, 2, then 4 and back to 1.
    QCOMPARE(f.writeLog(), (QStringList{QStringLiteral("status 1"), QStringLiteral("status 2"), QStringLiteral("Time_lvl1"),
                                        QStringLiteral("Time_lvl1_end"), QStringLiteral("Time_lvl2"), QStringLiteral("Time_lvl2_end"),
                                        QStringLiteral("Time_lvl3"), QStringLiteral("Time_lvl3_end"), QStringLiteral("status 4"),
                                        QStringLiteral("status 1")}));
    const QStringList texts = dialogTexts(watcher);
    const QString head = QStringLiteral("Игра закончена!\n\rВы дали ответ на все вопросы\n\rДано всего ответов: 63, \n\rДано правильных ответов: %1.\n\rВремени, по результатам трёх туров, осталось ").arg(right);
    // Five dialogs: three start windows, the end-of-game message at index 3, and the final start
    // window; the remaining time depends on the clock, so only the message's head is compared.
    QCOMPARE(texts.size(), 5);
    QVERIFY2(texts.at(3).startsWith(head), qPrintable(texts.at(3)));
    QVERIFY(texts.at(3).contains(QStringLiteral("\n\rВаш результат ")));
    QCOMPARE(f.status(), 1);
}

void TestTfrMain::results_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<int>>("durations");
    QTest::addColumn<QString>("tail");
    // The score is formatted with the system locale's decimal point.
    const QString dp = QLocale::system().decimalPoint();
    const QString counts = QStringLiteral("Дано всего ответов: 63, \n\rДано правильных ответов: 50.");
    const QString all = QStringLiteral("Игра закончена!\n\rВы дали ответ на все вопросы\n\r") + counts;
    // Each row expects 1800 s minus the sum of durations to be left and a score of right answers
    // plus seconds left divided by 1000: 1800 − (400 + 500 + 300) = 600 gives 50 + 0.6 = 50.6;
    // 1000 left gives 51; one second gives 50.001 and the singular word.
    QTest::newRow("example: 600 left")
        << 4 << QList<int>{400, 500, 300}
        << all + QStringLiteral("\n\rВремени, по результатам трёх туров, осталось 600 секунд \n\rВаш результат 50") + dp + QStringLiteral("6 баллов.");
    QTest::newRow("1000 left adds one point")
        << 4 << QList<int>{200, 300, 300}
        << all + QStringLiteral("\n\rВремени, по результатам трёх туров, осталось 1000 секунд \n\rВаш результат 51 баллов.");
    QTest::newRow("one second left")
        << 4 << QList<int>{599, 600, 600}
        << all + QStringLiteral("\n\rВремени, по результатам трёх туров, осталось 1 секунда \n\rВаш результат 50") + dp + QStringLiteral("001 баллов.");
    // 700 + 700 + 701 = 2101, so −301 is expected, shown without a word and lowering the score to
    // 49.699.
    QTest::newRow("overrun: negative sum, no word")
        << 4 << QList<int>{700, 700, 701}
        << all + QStringLiteral("\n\rВремени, по результатам трёх туров, осталось -301 \n\rВаш результат 49") + dp + QStringLiteral("699 баллов.");
    // Status 3 leads to the time-over message, which omits time and score.
    QTest::newRow("time over: no results")
        << 3 << QList<int>{400, 500, 300}
        << QStringLiteral("Игра закончена!\n\rЗакончилось время.\n\r") + counts;
}

void TestTfrMain::results()
{
    QFETCH(int, status);
    QFETCH(QList<int>, durations);
    QFETCH(QString, tail);
    Fixture f;
    QVERIFY2(f.start(status), qPrintable(f.db.errorText()));
    // 21 + 21 + 8 = 50 right answers out of 63, matching the counts in every row.
    f.addAnswers(1, 21, 21);
    f.addAnswers(2, 21, 21);
    f.addAnswers(3, 21, 8);
    // Another player's answers are not counted.
    f.addAnswers(1, 21, 21, 424242);
    QString times;
    for (int n = 1; n <= 3; ++n) {
        // Round n starts on its own day and ends durations[n − 1] seconds later; the start values
        // themselves play no part in the expected results.
        const QString start = QStringLiteral("'2024-05-0%1 10:00:00'").arg(n);
        times += QStringLiteral("Time_lvl%1=%2, Time_lvl%1_end=%2 + INTERVAL %3 SECOND%4")
                     .arg(n).arg(start).arg(durations.at(n - 1)).arg(n < 3 ? QStringLiteral(", ") : QString());
    }
    f.setRoundTimes(times);
    // starts = 0, so the first "Начать игру" after the results is closed and the program ends.
    DialogWatcher watcher(playAlong(0, nullptr));
    TfrMain w;
    w.show();
    QTRY_COMPARE_WITH_TIMEOUT(endRequests, 1, 10000);
    QCOMPARE(dialogTexts(watcher), (QStringList{tail, StartGame}));
    QVERIFY(f.speech.spoken().contains(tail));
    QCOMPARE(f.status(), 1);
}

void TestTfrMain::resume_data()
{
    QTest::addColumn<int>("round1Answers");
    QTest::addColumn<int>("round1StartedAgo");
    QTest::addColumn<bool>("round1Ended");
    QTest::addColumn<QStringList>("dialogs");
    QTest::addColumn<int>("tur");
    QTest::addColumn<int>("question");
    QTest::addColumn<int>("minLeft");
    QTest::addColumn<int>("maxLeft");
    // Round 1 began 100 s ago with 5 answers: expected resume at question 6 with 490 to 500 s
    // left, the range allowing for elapsed seconds.
    QTest::newRow("in round 1: numbering on, time from the server")
        << 5 << 100 << false << QStringList() << 1 << 6 << 490 << 500;
    // Round 1 is complete and has an end time: round 2's start window comes first, then question 1
    // with the whole round's time.
    QTest::newRow("round 1 complete, round 2 not begun")
        << 21 << 300 << true << QStringList{QStringLiteral("Начать 2-й тур")} << 2 << 1 << 590 << 600;
    // 700 s have passed, beyond the round's time: the time-over message is expected, with 3
    // answers of which 2 are right.
    QTest::newRow("limit passed while closed")
        << 3 << 700 << false
        << QStringList{QStringLiteral("Игра закончена!\n\rЗакончилось время.\n\rДано всего ответов: 3, \n\rДано правильных ответов: 2."), StartGame}
        << 1 << 0 << 0 << 0;
}

void TestTfrMain::resume()
{
    QFETCH(int, round1Answers);
    QFETCH(int, round1StartedAgo);
    QFETCH(bool, round1Ended);
    QFETCH(QStringList, dialogs);
    QFETCH(int, tur);
    QFETCH(int, question);
    QFETCH(int, minLeft);
    QFETCH(int, maxLeft);
    Fixture f;
    QVERIFY2(f.start(gRunning), qPrintable(f.db.errorText()));
    // The first two of the stored answers are right.
    f.addAnswers(1, round1Answers, 2);
    f.setRoundTimes(QStringLiteral("Time_lvl1 = NOW() - INTERVAL %1 SECOND").arg(round1StartedAgo));
    if (round1Ended)
        f.setRoundTimes(QStringLiteral("Time_lvl1_end = Time_lvl1 + INTERVAL 200 SECOND"));
    // Read before the window starts, to prove it is never rewritten; clearing write_log leaves
    // only the window's own writes.
    const QString endBefore = f.db.scalar(QStringLiteral("SELECT Time_lvl1_end FROM Nvx_users WHERE UserID=%1").arg(f.id)).toString();
    f.db.exec(QStringLiteral("DELETE FROM write_log"));

    DialogWatcher watcher(playAlong(0, nullptr));
    TfrMain w;
    w.show();
    if (question > 0) {
        QTRY_VERIFY_WITH_TIMEOUT(!w.NoQuestionYet(), 10000);
        QCOMPARE(w.TurCurent(), tur);
        QCOMPARE(w.QuestionNumber(), question);
        QCOMPARE(w.lblTur->text(), QStringLiteral("Тур №%1").arg(tur));
        QVERIFY2(w.iLedTimer() >= minLeft && w.iLedTimer() <= maxLeft, qPrintable(QString::number(w.iLedTimer())));
        QVERIFY(w.MTimerEnabled());
        QCOMPARE(endRequests, 0);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(endRequests, 1, 10000);
        QCOMPARE(w.iLedTimer(), 0);
    }
    QCOMPARE(dialogTexts(watcher), dialogs);
    // A completed round keeps its end time; only a round that begins now is written.
    QCOMPARE(f.db.scalar(QStringLiteral("SELECT Time_lvl1_end FROM Nvx_users WHERE UserID=%1").arg(f.id)).toString(), endBefore);
    QStringList log = f.writeLog();
    // Only starting round 2 writes a time; a resumed round writes nothing; time over writes status
    // 3 and then 1.
    if (tur == 2)
        QCOMPARE(log, QStringList{QStringLiteral("Time_lvl2")});
    else if (question > 0)
        QCOMPARE(log, QStringList());
    else
        QCOMPARE(log, (QStringList{QStringLiteral("status 3"), QStringLiteral("status 1")}));
}

void TestTfrMain::tickReachingZeroEndsGameOnce()
{
    Fixture f;
    QVERIFY2(f.start(), qPrintable(f.db.errorText()));
    // Round 1's time becomes 2 seconds, which the clock is expected to show as "00:02".
    f.db.exec(QStringLiteral("UPDATE Nvx_setttings SET level1=2"));
    bool clockStoppedFirst = false;
    bool zeroCheckStopped = false;
    TfrMain *window = nullptr;
    SlowGameOver slow;
    DialogWatcher watcher(playAlong(1, nullptr, [&](QWidget *dialog, const SeenDialog &s) {
        // When the end-of-game message comes, the tick has stopped itself and the zero
        // check has switched itself off.
        if (s.text.startsWith(QStringLiteral("Игра закончена!"))) {
            clockStoppedFirst = !window->MTimerEnabled();
            zeroCheckStopped = !window->Timer1.isActive();
        }
        return slow.handle(dialog, s);
    }));
    TfrMain w;
    window = &w;
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(!w.NoQuestionYet(), 10000);
    QCOMPARE(w.LedText(), QStringLiteral("00:02"));
    QTRY_COMPARE_WITH_TIMEOUT(endRequests, 1, 10000);
    // Let any further zero check run: nothing more may follow.
    QTest::qWait(400);
    QVERIFY(clockStoppedFirst);
    QVERIFY(zeroCheckStopped);
    QVERIFY(!slow.startWhileMessageOpen);
    // The zero check keeps its 100 ms interval.
    QCOMPARE(w.Timer1.interval(), 100);
    QCOMPARE(w.iLedTimer(), 0);
    QCOMPARE(w.LedText(), QStringLiteral("00:00"));
    QVERIFY(!w.Timer1.isActive());
    QCOMPARE(endRequests, 1);
    QCOMPARE(dialogTexts(watcher),
             (QStringList{StartGame, QStringLiteral("Игра закончена!\n\rЗакончилось время.\n\rДано всего ответов: 0, \n\rДано правильных ответов: 0."), StartGame}));
    QCOMPARE(f.writeLog(), (QStringList{QStringLiteral("status 1"), QStringLiteral("status 2"), QStringLiteral("Time_lvl1"),
                                        QStringLiteral("status 3"), QStringLiteral("status 1")}));
}

void TestTfrMain::stepFindingZeroEndsGameOnce()
{
    Fixture f;
    QVERIFY2(f.start(gRunning), qPrintable(f.db.errorText()));
    // Round 2 began long ago: the 21st answer of round 1 finds no time left in it.
    f.addAnswers(1, 20, 20);
    f.setRoundTimes(QStringLiteral("Time_lvl1 = NOW() - INTERVAL 10 SECOND, Time_lvl2 = NOW() - INTERVAL 1000 SECOND"));
    SlowGameOver slow;
    DialogWatcher watcher(playAlong(0, nullptr, [&](QWidget *dialog, const SeenDialog &s) { return slow.handle(dialog, s); }));
    TfrMain w;
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(!w.NoQuestionYet(), 10000);
    QCOMPARE(w.QuestionNumber(), 21);
    QVERIFY(w.Timer1.isActive());
    clickOption(w, optionIndex(w, true));
    QTRY_COMPARE_WITH_TIMEOUT(endRequests, 1, 10000);
    QTest::qWait(400);
    QCOMPARE(endRequests, 1);
    QVERIFY(!slow.startWhileMessageOpen);
    QCOMPARE(dialogTexts(watcher),
             (QStringList{QStringLiteral("Игра закончена!\n\rЗакончилось время.\n\rДано всего ответов: 21, \n\rДано правильных ответов: 21."), StartGame}));
    QCOMPARE(f.status(), 1);
}

void TestTfrMain::failedRoundEndWriteEndsStep()
{
    Fixture f;
    QVERIFY2(f.start(gRunning), qPrintable(f.db.errorText()));
    f.addAnswers(1, 20, 20);
    f.setRoundTimes(QStringLiteral("Time_lvl1 = NOW() - INTERVAL 10 SECOND"));
    // The server refuses the end time of round 1.
    f.db.exec(QStringLiteral("CREATE TRIGGER refuse_round_end BEFORE UPDATE ON Nvx_users FOR EACH ROW BEGIN "
                             "IF NOT (NEW.Time_lvl1_end <=> OLD.Time_lvl1_end) THEN "
                             "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF; END"));
    f.db.exec(QStringLiteral("DELETE FROM write_log"));
    DialogWatcher watcher(playAlong(0, nullptr));
    TfrMain w;
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(!w.NoQuestionYet(), 10000);
    QCOMPARE(w.QuestionNumber(), 21);
    // Only dialogs shown after this point, those caused by the 21st answer, are checked.
    const int seenBefore = watcher.seen.size();
    clickOption(w, optionIndex(w, true));
    // The answer itself is stored before the refused round end.
    QCOMPARE(f.answers(), 21);
    // The step ends with the closed player row: no start window of round 2, no start written.
    for (int i = seenBefore; i < watcher.seen.size(); ++i)
        QVERIFY2(!isStartWindow(watcher.seen.at(i)), qPrintable(startCaption(watcher.seen.at(i))));
    QCOMPARE(w.TurCurent(), 1);
    QCOMPARE(f.writeLog(), QStringList());
    QCOMPARE(endRequests, 0);
}

void TestTfrMain::timeOverWhileClosingQuestionIsOpen()
{
    Fixture f;
    QVERIFY2(f.start(), qPrintable(f.db.errorText()));
    f.db.exec(QStringLiteral("UPDATE Nvx_setttings SET level1=2"));
    QPointer<QWidget> closingQuestion;
    // The closing question is held open without an answer while the 2-second round runs out.
    DialogWatcher watcher(playAlong(1, nullptr, [&](QWidget *dialog, const SeenDialog &s) {
        if (s.text == QStringLiteral("Закрыть прогграмму?")) {
            closingQuestion = dialog; // left open until the time has run out
            return true;
        }
        if (isStartWindow(s) && closingQuestion) {
            // The question is answered No once the start window has been left.
            QTimer::singleShot(50, dialog->parentWidget(), [&] {
                QVERIFY(closingQuestion);
                DialogWatcher::clickButton(QStringLiteral("Нет"))(closingQuestion, SeenDialog());
            });
        }
        return false;
    }));
    TfrMain w;
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(!w.NoQuestionYet(), 10000);
    // The close is posted so that the closing question opens inside the event loop QTRY runs, not
    // inside the test body.
    QTimer::singleShot(0, &w, [&] { w.close(); });
    QTRY_COMPARE_WITH_TIMEOUT(endRequests, 1, 10000);
    QTRY_VERIFY(!closingQuestion);
    QVERIFY(w.isVisible());
    // No end-of-game message while the question was open; "Начать игру" at once.
    QCOMPARE(dialogTexts(watcher), (QStringList{StartGame, QStringLiteral("Закрыть прогграмму?"), StartGame}));
    QCOMPARE(f.writeLog(), (QStringList{QStringLiteral("status 1"), QStringLiteral("status 2"), QStringLiteral("Time_lvl1"),
                                        QStringLiteral("status 3"), QStringLiteral("status 1")}));
}

void TestTfrMain::sessionTakenOver()
{
    Fixture f;
    QVERIFY2(f.start(gRunning), qPrintable(f.db.errorText()));
    DialogWatcher watcher;
    TfrMain w;
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(!w.NoQuestionYet(), 10000);
    // Another copy signs in later with its own session.
    f.db.exec(QStringLiteral("UPDATE Nvx_users SET `Session`='%1', dt=NOW() + INTERVAL 15 SECOND WHERE UserID=%2")
                  .arg(QUuid::createUuid().toString().toUpper()).arg(f.id));
    f.speech.clear();
    clickOption(w, 0);
    // Checked without QTRY: the end request, the warning and the speech are all expected before
    // clickOption returns.
    QCOMPARE(endRequests, 1);
    QVERIFY(w.Ended());
    QCOMPARE(f.answers(), 0);
    QCOMPARE(watcher.seen.size(), 1);
    QCOMPARE(watcher.seen.at(0).title, QStringLiteral("Внимание! "));
    QCOMPARE(watcher.seen.at(0).text, TakeOver);
    QVERIFY(f.speech.spoken().contains(TakeOver));
    QVERIFY(!f.speech.spoken().contains(QStringLiteral("Правильно. ")));
    QVERIFY(!f.speech.spoken().contains(QStringLiteral("Неправильно. ")));
}

void TestTfrMain::unreachableServerAtAnswer()
{
    Fixture f;
    QVERIFY2(f.start(gRunning), qPrintable(f.db.errorText()));
    DialogWatcher watcher;
    TfrMain w;
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(!w.NoQuestionYet(), 10000);
    const QString question = w.QuestionText();
    // Database() returns a QSqlDatabase handle sharing the module's connection, so setPort below
    // changes the port the module will reconnect to.
    const int port = f.dm->Database().port();
    f.dm->Close();
    QSqlDatabase connection = f.dm->Database();
    // Nothing listens on that port, so the next answer cannot reach the server.
    connection.setPort(TestDatabase::closedPort());
    clickOption(w, 0);
    QCOMPARE(endRequests, 0);
    QCOMPARE(f.answers(), 0);
    // The failed answer must leave the question unchanged and store nothing.
    QCOMPARE(w.QuestionText(), question);
    bool plain = false;
    for (const SeenDialog &s : watcher.seen) {
        if (s.className == QLatin1String("QMessageBox")) {
            plain = true;
            // Exactly the text of the plain message box is expected.
            QCOMPARE(s.text, QStringLiteral("EAbort  Operation aborted"));
        }
    }
    QVERIFY(plain);
    // Back online, the next answer is stored.
    connection.setPort(port);
    clickOption(w, 0);
    QCOMPARE(f.answers(), 1);
}

void TestTfrMain::answerDuringPauseIsIgnored()
{
    Fixture f;
    QVERIFY2(f.start(gRunning), qPrintable(f.db.errorText()));
    DialogWatcher watcher;
    TfrMain w;
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(!w.NoQuestionYet(), 10000);
    // A longer pause unit keeps the pause after the first answer running when the timer fires 100
    // ms later.
    TfrMain::SetPauseSecondLength(400);
    bool pausedAtSecondClick = false;
    // The callback runs while the first click is still in its pause and sends a digit and a click
    // that are both expected to be ignored.
    QTimer::singleShot(100, &w, [&] {
        pausedAtSecondClick = w.PauseActive();
        w.AnswerByDigit(2);
        clickOption(w, 3);
    });
    clickOption(w, 0);
    // Reset before the checks, because a failing QVERIFY returns at once and later tests need the
    // short pause.
    TfrMain::SetPauseSecondLength(20);
    QVERIFY(pausedAtSecondClick);
    QCOMPARE(f.answers(), 1);
    QCOMPARE(w.QuestionNumber(), 2);
    QVERIFY(!w.PauseActive());
}

void TestTfrMain::draw_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("ownAnswered");
    QTest::addColumn<bool>("empty");
    // Level 1 with 7 answered by the player leaves a pool of 3; level 2 with 10 answered falls
    // back to the whole level; level 22 has no questions.
    QTest::newRow("unanswered ones only") << 1 << 7 << false;
    QTest::newRow("all answered: the whole level") << 2 << 10 << false;
    QTest::newRow("empty level") << 22 << 0 << true;
}

void TestTfrMain::draw()
{
    QFETCH(int, level);
    QFETCH(int, ownAnswered);
    QFETCH(bool, empty);
    Fixture f;
    QVERIFY2(f.start(gStart), qPrintable(f.db.errorText()));
    const QList<int> ids = f.levelIds(level);
    // Many answers of other players on every question, also the player's own ones.
    f.db.exec(QStringLiteral("INSERT INTO Nvx_Games (QuestID, QVar, QTur, NvxUserID) "
                             "SELECT q.Id, 1, 1, 900000 + s.seq FROM Nvx_questions q, seq_1_to_50 s"));
    for (int i = 0; i < ownAnswered; ++i)
        f.db.exec(QStringLiteral("INSERT INTO Nvx_Games (QuestID, QVar, QTur, NvxUserID) VALUES (%1, 4, 1, %2)").arg(ids.at(i)).arg(f.id));
    DialogWatcher watcher;
    TfrMain w; // not shown: no game runs, the draw is called directly
    QSet<int> drawn;
    for (int i = 0; i < 40; ++i) {
        // LoadQuestion returns false for an empty level after showing a message.
        QCOMPARE(w.LoadQuestion(level), !empty);
        if (empty)
            break;
        QCOMPARE(w.CurQuestion().iQlevel, level);
        drawn.insert(w.CurQuestion().iID);
    }
    if (empty) {
        QCOMPARE(dialogTexts(watcher), QStringList{QStringLiteral("В базе нет вопросов для этого уровня.")});
        QCOMPARE(w.CurQuestion().iID, 0);
        return;
    }
    // When the player has answered fewer questions than the level holds, only the rest form the
    // pool; otherwise the whole level does.
    const QList<int> pool = ownAnswered < ids.size() ? ids.mid(ownAnswered) : ids;
    for (int id : std::as_const(drawn))
        QVERIFY(pool.contains(id));
    // Uniform over a pool of 3 (or 10): 40 draws miss one of 3 with a chance of about 1e-5.
    if (pool.size() == 3)
        QCOMPARE(drawn.size(), 3);
    else
        QVERIFY(drawn.size() >= 2);
}

void TestTfrMain::recordAnswer_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<int>("qvar");
    QTest::addColumn<bool>("right");
    // Rows: "Альфа" is stored as column 1 and wrong; "Бета" is in columns 2 and 4, expected to be
    // stored as 4 and counted right; "1: Гамма" must keep its own leading "1: " and is stored as
    // 3.
    QTest::newRow("wrong, first column") << QStringLiteral("Альфа") << 1 << false;
    QTest::newRow("same text as the right one counts as right") << QStringLiteral("Бета") << 4 << true;
    QTest::newRow("text beginning with a number and colon") << QStringLiteral("1: Гамма") << 3 << false;
}

void TestTfrMain::recordAnswer()
{
    QFETCH(QString, chosen);
    QFETCH(int, qvar);
    QFETCH(bool, right);
    Fixture f;
    QVERIFY2(f.start(gStart), qPrintable(f.db.errorText()));
    f.db.exec(QStringLiteral("INSERT INTO Nvx_questions (Question, var1, var2, var3, var4, qlevel) "
                             "VALUES ('Вопрос?', 'Альфа', 'Бета', '1: Гамма', 'Бета', 30)"));
    TfrMain w;
    // Level 30 holds the question inserted above.
    QVERIFY(w.LoadQuestion(30));
    w.ShowQuestion();
    // The option comes back whole from its label, only "N: " is dropped.
    int shownAt = 0;
    for (int n = 1; n <= 4 && !shownAt; ++n) {
        if (w.OptionText(n) == chosen)
            shownAt = n;
    }
    QVERIFY(shownAt > 0);
    // RecordAnswer returns whether the answer is right and stores one row for the current
    // question.
    QCOMPARE(w.RecordAnswer(w.OptionText(shownAt)), right);
    QCOMPARE(f.db.scalar(QStringLiteral("SELECT QVar FROM Nvx_Games WHERE NvxUserID=%1").arg(f.id)).toInt(), qvar);
    QCOMPARE(f.db.scalar(QStringLiteral("SELECT QuestID FROM Nvx_Games WHERE NvxUserID=%1").arg(f.id)).toInt(), w.CurQuestion().iID);
}

void TestTfrMain::closing_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closed");
    QTest::newRow("yes closes") << QStringLiteral("Да") << true;
    QTest::newRow("no stays") << QStringLiteral("Нет") << false;
}

void TestTfrMain::closing()
{
    QFETCH(QString, answer);
    QFETCH(bool, closed);
    Fixture f;
    QVERIFY2(f.start(gRunning), qPrintable(f.db.errorText()));
    // Only the closing question gets the chosen button; any other dialog gets Enter.
    DialogWatcher watcher([&](QWidget *dialog, const SeenDialog &s) {
        if (s.text == QStringLiteral("Закрыть прогграмму?"))
            DialogWatcher::clickButton(answer)(dialog, s);
        else
            DialogWatcher::pressKey(Qt::Key_Return)(dialog, s);
    });
    TfrMain w;
    w.show();
    QTRY_VERIFY_WITH_TIMEOUT(!w.NoQuestionYet(), 10000);
    // Posted so the modal question opens while QTRY runs the event loop.
    QTimer::singleShot(0, &w, [&] { w.close(); });
    QTRY_COMPARE(watcher.seen.size(), 1);
    QTRY_COMPARE(w.isVisible(), !closed);
    QCOMPARE(watcher.seen.at(0).title, QStringLiteral("Вопрос."));
    // Closing leaves the game on the server as it stands.
    QCOMPARE(f.status(), int(gRunning));
    // The round timer is expected to stop only when the window actually closes.
    QCOMPARE(w.MMTimer1->Enabled(), !closed);
}

QTEST_MAIN(TestTfrMain)
#include "tst_TfrMain.moc"
