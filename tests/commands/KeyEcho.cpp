// Another X program for the hot-key tests: a window with one line edit that reports on
// standard output what reaches it ("text:<edit text>"). With "--grab" it first takes the
// digit 3 as a hot key of its own ("grab:1" or "grab:0", then "hotkey:<id>" per press).
#include "game/HotKeySource.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

static void Report(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("KeyEcho-%1").arg(QCoreApplication::applicationPid()));
    auto *edit = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(edit);
    QObject::connect(edit, &QLineEdit::textChanged, [](const QString &t) { Report("text:" + t); });

    std::unique_ptr<HotKeySource> grab;
    if (app.arguments().contains(QStringLiteral("--grab"))) {
        grab = CreateX11HotKeySource();
        const bool ok = grab && grab->RegisterHotKey(7, Qt::NoModifier, Qt::Key_3);
        Report(ok ? "grab:1" : "grab:0");
        if (grab)
            QObject::connect(grab.get(), &HotKeySource::WMHotKey, [](int id) { Report(QString("hotkey:%1").arg(id)); });
    }
    window.resize(300, 60);
    window.show();
    edit->setFocus();
    Report(QStringLiteral("ready"));
    return app.exec();
}
