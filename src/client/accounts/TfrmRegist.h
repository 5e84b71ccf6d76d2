/*
 * Declares the registration dialog: a heading label, four labelled edits for name, surname, login
 * and password, OK and Cancel buttons with click handlers, and hooks for showing, key presses and
 * entering an edit or a button.
 */
#pragma once
#include <QDialog>

class QLabel;
class QPushButton;
class TLabeledEdit;

// The registration window: creates an account, does not sign in.
class TfrmRegist : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRegist(QWidget *parent = nullptr);

    QLabel *Label1;
    TLabeledEdit *ledName;
    TLabeledEdit *ledSurname;
    TLabeledEdit *ledLogin;
    TLabeledEdit *ledPass;
    QPushButton *btOK;
    QPushButton *btCancel;

    void btOKClick();
    void btCancelClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void ledEnter(TLabeledEdit *led);
    void ledKeyPress(QChar key);
    void btEnter(QPushButton *button);
};
