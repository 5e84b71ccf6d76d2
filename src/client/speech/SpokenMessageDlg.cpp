#include "speech/SpokenMessageDlg.h"
#include "speech/FocusPhrases.h"
#include "speech/Speech.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

struct ButtonDef
{
    int bit;
    const char16_t *caption;
    int result; // 0: does not close
};

// Row order of the buttons.
const ButtonDef kButtons[] = {
    {mbYes, u"Да", mrYes},           {mbNo, u"Нет", mrNo},
    {mbOK, u"ОК", mrOk},             {mbCancel, u"Отмена", mrCancel},
    {mbAbort, u"Прервать", mrAbort}, {mbRetry, u"Повторить", mrRetry},
    {mbIgnore, u"Игнорировать", mrIgnore}, {mbHelp, u"Помощь", 0},
    {mbClose, u"Закрыть", mrClose},
};

class SpokenDialog : public QDialog
{
public:
    SpokenDialog(QWidget *owner, const QString &text, int buttons) : QDialog(owner)
    {
        setWindowModality(Qt::ApplicationModal);
        auto *icon = new QLabel(this);
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(size, size));
        auto *message = new QLabel(text, this);
        message->setWordWrap(true);
        message->setTextInteractionFlags(Qt::NoTextInteraction);
        auto *top = new QHBoxLayout;
        top->addWidget(icon, 0, Qt::AlignTop);
        top->addWidget(message, 1);
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        for (const ButtonDef &d : kButtons) {
            if (!(buttons & d.bit))
                continue;
            auto *b = new QPushButton(QString::fromUtf16(d.caption), this);
            b->setAutoDefault(true);
            b->installEventFilter(this);
            row->addWidget(b);
            if (d.result != 0) {
                const int result = d.result;
                connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
            }
            m_byBit.append({d.bit, b});
        }
        row->addStretch(1);
        auto *main = new QVBoxLayout(this);
        main->addLayout(top);
        main->addLayout(row);

        m_default = find(mbOK) ? find(mbOK) : find(mbYes) ? find(mbYes) : find(mbRetry);
        m_escape = find(mbCancel) ? find(mbCancel) : find(mbNo) ? find(mbNo) : find(mbOK);
        if (m_default) {
            m_default->setDefault(true);
            m_default->setFocus();
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A window getting active again gives its focused button a second FocusIn; only a
        // move of the focus between buttons is announced.
        if (event->type() == QEvent::FocusIn && !m_closing) {
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason || watched != m_lastFocus) {
                m_lastFocus = watched;
                AnnounceButton(watched);
            }
        }
        return QDialog::eventFilter(watched, event);
    }

    void done(int r) override
    {
        // Hiding may hand the focus to another button; that is no move worth announcing.
        m_closing = true;
        QDialog::done(r);
    }

    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
            if (m_escape)
                m_escape->click();
            return;
        }
        QDialog::keyPressEvent(e);
    }

    void closeEvent(QCloseEvent *e) override
    {
        // The close box answers like Cancel whatever buttons were asked for.
        e->accept();
        done(mrCancel);
    }

private:
    QPushButton *find(int bit) const
    {
        for (const auto &p : m_byBit) {
            if (p.first == bit)
                return p.second;
        }
        return nullptr;
    }

    QList<QPair<int, QPushButton *>> m_byBit;
    QPushButton *m_default = nullptr;
    QObject *m_lastFocus = nullptr;
    bool m_closing = false;
    QPushButton *m_escape = nullptr;
};

QPointer<QDialog> CurrentSpokenDialog;

} // namespace

QWidget *CurrentSpokenDialogWidget()
{
    return CurrentSpokenDialog.data();
}

void AnnounceButton(QObject *Sender)
{
    auto *button = qobject_cast<QAbstractButton *>(Sender);
    if (!button)
        return;
    Speak(FocusPhrases::Button + button->text(), false);
}

int SpokenMessageDlg(QWidget *owner, const QString &text, const QString &caption, int buttons)
{
    // Re-entry from timers or the server's error event while one is open is answered here.
    if (CurrentSpokenDialog)
        return mrNone;

    // A window of ours that is active takes the dialog; at start-up the given owner keeps it.
    QWidget *active = QApplication::activeWindow();
    auto *dlg = new SpokenDialog(active ? active : owner, text, buttons & 0xFFFF);
    CurrentSpokenDialog = dlg;

    // Clean-up runs however the dialog ends, also when something throws.
    struct Cleanup
    {
        QDialog *dlg;
        ~Cleanup()
        {
            CurrentSpokenDialog = nullptr;
            delete dlg;
            StopSpeaking();
        }
    } cleanup{dlg};

    dlg->setWindowTitle(caption);
    Speak(text, true);
    return dlg->exec();
}
