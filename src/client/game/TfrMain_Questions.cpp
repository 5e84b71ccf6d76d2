/*
 * Loads, shows, scores and highlights the game's questions. LoadQuestion puts a random question of
 * a level into FCurQuestion, preferring ones this player has not answered. ShowQuestion shuffles
 * the four options into the numbered labels and reads them aloud. A click or digit key passes the
 * option's text to GameStep through btQuestClick; RecordAnswer stores the answer and reports
 * whether it was right, and ShowRightAnswer marks the right label for a moment. The right answer
 * is always the stored fourth option, sVar4, whichever label it lands on.
 */
#include "game/TfrMain.h"

#include "speech/Speech.h"
#include "speech/SpokenMessageDlg.h"
#include "startup/Session.h"
#include "store/TDataModule1.h"

#include <QFrame>
#include <QRandomGenerator>

namespace {
// The label text is "N: " followed by the option.
QString withoutNumber(const QString &labelText)
{
    // Three characters cut "2: Paris" to "Paris"; option numbers are single digits.
    return labelText.mid(3);
}
}

QString TfrMain::OptionText(int n) const
{
    if (n < 1 || n > 4)
        return QString();
    return withoutNumber(lblQuest[n - 1]->text());
}

QString TfrMain::QuestionText() const
{
    return lblQuestion->text();
}

void TfrMain::btQuestClick(QLabel *label)
{
    // A non-null QPointer means a start window is still open.
    if (FPauseActive || frStartGameBt)
        return;
    // An empty label is no question on screen: nothing to answer.
    if (label->text().isEmpty())
        return;
    const QString text = withoutNumber(label->text());
    // Answers count only in a running game, once a question has been shown.
    if (FStGame == gRunning && !FNoQuestionYet)
        GameStep(text);
}

void TfrMain::AnswerByDigit(int digit)
{
    if (digit < 1 || digit > 4)
        return;
    btQuestClick(lblQuest[digit - 1]);
}

bool TfrMain::LoadQuestion(int level)
{
    // Among the level's questions this player has not answered yet in this game; the
    // player's own answers are few and reached through their index, so the cost does not
    // depend on how many answers other players have stored.
    auto &q = DataModule1->QueryQuery;
    q.Close();
    q.SetSQL({QStringLiteral("SELECT q.Id, q.Question, q.var1, q.var2, q.var3, q.var4, q.qlevel, "),
              QStringLiteral("(a.QuestID IS NOT NULL) AS answered "),
              QStringLiteral("FROM Nvx_questions q "),
              QStringLiteral("LEFT JOIN (SELECT DISTINCT QuestID FROM Nvx_Games WHERE NvxUserID=:NvxUserID) a "),
              QStringLiteral("ON a.QuestID = q.Id "),
              QStringLiteral("WHERE q.qlevel=:lvl")});
    q.BindLargeInt(QStringLiteral("NvxUserID"), SessionUserID);
    q.BindInteger(QStringLiteral("lvl"), level);
    q.Open();

    const int n = q.RecordCount();
    // With no question for the level, the previous question and the texts are cleared before the
    // message.
    if (n == 0) {
        FCurQuestion = TCurQuestion();
        ClearTexts();
        SpokenMessageDlg(this, QStringLiteral("В базе нет вопросов для этого уровня."),
                         QStringLiteral("Внимание! "), mbOK);
        return false;
    }
    QList<int> fresh;
    q.First();
    // The cursor moves in step with the row index, so a stored index can be reached again later
    // with First and MoveBy.
    for (int row = 0; row < n; ++row, q.MoveBy(1)) {
        if (q.FieldAsInteger(QStringLiteral("answered")) == 0)
            fresh.append(row);
    }
    // Every question answered: the whole level again.
    const int k = fresh.isEmpty() ? int(QRandomGenerator::global()->bounded(n))
                                  : fresh.at(int(QRandomGenerator::global()->bounded(qsizetype(fresh.size()))));
    q.First();
    q.MoveBy(k);
    FCurQuestion.iID = q.FieldAsInteger(QStringLiteral("Id"));
    FCurQuestion.sQuestion = q.FieldAsString(QStringLiteral("Question"));
    FCurQuestion.sVar1 = q.FieldAsString(QStringLiteral("var1"));
    FCurQuestion.sVar2 = q.FieldAsString(QStringLiteral("var2"));
    FCurQuestion.sVar3 = q.FieldAsString(QStringLiteral("var3"));
    FCurQuestion.sVar4 = q.FieldAsString(QStringLiteral("var4"));
    FCurQuestion.iQlevel = q.FieldAsInteger(QStringLiteral("qlevel"));
    return true;
}

void TfrMain::ShowQuestion()
{
    std::array<QString, 4> options{FCurQuestion.sVar1, FCurQuestion.sVar2, FCurQuestion.sVar3, FCurQuestion.sVar4};
    auto *random = QRandomGenerator::global();
    // 200 swaps of random slot pairs mix the four options so the right one can land on any label;
    // a pair may pick the same slot twice.
    for (int i = 0; i < 200; ++i) {
        const int a = int(random->bounded(4));
        const int b = int(random->bounded(4));
        std::swap(options[a], options[b]);
    }
    lblQuestion->setText(FCurQuestion.sQuestion);
    Speak(FCurQuestion.sQuestion, false);
    for (int i = 0; i < 4; ++i)
        lblQuest[i]->setText(QStringLiteral("%1: ").arg(i + 1) + options[i]);
    QString all = QStringLiteral("Варианты ответов. ");
    for (QLabel *l : lblQuest)
        all += l->text() + QStringLiteral(". ");
    Speak(all, false);
}

bool TfrMain::RecordAnswer(const QString &text)
{
    int qvar = 0;
    const QString vars[4] = {FCurQuestion.sVar1, FCurQuestion.sVar2, FCurQuestion.sVar3, FCurQuestion.sVar4};
    for (int i = 0; i < 4; ++i) {
        // qvar is the option's place in the stored order (1..4), or 0 when the text matches none;
        // with duplicate options the last match wins. Text equal to sVar2 gives qvar 2 and right
        // false.
        if (text == vars[i])
            qvar = i + 1;
    }
    const bool right = text == FCurQuestion.sVar4;
    auto &dm = *DataModule1;
    const bool stored = RunWrite([&] {
        dm.QueryQuery.Close();
        dm.QueryQuery.SetSQL({QStringLiteral("INSERT INTO Nvx_Games"), QStringLiteral(" (QuestID, QVar, QTur, NvxUserID)"),
                              QStringLiteral("VALUES (:QuestID, :QVar, :QTur, :NvxUserID)")});
        dm.QueryQuery.BindInteger(QStringLiteral("QuestID"), FCurQuestion.iID);
        dm.QueryQuery.BindInteger(QStringLiteral("QVar"), qvar);
        dm.QueryQuery.BindInteger(QStringLiteral("QTur"), FTur);
        dm.QueryQuery.BindLargeInt(QStringLiteral("NvxUserID"), SessionUserID);
        dm.QueryQuery.Execute();
    });
    // The result is returned even when the answer could not be stored; errors from reopening
    // LoginQuery are swallowed.
    if (!stored) {
        // Reported already; the game goes on with a fresh player row when it can be read.
        try {
            dm.LoginQuery.Close();
            dm.LoginQuery.Open();
        } catch (...) {
        }
    }
    return right;
}

void TfrMain::ShowRightAnswer()
{
    QLabel *rightLabel = nullptr;
    int position = 0;
    // Both searches compare label text without its prefix. When the chosen option is the right
    // one, look 3 is painted last and wins.
    for (int i = 0; i < 4 && !rightLabel; ++i) {
        if (withoutNumber(lblQuest[i]->text()) == FCurQuestion.sVar4) {
            rightLabel = lblQuest[i];
            position = i + 1;
        }
    }
    QLabel *chosen = nullptr;
    for (int i = 0; i < 4 && !chosen; ++i) {
        if (withoutNumber(lblQuest[i]->text()) == FLastAnswer)
            chosen = lblQuest[i];
    }
    if (chosen)
        PaintAnswer(2, chosen);
    if (rightLabel)
        PaintAnswer(3, rightLabel);
    // The right answer is spoken only after a wrong choice.
    if (!FLastAnswerRight && rightLabel)
        Speak(QStringLiteral("Правильный ответ №%1. ").arg(position) + FCurQuestion.sVar4 + QStringLiteral(". "), false);
    // The marks stay for one pause second, and then both labels go back to look 1.
    Pause(1);
    if (rightLabel)
        PaintAnswer(1, rightLabel);
    if (chosen)
        PaintAnswer(1, chosen);
}

void TfrMain::PaintAnswer(int look, QLabel *label)
{
    // A label without a parent has no sibling images to switch and is left as it is.
    if (!label || !label->parentWidget())
        return;
    // Index 0 is unused; looks 1..3 map to white, blue and purple.
    static const QColor colors[4] = {QColor(), QColor(255, 255, 255), QColor(0, 0, 255), QColor(91, 6, 128)};
    for (QObject *o : label->parentWidget()->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (!w)
            continue;
        const int tag = w->property("tag").toInt();
        // Every sibling tagged 1..3 is hidden, and only the one whose tag equals look is shown,
        // which also sets the text colour. A look outside 1..3 hides them all and keeps the
        // colour.
        if (tag >= 1 && tag <= 3) {
            w->hide();
            if (tag == look) {
                w->show();
                QPalette p = label->palette();
                p.setColor(QPalette::WindowText, colors[look]);
                label->setPalette(p);
            }
        }
    }
    // The label is raised above the sibling images so its text stays visible.
    label->raise();
}
