#pragma once

#include <QMainWindow>
#include <QString>

class QTimer;

// The updater's main window: never shown; its one-shot timer runs the whole update.
class TFormUpdater : public QMainWindow
{
    Q_OBJECT

public:
    // Works in the folder of the running program.
    explicit TFormUpdater(QWidget *parent = nullptr);
    // Works in programFolder: its Updater.ini and its "Update" subfolder.
    explicit TFormUpdater(const QString &programFolder, QWidget *parent = nullptr);

    QString DownloadFolder() const;
    QString SetupFile() const;

    QTimer *Timer1;

signals:
    // The flow has ended; the program should end now.
    void TerminationRequested();

private slots:
    void Timer1Timer();

private:
    QString FProgramFolder;
};
