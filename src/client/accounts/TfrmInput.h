#pragma once
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class TLabeledEdit;

// The login window: automatic sign-in, sign-in by address and password, and the doors to
// registration and password recovery.
class TfrmInput : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInput(QWidget *parent = nullptr);

    QLabel *Label1;
    TLabeledEdit *ledLogin;
    TLabeledEdit *ledPass;
    QCheckBox *chLoginSave;
    QPushButton *btRestPass;
    QPushButton *btOK;
    QPushButton *btRegistr;
    QPushButton *btCancel;

    // Tries the automatic sign-in; true when the window must be shown.
    bool ShowLogin();
    // 0: no such account; 1: signed in, session opened; 2: signed in less than 15 s ago.
    int fLoginQuery(const QString &login, const QString &pass);

    static QString md5(const QString &text);
    static bool ValidEmail(const QString &email);
    // Makes US English the active keyboard layout where the platform allows it.
    static void SelectEnglishLayout();

    // Event handlers; they may throw (the buttons run them guarded).
    void btOKClick();
    void btRegistrClick();
    void btRestPassClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void ledEnter(TLabeledEdit *led);
    void ledKeyPress(QChar key);
    void btEnter(QPushButton *button);
    void message(const QString &text, const QString &caption);
};
