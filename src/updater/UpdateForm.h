#pragma once

#include "Update.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// The modal progress dialog of one download; its ShowModal runs the download worker.
class TUpdateForm : public QDialog
{
    Q_OBJECT

public:
    explicit TUpdateForm(QWidget *AOwner = nullptr);
    ~TUpdateForm() override;

    // Shows the dialog until the transfer ends or is stopped; FResult holds the outcome.
    int ShowModal();

    // The bar's position for a byte count against the announced length, kept within 0..100.
    static int ProgressPosition(qint64 readed, qint32 fileSize);

    QLabel *StatusText;
    QProgressBar *ProgressBar;
    QPushButton *AbortButton;
    QLabel *CopyProgressLabel;

    QString FURL;
    QString FFileName;
    qint32 FFileSize = 0;
    TCopyResult FResult = crWasError;
    QString FProxy;
    TConnectType FConnectType = ctDefault;

protected:
    void showEvent(QShowEvent *event) override;

private:
    friend class THttpReaderThread;
    // Called on this dialog's thread once the worker has ended.
    void WorkerEnded();
    bool FWorkerEnded = false;
};
