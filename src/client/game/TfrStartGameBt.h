#pragma once
#include <QDialog>

class QPushButton;

// The one-button window that starts a game or a round; modal result 1 goes on, 2 leaves.
class TfrStartGameBt : public QDialog {
    Q_OBJECT
public:
    explicit TfrStartGameBt(QWidget *owner = nullptr);

    QPushButton *Button1 = nullptr;

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Button1Enter();
    // True when the key was Esc (it is then answered here).
    bool FormKeyPress(QKeyEvent *event);
    bool m_announced = false;
};
