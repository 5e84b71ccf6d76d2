/*
 * Runs the three timed rounds of a game for the session's user against the database. GameStep
 * records an answer and asks CheckRound whether the current round may go on. It closes finished
 * rounds through EndRound, opens the next one through SetTurCurent/EnterRound, and then loads and
 * shows the next question. Round start and end times live in the player row (LoginQuery), in
 * columns named by roundColumn, and each round's time limit comes from the settings table.
 * QueryQuery is shared scratch space: every method here closes it, sets new SQL and reopens it, so
 * none of its results survive a call to another method.
 */
#include "game/TfrMain.h"

#include "speech/Speech.h"
#include "speech/SpokenMessageDlg.h"
#include "startup/Session.h"
#include "store/DbErrors.h"
#include "store/TDataModule1.h"

#include <QLocale>

namespace {
// A round ends once this many of its answers are stored; CheckRound compares with >=.
const int QuestionsPerRound = 21;

// Names the player-row column holding round n's start time, or its end time when end is set:
// roundColumn(2, true) gives "Time_lvl2_end".
QString roundColumn(int n, bool end)
{
    return QStringLiteral("Time_lvl%1%2").arg(n).arg(end ? QStringLiteral("_end") : QString());
}
}

// Gives the unsigned distance between the two times in whole seconds, truncated, so 1999 ms gives
// 1; either time being invalid (an empty column) counts as 0 seconds.
int TfrMain::SecondsBetween(const QDateTime &a, const QDateTime &b) const
{
    if (!a.isValid() || !b.isValid())
        return 0;
    return int(qAbs(a.msecsTo(b)) / 1000);
}

void TfrMain::GameStep(const QString &answer)
{
    FLastAnswer = answer;
    // Taken before anything that can process events, so the check after the spoken verdict can
    // tell that ShowGameOver ended the game meanwhile.
    const quint64 generation = FGameGeneration;
    if (!VerMyGUID())
        return;
    // An empty answer records nothing and enters round 1, which never asks for a start window.
    if (answer.isEmpty()) {
        SetTurCurent(1);
        if (FEnded)
            return;
    } else {
        FLastAnswerRight = RecordAnswer(answer);
        Speak(FLastAnswerRight ? QStringLiteral("Правильно. ") : QStringLiteral("Неправильно. "), true);
        ShowRightAnswer();
        // The pause handles events: the game may have ended (and another begun) meanwhile.
        if (FEnded || generation != FGameGeneration)
            return;
    }
    // Loops only to pass over rounds that are already full: each pass either returns or, after
    // moving to the next round, checks that round again.
    for (;;) {
        const int r = CheckRound(FTur);
        // -2 means the player row could not be read; the step stops without showing a question.
        if (r == -2)
            return;
        if (r == 1) {
            // The zero check must not end this game a second time.
            Timer1.stop();
            SetStGame(gEndTime);
            return;
        }
        if (r == 2) {
            EndRound(FTur);
            // A failed end-of-round write leaves the player row closed: the step ends here,
            // the next answer reads the row again.
            if (!DataModule1->LoginQuery.Active())
                return;
            // The end of the third round closes the game as fully answered instead of entering a
            // fourth round, which EnterRound would reject.
            if (FTur >= 3) {
                SetStGame(gEndQuest);
                return;
            }
            SetTurCurent(FTur + 1);
            if (FEnded)
                return;
            continue;
        }
        // Question numbers restart in each round: with 5 stored answers in this round the next
        // question is number 6.
        FQuestionNumber = CountRoundAnswers(FTur) + 1;
        if (!FMTimerEnabled)
            SetMTimerEnabled(true);
        const QString number = QStringLiteral("Вопрос №%1").arg(FQuestionNumber);
        lblQuestNum->setText(number);
        Speak(number, false);
        const bool found = LoadQuestion(FQuestionNumber);
        // Cleared even when LoadQuestion finds nothing, in which case no question is shown.
        FNoQuestionYet = false;
        if (found)
            ShowQuestion();
        return;
    }
}

// Returns 0 to go on, 1 when time is up, 2 when the round holds QuestionsPerRound answers, and -2
// when the player row is closed. Later checks overwrite earlier ones: a full round reports 2 even
// when time is up or the row is closed, and zero time reports 1 over -2. It also refreshes
// FRoundAnswerCount.
int TfrMain::CheckRound(int n)
{
    FRoundAnswerCount = CountRoundAnswers(n);
    int result = 0;
    auto &dm = *DataModule1;
    // A closed player row means its last reading failed.
    if (!dm.LoginQuery.Active()) {
        // Reconnects the data module and reopens the player row for the next step; on failure the
        // module is left closed and the exception goes no further.
        result = -2;
        dm.Close();
        try {
            dm.Open();
            dm.LoginQuery.Close();
            dm.LoginQuery.Open();
        } catch (...) {
            dm.Close();
        }
    } else {
        dm.LoginQuery.FieldAsDateTime(FStartColumn);
    }
    if (FTimeLevel == 0)
        result = 1;
    if (FRoundAnswerCount >= QuestionsPerRound)
        result = 2;
    return result;
}

// Counts the session user's stored answers in round n whose question still exists in
// Nvx_questions, by opening those rows and taking their count.
int TfrMain::CountRoundAnswers(int n)
{
    auto &q = DataModule1->QueryQuery;
    q.Close();
    q.SetSQL({QStringLiteral("SELECT Nvx_Games.* FROM Nvx_Games INNER JOIN Nvx_questions ON Nvx_Games.QuestID=Nvx_questions.Id WHERE (Nvx_Games.QTur=")
              + QString::number(n) + QStringLiteral(")AND(Nvx_Games.NvxUserID=:NvxUserID)")});
    q.BindLargeInt(QStringLiteral("NvxUserID"), SessionUserID);
    q.Open();
    return q.RecordCount();
}

// Stamps round n's end time only once. The timer stops first, rounds outside 1..3 write nothing,
// and a round whose end time is already set keeps it.
void TfrMain::EndRound(int n)
{
    SetMTimerEnabled(false);
    if (n < 1 || n > 3)
        return;
    auto &dm = *DataModule1;
    const QString end = roundColumn(n, true);
    if (dm.LoginQuery.FieldAsDateTime(end).isValid())
        return;
    const bool done = RunWrite([&] {
        dm.QueryQuery.Close();
        dm.QueryQuery.SetSQL({QStringLiteral("UPDATE  Nvx_users "), QStringLiteral("SET ") + end + QStringLiteral("= NOW() "),
                              QStringLiteral("WHERE UserID=:UserID")});
        dm.QueryQuery.BindLargeInt(QStringLiteral("UserID"), SessionUserID);
        // The player row is closed before the update runs so that reopening it afterwards reads
        // the new end time.
        dm.LoginQuery.Close();
        dm.QueryQuery.Execute();
    });
    // The new end time is read back after the commit; a failed write leaves the row closed.
    if (done)
        dm.LoginQuery.Open();
}

void TfrMain::SetTurCurent(int n)
{
    EnterRound(n);
}

// Makes round n current. A later round that has not started needs confirmation; cancelling returns
// before FTur changes, though the column names are already set. The countdown is set from the
// round's limit and the server clock, and the start time is stamped on first entry.
void TfrMain::EnterRound(int n)
{
    if (n > 3) {
        ShowPlainMessage(QStringLiteral("Недопустимое значение тура"));
        return;
    }
    auto &dm = *DataModule1;
    FStartColumn = roundColumn(n, false);
    FEndColumn = roundColumn(n, true);
    const QDateTime start = dm.LoginQuery.FieldAsDateTime(FStartColumn);
    if (n > 1 && !start.isValid()) {
        if (!ShowStartWindow(QStringLiteral("Начать %1-й тур").arg(n)))
            return;
    }
    FTur = n;
    lblTur->setText(QStringLiteral("Тур №%1").arg(n));

    dm.QueryQuery.Close();
    // The server's NOW() is read alongside the limits, so elapsed time is measured on the database
    // clock that also stamps start times.
    dm.QueryQuery.SetSQL({QStringLiteral("SELECT *, NOW() AS dts FROM Nvx_setttings")});
    dm.QueryQuery.Open();
    const int limit = dm.QueryQuery.FieldAsInteger(QStringLiteral("level%1").arg(n));
    ServerNow = dm.QueryQuery.FieldAsDateTime(QStringLiteral("dts"));

    // Started and ended gives no time left. Started only gives the limit minus the elapsed time,
    // never below 0: with a limit of 600 and a start 100 s ago the timer gets 500. Not started
    // gives the full limit and stamps the start now.
    if (start.isValid()) {
        if (dm.LoginQuery.FieldAsDateTime(FEndColumn).isValid())
            SetILedTimer(0);
        else
            SetILedTimer(qMax(0, limit - SecondsBetween(start, ServerNow)));
    } else {
        SetILedTimer(limit);
        RunWrite([&] {
            dm.QueryQuery.Close();
            dm.QueryQuery.SetSQL({QStringLiteral("UPDATE  Nvx_users "),
                                  QStringLiteral("SET ") + FStartColumn + QStringLiteral("= NOW() "),
                                  QStringLiteral("WHERE UserID=:UserID")});
            dm.QueryQuery.BindLargeInt(QStringLiteral("UserID"), SessionUserID);
            dm.QueryQuery.Execute();
        });
    }
}

void TfrMain::ShowGameOver(TGameOverReason reason)
{
    // Bumped first so that a GameStep waiting in speech returns instead of continuing the ended
    // game.
    ++FGameGeneration;
    SetMTimerEnabled(false);
    const QString reasonText = reason == TGameOverReason::TimeOver ? QStringLiteral("Закончилось время.")
                                                                   : QStringLiteral("Вы дали ответ на все вопросы");
    auto &dm = *DataModule1;
    auto &q = dm.QueryQuery;
    q.Close();
    // AnsRich counts rows whose QVar equals 4, since each comparison sums as 0 or 1; COALESCE
    // gives 0 when the user has no rows.
    q.SetSQL({QStringLiteral("SELECT COUNT(*) AS AnsAll, COALESCE(SUM(QVar=4), 0) AS AnsRich "),
              QStringLiteral("FROM Nvx_Games"), QStringLiteral("WHERE NvxUserID=:NvxUserID")});
    q.BindLargeInt(QStringLiteral("NvxUserID"), SessionUserID);
    q.Open();
    const int ansAll = q.FieldAsInteger(QStringLiteral("AnsAll"));
    const int ansRich = q.FieldAsInteger(QStringLiteral("AnsRich"));

    QString results;
    if (reason == TGameOverReason::AllAnswered) {
        // The player row is reread so that end times written since it was last opened are seen.
        dm.LoginQuery.Close();
        dm.LoginQuery.Open();
        q.Close();
        q.SetSQL({QStringLiteral("SELECT * FROM Nvx_setttings")});
        q.Open();
        int sum = 0;
        // Adds up the seconds left in each round: its limit minus the time between its start and
        // end. A round missing its start or end counts its full limit.
        for (int n = 1; n <= 3; ++n) {
            const int limit = q.FieldAsInteger(QStringLiteral("level%1").arg(n));
            sum += limit - SecondsBetween(dm.LoginQuery.FieldAsDateTime(roundColumn(n, false)),
                                          dm.LoginQuery.FieldAsDateTime(roundColumn(n, true)));
        }
        // Each right answer is a whole point and each second left is a thousandth: 50 right
        // answers with 600 s left give 50.6.
        const double score = sum * 0.001 + ansRich;
        QLocale locale = QLocale::system();
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        // Fifteen significant digits, so 600 * 0.001 reads as 0.6.
        const QString scoreText = locale.toString(score, 'g', 15);
        // The word after the seconds is chosen by the last digit of the total.
        results = QStringLiteral("\n\rВремени, по результатам трёх туров, осталось ") + QString::number(sum)
            + QStringLiteral(" ") + SufSecToStrPadegh(sum % 10) + QStringLiteral("\n\r")
            + QStringLiteral("Ваш результат ") + scoreText + QStringLiteral(" баллов.");
    }
    const QString message = QStringLiteral("Игра закончена!\n\r") + reasonText + QStringLiteral("\n\r")
        + QStringLiteral("Дано всего ответов: ") + QString::number(ansAll) + QStringLiteral(", ")
        + QStringLiteral("\n\r") + QStringLiteral("Дано правильных ответов: ") + QString::number(ansRich)
        + QStringLiteral(".") + results;
    SpokenMessageDlg(this, message, QStringLiteral("Внимание! "), mbOK);
}
