/*
 * A 5 ms timer polls the active modal widget while an application-wide event filter watches for
 * any TUpdateForm being shown, and both paths meet in Watch. Watch counts each new progress form
 * once, keeps its title, and copies its label, status and bar value when the dialog finishes. Each
 * visible message box that Poll finds is recorded and then dismissed by clicking its OK button. A
 * progress form that Poll finds is also passed to OnProgress.
 */
#include "ModalDriver.h"

#include "UpdateForm.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

ModalDriver::ModalDriver()
{
    FTimer.setInterval(5);
    connect(&FTimer, &QTimer::timeout, this, &ModalDriver::Poll);
    FTimer.start();
    // A fast download can open and close its dialog between two polls: catch the showing itself.
    qApp->installEventFilter(this);
}

bool ModalDriver::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        if (auto *form = qobject_cast<TUpdateForm *>(watched))
            Watch(form);
    }
    return QObject::eventFilter(watched, event);
}

void ModalDriver::Watch(TUpdateForm *form)
{
    // Both the Show filter and every poll reach Watch for the same form, so this guard keeps
    // ProgressDialogsSeen at one per dialog and stops the finished handler being connected twice.
    if (form == FCurrent)
        return;
    FCurrent = form;
    ++ProgressDialogsSeen;
    ProgressTitle = form->windowTitle();
    connect(form, &QDialog::finished, this, [this, form] {
        FinalLabel = form->CopyProgressLabel->text();
        FinalStatus = form->StatusText->text();
        FinalBar = form->ProgressBar->value();
    });
}

void ModalDriver::Poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        // A box that is active but not yet visible is left for a later poll, so its text and title
        // are read only once it is shown.
        if (!box->isVisible())
            return;
        Messages.append({box->text(), box->windowTitle(), box->icon()});
        box->button(QMessageBox::Ok)->click();
        return;
    }
    auto *form = qobject_cast<TUpdateForm *>(modal);
    if (!form)
        return;
    Watch(form);
    if (OnProgress)
        OnProgress(form);
}
