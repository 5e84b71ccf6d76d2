#pragma once
#include <QDialog>

class QCheckBox;
class QPushButton;

// Becomes true at the end of the first load of a settings window in this run; never reset.
// Until then a change of the box made by the load is not announced.
extern bool SettingsLoadedOnce;

// The program settings window: automatic sign-in on or off.
class TfrSettings : public QDialog {
    Q_OBJECT
public:
    explicit TfrSettings(QWidget *parent = nullptr);

    QPushButton *btOK;
    QPushButton *btCancel;
    QCheckBox *chAutoLogin;

    void btOKClick();
    void btCancelClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void load();
    void chAutoLoginClick();
    void chAutoLoginEnter();
    void btEnter(QPushButton *button);
};
