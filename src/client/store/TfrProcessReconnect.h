#pragma once
#include <QDialog>

class QProgressBar;
class QPushButton;

// Shown while the connection is down; the player can only wait or end the program.
class TfrProcessReconnect : public QDialog {
    Q_OBJECT
public:
    explicit TfrProcessReconnect(QWidget *parent = nullptr);

    QProgressBar *ProgressBar1;
    QPushButton *btnCloseApp;

    void btnCloseAppClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
