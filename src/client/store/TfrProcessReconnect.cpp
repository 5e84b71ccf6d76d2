/*
 * Builds the reconnect dialog: an indeterminate progress bar and one button that ends the program,
 * centred on the primary screen. The window-system close and the Escape key are both ignored. The
 * dialog goes away only when the data module closes it after reconnecting, or when the button ends
 * the program.
 */
#include "TfrProcessReconnect.h"

#include "startup/Session.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

TfrProcessReconnect::TfrProcessReconnect(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frProcessReconnect"));
    setWindowTitle(QStringLiteral("Прогресс подключения к серверу"));
    setFixedSize(341, 68);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // A range of 0..0 makes the bar run as a busy indicator with no value.
    ProgressBar1->setRange(0, 0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setGeometry(0, 0, 341, 25);

    btnCloseApp = new QPushButton(QStringLiteral("Закрыть программу"), this);
    btnCloseApp->setObjectName(QStringLiteral("btnCloseApp"));
    btnCloseApp->setGeometry(109, 31, 128, 29);
    connect(btnCloseApp, &QPushButton::clicked, this, &TfrProcessReconnect::btnCloseAppClick);

    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrProcessReconnect::btnCloseAppClick()
{
    // Ends the process at once, even from inside a modal loop, unless a handler is installed.
    EndProgramNow();
}

void TfrProcessReconnect::closeEvent(QCloseEvent *event)
{
    // No close box: only the connection coming back or the button ends this window.
    if (event->spontaneous())
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TfrProcessReconnect::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}
