/*
 * The modal progress dialog of one download. ShowModal creates the worker thread, which starts in
 * its constructor, runs exec, and then destroys the worker, which stops and joins it. The worker
 * closes the dialog through WorkerEnded, and the cancel button rejects it.
 */
#include "UpdateForm.h"

#include "HttpReaderThread.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <memory>

TUpdateForm::TUpdateForm(QWidget *AOwner) : QDialog(AOwner)
{
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(446, 104);

    StatusText = new QLabel(this);
    StatusText->setGeometry(7, 8, 433, 24);
    StatusText->setAlignment(Qt::AlignCenter);
    StatusText->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setGeometry(7, 40, 433, 26);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);

    AbortButton = new QPushButton(QStringLiteral("Отмена"), this);
    AbortButton->setGeometry(337, 72, 103, 29);
    AbortButton->setAutoDefault(false);
    // Rejecting ends exec; ShowModal then destroys the worker, which interrupts the transfer.
    connect(AbortButton, &QPushButton::clicked, this, &QDialog::reject);

    CopyProgressLabel = new QLabel(this);
    CopyProgressLabel->move(8, 76);
    CopyProgressLabel->adjustSize();
}

TUpdateForm::~TUpdateForm() = default;

int TUpdateForm::ProgressPosition(qint64 readed, qint32 fileSize)
{
    // No announced length keeps the bar at 0.
    if (fileSize == 0)
        return 0;
    // 64-bit arithmetic: a 32-bit product would overflow above 21 474 836 bytes.
    const qint64 position = readed * 100 / fileSize;
    // E.g. 5 000 000 bytes read of 20 000 000 gives 25; reading past the announced length is
    // clamped to 100.
    return int(qBound(qint64(0), position, qint64(100)));
}

int TUpdateForm::ShowModal()
{
    setWindowTitle(QStringLiteral("Загрузка обновления..."));
    // Reset, so a repeated ShowModal does not reuse an earlier outcome.
    FResult = crWasError;
    FWorkerEnded = false;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // The worker may finish before exec shows the dialog, hence the FWorkerEnded handshake with
    // showEvent.
    auto worker = std::make_unique<THttpReaderThread>(this);
    const int modalResult = exec();
    worker.reset(); // stops the worker and waits for it
    return modalResult;
}

void TUpdateForm::WorkerEnded()
{
    FWorkerEnded = true;
    // done on a hidden dialog would be lost; the flag lets showEvent close it later.
    if (isVisible())
        done(QDialog::Accepted);
}

void TUpdateForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A worker that ended before the dialog appeared still closes it.
    if (FWorkerEnded)
        QMetaObject::invokeMethod(this, [this] { if (isVisible()) done(QDialog::Accepted); },
                                  Qt::QueuedConnection);
}
