#pragma once
#include <QApplication>

// The client's application object: an error that reaches the message loop uncaught is shown
// in a plain message box (a silent abort is dropped) instead of ending the program.
class TApplication : public QApplication {
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
