#include "startup/Session.h"
#include "startup/StartupParts.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

// Placeholder until the main game window exists.
QWidget *CreateMainWindow()
{
    auto *w = new QWidget();
    w->setWindowTitle(ApplicationTitle);
    (new QVBoxLayout(w))->addWidget(new QLabel(QStringLiteral("Игра"), w));
    return w;
}
