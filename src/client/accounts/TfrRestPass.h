#pragma once
#include <QDialog>

class QPushButton;
class TLabeledEdit;

// The password recovery window: a code is mailed to the address, then the code and a new
// password replace the stored digest.
class TfrRestPass : public QDialog {
    Q_OBJECT
public:
    explicit TfrRestPass(QWidget *parent = nullptr);

    TLabeledEdit *ledLogin;
    QPushButton *btGetCodeRest;
    TLabeledEdit *ledCodeRestore;
    TLabeledEdit *ledPass;
    QPushButton *btOK;
    QPushButton *btCancel;

    void btGetCodeRestClick();
    void btOKClick();

    // Ten characters, each uniform over the codes 48 to 124, from the system's secure source.
    static QString NewRecoveryCode();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void ledEnter(TLabeledEdit *led);
    void ledKeyPress(QChar key);
    void btEnter(QPushButton *button);
};
