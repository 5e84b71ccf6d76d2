// The main window's menu: reading commands, the speech switch and rate, and the windows.
#include "game/TfrMain.h"

#include "accounts/TfrSettings.h"
#include "game/TAboutBox.h"
#include "game/TfrHotKey.h"
#include "speech/Speech.h"
#include "speech/TfrSpeechSet.h"
#include "store/DbErrors.h"
#include "ui/TRyMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {
// Creates a named menu item; the default empty key sequence leaves it without a shortcut.
QAction *command(QMenu *menu, const char *name, const QString &caption, const QKeySequence &keys = {})
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    a->setShortcut(keys);
    return a;
}
} // namespace

// Builds the menu bar, connects each item to its handler, hooks hover painting onto the option
// labels and registers the hot keys last. The four option labels must already exist when this
// runs.
void TfrMain::CreateCommands()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

    N1 = MainMenu1->addMenu(QStringLiteral("Речь "));
    N1->menuAction()->setObjectName(QStringLiteral("N1"));
    N2SpeechOnOff = command(N1, "N2SpeechOnOff", QStringLiteral("Включить / Отключить речь"),
                            QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    N2SpeechOnOff->setCheckable(true);
    N2 = command(N1, "N2", QStringLiteral("Настройки речи..."));
    N3 = N1->addSeparator();
    N3->setObjectName(QStringLiteral("N3"));
    N4 = command(N1, "N4", QStringLiteral("Осталось времени"), QKeySequence(Qt::CTRL | Qt::Key_T));
    G1 = command(N1, "G1", QStringLiteral("Прочитать вопрос"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    N5 = command(N1, "N5", QStringLiteral("Все варианты ответов"), QKeySequence(Qt::CTRL | Qt::Key_A));
    N11 = command(N1, "N11", QStringLiteral("Прочитать ответ №1"), QKeySequence(Qt::CTRL | Qt::Key_F1));
    N21 = command(N1, "N21", QStringLiteral("Прочитать ответ №2"), QKeySequence(Qt::CTRL | Qt::Key_F2));
    N31 = command(N1, "N31", QStringLiteral("Прочитать ответ №3"), QKeySequence(Qt::CTRL | Qt::Key_F3));
    N41 = command(N1, "N41", QStringLiteral("Прочитать ответ №4"), QKeySequence(Qt::CTRL | Qt::Key_F4));
    N10 = command(N1, "N10", QStringLiteral("Читать медленнее"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    N12 = command(N1, "N12", QStringLiteral("Читать быстрее"), QKeySequence(Qt::CTRL | Qt::Key_X));

    Y1 = MainMenu1->addAction(QStringLiteral("Настройки"));
    Y1->setObjectName(QStringLiteral("Y1"));

    N6 = MainMenu1->addMenu(QStringLiteral("Справка"));
    N6->menuAction()->setObjectName(QStringLiteral("N6"));
    N7 = command(N6, "N7", QStringLiteral("Горячие клавишы"), QKeySequence(Qt::Key_F1));
    N8 = command(N6, "N8", QStringLiteral("О программе"));

    N9 = MainMenu1->addAction(QStringLiteral("Выход"));
    N9->setObjectName(QStringLiteral("N9"));

    // Each item is paired with its member handler so that one loop can connect them all.
    const std::pair<QAction *, void (TfrMain::*)()> handlers[] = {
        {N2SpeechOnOff, &TfrMain::N2SpeechOnOffClick}, {N2, &TfrMain::N2Click},
        {N4, &TfrMain::N4Click},   {G1, &TfrMain::G1Click},   {N5, &TfrMain::N5Click},
        {N11, &TfrMain::N11Click}, {N21, &TfrMain::N21Click}, {N31, &TfrMain::N31Click},
        {N41, &TfrMain::N41Click}, {N10, &TfrMain::N10Click}, {N12, &TfrMain::N12Click},
        {Y1, &TfrMain::Y1Click},   {N7, &TfrMain::N7Click},   {N8, &TfrMain::N8Click},
        {N9, &TfrMain::N9Click},
    };
    // Each click runs through RunGuarded; the init-capture copies the member pointer, so every
    // lambda keeps its own handler after the loop.
    for (const auto &[action, handler] : handlers)
        connect(action, &QAction::triggered, this, [this, handler = handler] { RunGuarded([&] { (this->*handler)(); }); });

    // The check mark starts from the current speech setting.
    N2SpeechOnOff->setChecked(SpeechEnabled);
    DefaultRyMenu()->Add(MainMenu1);

    // Hovering paints the label highlighted (look 2), and leaving restores the rest look (look 1).
    for (TOptionLabel *l : lblQuest) {
        connect(l, &TOptionLabel::mouseEntered, this, [this, l] { lblQuestMouseEnter(l); });
        connect(l, &TOptionLabel::mouseLeft, this, [this, l] { lblQuestMouseLeave(l); });
    }

    CreateHotKeys();
}

void TfrMain::N2SpeechOnOffClick()
{
    // Turning off speaks the notice while speech is still on. Turning on sets the flag first so
    // that Speak is allowed to talk.
    if (SpeechEnabled) {
        Speak(QStringLiteral("Речь выключена"), true);
        SpeechEnabled = false;
    } else {
        SpeechEnabled = true;
        // Stays off when no voice could say it.
        SpeechEnabled = Speak(QStringLiteral("Речь включена"), true);
    }
    // The check mark follows the final flag, including when switching on failed.
    N2SpeechOnOff->setChecked(SpeechEnabled);
}

void TfrMain::N2Click()
{
    // Any reading is stopped before the modal speech settings open; with no settings window,
    // nothing opens.
    StopSpeaking();
    if (frSpeechSet)
        frSpeechSet->exec();
}

void TfrMain::N4Click()
{
    SpeakTimeLeft();
}

void TfrMain::G1Click()
{
    if (!lblQuestion->text().isEmpty())
        Speak(lblQuestion->text(), true);
}

void TfrMain::N5Click()
{
    // An empty first label means no question is on screen.
    if (lblQuest[0]->text().isEmpty())
        return;
    // Key presses queued so far are dropped before the reading starts.
    FlushKeyboardInput();
    // The spoken text reads like "Варианты ответов. 1: a. 2: b. 3: c. 4: d. ".
    QString text = QStringLiteral("Варианты ответов. ");
    for (QLabel *l : lblQuest)
        text += l->text() + QStringLiteral(". ");
    Speak(text, true);
}

// The label already starts with its number, so "Ответ №" runs on into "2: ...".
void TfrMain::ReadAnswer(int n)
{
    // n must be 1..4. The guard checks only the first label, whichever option is asked for.
    if (!lblQuest[0]->text().isEmpty())
        Speak(QStringLiteral("Ответ №") + lblQuest[n - 1]->text() + QStringLiteral(". "), true);
}

void TfrMain::N11Click() { ReadAnswer(1); }
void TfrMain::N21Click() { ReadAnswer(2); }
void TfrMain::N31Click() { ReadAnswer(3); }
void TfrMain::N41Click() { ReadAnswer(4); }

void TfrMain::N10Click()
{
    // Without a speech settings window the rate stays unchanged, but the word is still spoken.
    if (frSpeechSet)
        frSpeechSet->StepSpeechRate(-1);
    Speak(QStringLiteral("Медленнее."), true);
}

void TfrMain::N12Click()
{
    if (frSpeechSet)
        frSpeechSet->StepSpeechRate(1);
    Speak(QStringLiteral("Быстрее."), true);
}

void TfrMain::Y1Click()
{
    // The dialogs are built on the stack, shown modally and destroyed when exec returns.
    TfrSettings frSettings(this);
    frSettings.exec();
}

void TfrMain::N7Click()
{
    TfrHotKey frHotKey(this);
    frHotKey.exec();
}

void TfrMain::N8Click()
{
    TAboutBox AboutBox(this);
    AboutBox.exec();
}

void TfrMain::N9Click()
{
    // close() goes through closeEvent, so the window's own closing handling decides whether it
    // really closes.
    close();
}

void TfrMain::lblQuestMouseEnter(QLabel *sender)
{
    PaintAnswer(2, sender);
}

void TfrMain::lblQuestMouseLeave(QLabel *sender)
{
    PaintAnswer(1, sender);
}
