#include "accounts/TLabeledEdit.h"

#include "accounts/AccountText.h"

#include <QEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

TLabeledEdit::TLabeledEdit(const QString &label, QWidget *parent)
    : QWidget(parent), m_label(new QLabel(label, this)), m_edit(new QLineEdit(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_label);
    layout->addWidget(m_edit);
    m_label->setBuddy(m_edit);
    setFocusProxy(m_edit);
    m_edit->installEventFilter(this);
    WhenFocused(m_edit, [this] { emit entered(); });
}

void TLabeledEdit::setMasked(bool masked)
{
    m_edit->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    // Masked with "*", not with the style's own mask character (a dot in most styles).
    m_edit->setStyleSheet(masked ? QStringLiteral("QLineEdit { lineedit-password-character: 42; }") : QString());
}

bool TLabeledEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const QString text = key->text();
            // Tab and Escape move the focus or close the window, Delete removes text (under X11
            // it still carries the DEL character): nothing is typed.
            if (!text.isEmpty() && key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab
                && key->key() != Qt::Key_Escape && key->key() != Qt::Key_Delete)
                emit keyTyped(text.at(0));
        }
    }
    return QWidget::eventFilter(watched, event);
}
