#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class TUpdateForm;

// Plays the user in front of the updater's modal windows: polls the active modal
// window, records every message box and answers it with OK, and hands the progress
// dialog to a callback. Runs from the nested loops of the windows themselves.
class ModalDriver : public QObject
{
    Q_OBJECT

public:
    struct Message
    {
        QString text;
        QString title;
        QMessageBox::Icon icon;
    };

    ModalDriver();

    // Called on every poll while the progress dialog is the active modal window.
    std::function<void(TUpdateForm *)> OnProgress;

    QList<Message> Messages;
    int ProgressDialogsSeen = 0;
    QString ProgressTitle;
    // The dialog's controls at the moment it closed.
    QString FinalLabel;
    QString FinalStatus;
    int FinalBar = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Poll();
    void Watch(TUpdateForm *form);
    QTimer FTimer;
    QPointer<TUpdateForm> FCurrent;
};
