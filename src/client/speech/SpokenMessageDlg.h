#pragma once
#include <QString>

class QObject;
class QWidget;

// Button bits of a spoken message dialog.
enum SpokenButton : int {
    mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8, mbAbort = 16, mbRetry = 32,
    mbIgnore = 64, mbHelp = 1024, mbClose = 2048
};
// Results.
enum SpokenResult : int {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
    mrYes = 6, mrNo = 7, mrClose = 8
};

// The modal message box of the whole client: reads the text aloud, announces buttons,
// one at a time (returns 0 while another is open). The close box gives mrCancel.
int SpokenMessageDlg(QWidget *owner, const QString &text, const QString &caption, int buttons);

// Focus handler of a button: queues "Кнопка " + its caption behind what is being said.
void AnnounceButton(QObject *Sender);

// The spoken dialog that is open, or null.
QWidget *CurrentSpokenDialogWidget();
