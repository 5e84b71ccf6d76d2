/*
 * Shows a modal frameless start window with one large button. Clicking or activating the button
 * closes it with 1, while Esc answered with Yes, or the system close command, closes it with 2.
 * The window sees the button's key presses and focus changes through an event filter, so Esc works
 * the same whichever has focus, and focus reaching the button is announced by speech. Every close
 * goes through done, which stops speech first.
 */
#include "game/TfrStartGameBt.h"

#include "speech/FocusPhrases.h"
#include "speech/Speech.h"
#include "speech/SpokenMessageDlg.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

namespace {
// A push button whose caption wraps onto more lines when it is wider than the button.
class TWrapButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // Draws the button face with its caption removed, then draws the caption itself word-wrapped
    // and centred in the contents area.
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter p(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        p.drawControl(QStyle::CE_PushButton, option);
        const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text());
    }
};
}

TfrStartGameBt::TfrStartGameBt(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frStartGameBt"));
    setModal(true);
    setFixedSize(248, 107);
    Button1 = new TWrapButton(QStringLiteral("Начать игру"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(29);
    f.setBold(true);
    Button1->setFont(f);
    Button1->setDefault(true);
    Button1->setAutoDefault(true);
    Button1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Button1);
    // Key presses reach the window before the button.
    Button1->installEventFilter(this);
    connect(Button1, &QPushButton::clicked, this, [this] { done(1); });
    Button1->setFocus();
}

void TfrStartGameBt::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QWidget *owner = parentWidget()) {
        const QRect r = owner->window()->frameGeometry();
        // Centres the window on its owner's top-level frame each time it is shown.
        move(r.center() - rect().center());
    }
}

bool TfrStartGameBt::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Button1) {
        if (event->type() == QEvent::FocusIn) {
            // Only the focus arriving is announced, not the window getting active again
            // after a question asked over it.
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            // The first focus-in is always announced; later ones only when the reason is something
            // other than the window becoming active again.
            if (!m_announced || reason != Qt::ActiveWindowFocusReason) {
                m_announced = true;
                Button1Enter();
            }
        } else if (event->type() == QEvent::KeyPress) {
            // Returning true keeps Esc from reaching the button and QDialog, whose own Esc
            // handling would reject the dialog.
            if (FormKeyPress(static_cast<QKeyEvent *>(event)))
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrStartGameBt::keyPressEvent(QKeyEvent *event)
{
    if (FormKeyPress(event))
        return;
    QDialog::keyPressEvent(event);
}

void TfrStartGameBt::Button1Enter()
{
    Speak(FocusPhrases::Button + Button1->text(), true);
}

bool TfrStartGameBt::FormKeyPress(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape)
        return false;
    const int answer = SpokenMessageDlg(this, QStringLiteral("Закрыть прогграмму?"),
                                        QStringLiteral("Вопрос."), mbYes | mbNo);
    if (answer == mrYes)
        done(2);
    // Esc is consumed whatever the answer, so No leaves the window open.
    return true;
}

void TfrStartGameBt::closeEvent(QCloseEvent *event)
{
    // The system's close command leaves the program, like Esc answered with Yes.
    event->ignore();
    if (isVisible())
        done(2);
}

void TfrStartGameBt::done(int result)
{
    // Cuts off any announcement before the window closes, whatever the result.
    StopSpeaking();
    QDialog::done(result);
}
