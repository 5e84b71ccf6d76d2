#pragma once
#include <QDialog>
#include <QString>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;

// The list of keys, one line each; the first two lines are one sentence.
QStringList HotKeyHelpLines();
// The lines joined by line breaks: what the window shows and speaks.
QString HotKeyHelpText();

// "Горячие клавиши!": shows the key list and reads it aloud as it opens.
class TfrHotKey : public QDialog
{
    Q_OBJECT
public:
    explicit TfrHotKey(QWidget *parent = nullptr);

    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *btOK = nullptr;

    void FormActivate();
    void btOKEnter();
    void btOKClick();

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
};
