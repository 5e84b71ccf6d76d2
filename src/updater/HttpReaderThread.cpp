/*
 * Downloads the dialog's URL into the dialog's file on a worker thread and reports status and
 * progress on the dialog as it goes. The constructor opens the session and starts the thread, and
 * run calls Execute and then posts WorkerEnded to the dialog. Every change to a widget goes
 * through Synchronize, so the worker waits while the dialog's thread does the work. The destructor
 * stops the thread by requesting an interruption and closing the shared session, and it keeps
 * serving events until the worker ends.
 */
#include "HttpReaderThread.h"

#include "HttpSession.h"
#include "UpdateForm.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>

namespace {
constexpr qint64 BlockSize = 4096;
constexpr qint64 ProgressIntervalMs = 500;
} // namespace

THttpReaderThread::THttpReaderThread(TUpdateForm *UpdateForm) : FUpdateForm(UpdateForm)
{
    FReaded = 0;
    FSessionOwner = std::make_unique<THttpSession>(
        QByteArrayLiteral("Test update system"), FUpdateForm->FConnectType,
        FUpdateForm->FConnectType == ctProxy ? FUpdateForm->FProxy.toUtf8() : QByteArray());
    // A session that is not valid is never published, so Execute finds no session and ends without
    // opening the URL.
    if (FSessionOwner->IsValid())
        hSession.store(FSessionOwner.get());
    SetStatus(rsConnect);
    start();
}

THttpReaderThread::~THttpReaderThread()
{
    requestInterruption();
    // exchange hands the session to exactly one caller and leaves null behind, so it is closed
    // once and a later load in Execute finds nothing.
    if (THttpSession *session = hSession.exchange(nullptr))
        session->Close();
    // The worker may be waiting for one of its own requests to the dialog: keep serving them.
    while (!wait(QDeadlineTimer(10)))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    FSessionOwner.reset();
}

void THttpReaderThread::run()
{
    Execute();
    WorkerFinished();
}

void THttpReaderThread::WorkerFinished()
{
    TUpdateForm *form = FUpdateForm;
    // Queued, so WorkerEnded runs on the dialog's thread after the worker has left Execute.
    QMetaObject::invokeMethod(form, [form] { form->WorkerEnded(); }, Qt::QueuedConnection);
}

void THttpReaderThread::Execute()
{
    std::unique_ptr<THttpUrl> hUrl;
    if (THttpSession *session = hSession.load())
        hUrl = session->OpenUrl(FUpdateForm->FURL);
    if (isInterruptionRequested())
        return;
    SetStatus(rsRequest);

    QByteArray lengthText;
    if (!hUrl || !hUrl->QueryContentLength(lengthText))
        return;
    bool isNumber = false;
    const int length = lengthText.trimmed().toInt(&isNumber, 10);
    // Text that is not a number, such as "12abc", gives -1; a declared "0" gives 0, which stops
    // the download in UpdateProgress.
    FUpdateForm->FFileSize = isNumber ? length : -1;

    // Unbuffered, so every block goes to the file as it was read.
    QFile file(FUpdateForm->FFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return;

    SetStatus(rsRead);
    bool lengthUsable = true;
    Synchronize([&] { lengthUsable = UpdateProgress(); });
    if (!lengthUsable)
        return; // a declared length of 0 ends the download with the file left empty
    QElapsedTimer sinceUpdate;
    sinceUpdate.start();

    char block[BlockSize];
    while (!isInterruptionRequested()) {
        const qint64 count = hUrl->Read(block, BlockSize);
        if (count <= 0)
            break;
        file.write(block, count);
        FReaded += count;
        // Progress is redrawn only when more than 500 ms have passed since the last redraw, so
        // slow networks still update and fast ones don't flood the dialog.
        if (sinceUpdate.elapsed() > ProgressIntervalMs) {
            Synchronize([this] { UpdateProgress(); });
            sinceUpdate.restart();
        }
    }
    Synchronize([this] { UpdateProgress(); });
    file.close();

    FUpdateForm->FResult = isInterruptionRequested() ? crCancel : crSuccess;
    SetStatus(rsClose);
}

void THttpReaderThread::SetStatus(TReadStatus stage)
{
    FStatus = stage;
    Synchronize([this] { UpdateStatusText(); });
}

void THttpReaderThread::UpdateStatusText()
{
    FUpdateForm->StatusText->setText(ReadStatusText(FStatus));
}

bool THttpReaderThread::UpdateProgress()
{
    const qint32 fileSize = FUpdateForm->FFileSize;
    // A size of -1 (unknown) still updates the bar and label; only 0 reports that nothing can be
    // shown.
    if (fileSize == 0)
        return false;
    QProgressBar *bar = FUpdateForm->ProgressBar;
    bar->setValue(TUpdateForm::ProgressPosition(FReaded, fileSize));
    FUpdateForm->CopyProgressLabel->setText(QStringLiteral("Загружено %1/%2 (%3%)")
                                                .arg(FReaded)
                                                .arg(fileSize)
                                                .arg(bar->value()));
    FUpdateForm->CopyProgressLabel->adjustSize();
    return true;
}

void THttpReaderThread::Synchronize(const std::function<void()> &call)
{
    if (QThread::currentThread() == FUpdateForm->thread())
        call();
    else
        QMetaObject::invokeMethod(FUpdateForm, call, Qt::BlockingQueuedConnection);
}
