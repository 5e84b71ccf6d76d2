#include "StartupParts.h"

#include "Session.h"

#include <QLabel>
#include <QMessageBox>
#include <QObject>
#include <QVBoxLayout>
#include <QWidget>

// Placeholders until the speech owner, the login window and the main window exist.

QObject *CreateSpeechOwner()
{
    return new QObject();
}

bool SignIn()
{
    // Placeholder login window: nobody can sign in yet.
    QMessageBox box(QMessageBox::Information, ApplicationTitle,
                    QStringLiteral("Вход в игру ещё не готов."), QMessageBox::Cancel);
    box.exec();
    return false;
}

QWidget *CreateMainWindow()
{
    auto *w = new QWidget();
    w->setWindowTitle(ApplicationTitle);
    (new QVBoxLayout(w))->addWidget(new QLabel(QStringLiteral("Игра"), w));
    return w;
}
