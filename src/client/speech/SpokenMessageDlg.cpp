#include "SpokenMessageDlg.h"
#include "Speech.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {
QMessageBox *CurrentSpokenDialog = nullptr;
}

// Stand-in: a plain modal dialog with the same texts, buttons, results and one-at-a-time rule.
int SpokenMessageDlg(QWidget *owner, const QString &text, const QString &caption, int buttons)
{
    if (CurrentSpokenDialog)
        return mrNone;
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::NoButton, owner);
    CurrentSpokenDialog = &box;
    struct Def { int bit; const char *caption; int result; };
    static const Def defs[] = {{mbYes, "Да", mrYes}, {mbNo, "Нет", mrNo}, {mbOK, "ОК", mrOk},
        {mbCancel, "Отмена", mrCancel}, {mbAbort, "Прервать", mrAbort}, {mbRetry, "Повторить", mrRetry},
        {mbIgnore, "Игнорировать", mrIgnore}, {mbClose, "Закрыть", mrClose}};
    QHash<QAbstractButton *, int> results;
    for (const Def &d : defs) {
        if (buttons & d.bit)
            results.insert(box.addButton(QString::fromUtf8(d.caption), QMessageBox::AcceptRole), d.result);
    }
    Speak(text, true);
    box.exec();
    CurrentSpokenDialog = nullptr;
    StopSpeaking();
    auto *clicked = box.clickedButton();
    return results.value(clicked, mrCancel);
}
