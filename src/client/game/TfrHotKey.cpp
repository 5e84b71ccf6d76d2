#include "game/TfrHotKey.h"

#include "speech/FocusPhrases.h"
#include "speech/Speech.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFont>
#include <QPlainTextEdit>
#include <QPushButton>

QStringList HotKeyHelpLines()
{
    return {
        QStringLiteral("Клавиши с цифрами  1, 2, 3, 4  - Осуществляют выбор "),
        QStringLiteral("соответствующего варианта ответа."),
        QStringLiteral("Ctrl+Alt+S - Включить / Отключить речь."),
        QStringLiteral("Ctrl+T - Прочитать сколько осталось времени до конца тура."),
        QStringLiteral("Ctrl+Q - Прочитать вопрос."),
        QStringLiteral("Ctrl+A - Прочитать все варианты ответов."),
        QStringLiteral("Ctrl+F1 - Прочитать ответ №1."),
        QStringLiteral("Ctrl+F2 - Прочитать ответ №2."),
        QStringLiteral("Ctrl+F3 - Прочитать ответ №3."),
        QStringLiteral("Ctrl+F4 - Прочитать ответ №4."),
        QStringLiteral("Ctrl+пробел  - Прервать чтение текущей фразы."),
    };
}

QString HotKeyHelpText()
{
    return HotKeyHelpLines().join(QLatin1Char('\n'));
}

TfrHotKey::TfrHotKey(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frHotKey"));
    setWindowTitle(QStringLiteral("Горячие клавиши!"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(390, 281);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    QFont memoFont(QStringLiteral("Tahoma"));
    memoFont.setPixelSize(13);
    Memo1->setFont(memoFont);
    Memo1->setReadOnly(true);
    // Readable line by line with the arrow keys.
    Memo1->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    Memo1->setPlainText(HotKeyHelpText());
    Memo1->setGeometry(0, 0, 390, 239);

    btOK = new QPushButton(QStringLiteral("ОК"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btOK->setGeometry((390 - 75) / 2, 281 - 25 - 9, 75, 25);
    btOK->installEventFilter(this);
    connect(btOK, &QPushButton::clicked, this, &TfrHotKey::btOKClick);

    // The text has the focus first, so the spoken list is not cut off by the button's name.
    setTabOrder(Memo1, btOK);
    Memo1->setFocus();
}

void TfrHotKey::FormActivate()
{
    StopSpeaking();
    Speak(HotKeyHelpText(), true);
}

void TfrHotKey::btOKEnter()
{
    Speak(FocusPhrases::Button + btOK->text(), true);
}

void TfrHotKey::btOKClick()
{
    StopSpeaking();
    accept();
}

bool TfrHotKey::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(e);
}

// Asks for the keyboard also where no window manager hands it over, so the list is read.
void TfrHotKey::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    activateWindow();
}

bool TfrHotKey::eventFilter(QObject *watched, QEvent *e)
{
    // The window getting active again gives the button that kept the focus a second FocusIn;
    // that is no entry into the button.
    if (watched == btOK && e->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent *>(e)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            btOKEnter();
    }
    return QDialog::eventFilter(watched, e);
}
