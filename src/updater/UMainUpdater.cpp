/*
 * The updater's hidden main window, whose timer runs the update once. It ensures the Update
 * subfolder exists, reads Host and PublicKey from Updater.ini, downloads the setup program through
 * DownloadFile's modal dialog, and accepts it only if its signature verifies. The result is
 * reported in a message box, the verified setup is started detached, and every path ends by
 * emitting TerminationRequested, which main turns into a queued quit.
 */
#include "UMainUpdater.h"

#include "SetupSignature.h"
#include "Update.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTimer>

#include <cerrno>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace {

const QString SetupFileName = QStringLiteral("NoctavelDorvan_setup.exe");
const QString SetupPath = QStringLiteral("/update/NoctavelDorvan_setup.exe");

// Creates one folder; 0 on success, otherwise the system's error number.
int CreateFolder(const QString &path)
{
#ifdef Q_OS_WIN
    // Creates only the last component of the path; the error code is shown to the user as it
    // stands.
    if (CreateDirectoryW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                         nullptr))
        return 0;
    return int(GetLastError());
#else
    // The 0777 mode is narrowed by the process umask.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0)
        return 0;
    return errno;
#endif
}

// A host name or address, optionally with a port: nothing that could alter the URL's path.
bool IsValidHost(const QString &host)
{
    // E.g. "example.org:8080" and "[::1]" match, while "host/path" and "a@b" do not; the port is
    // at most five digits.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(?:[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?|\[[0-9A-Fa-f:.]+\])(?::[0-9]{1,5})?$)"));
    return pattern.match(host).hasMatch();
}

} // namespace

TFormUpdater::TFormUpdater(QWidget *parent)
    : TFormUpdater(QCoreApplication::applicationDirPath(), parent)
{
}

TFormUpdater::TFormUpdater(const QString &programFolder, QWidget *parent)
    : QMainWindow(parent), FProgramFolder(programFolder)
{
    setWindowTitle(QStringLiteral("Обновление программы NoctavelDorvan"));
    setWindowFlags(Qt::Dialog);
    setFixedSize(341, 212);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    // The whole flow runs from the first timeout, one second after construction.
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TFormUpdater::Timer1Timer);
    Timer1->start();
}

QString TFormUpdater::DownloadFolder() const
{
    return FProgramFolder + QStringLiteral("/Update");
}

QString TFormUpdater::SetupFile() const
{
    return DownloadFolder() + QLatin1Char('/') + SetupFileName;
}

void TFormUpdater::Timer1Timer()
{
    // First, so that the nested loops of the dialogs below cannot run this again.
    Timer1->stop();

    const QString folder = DownloadFolder();
    // Only the Update folder itself is created; its parent must already exist.
    if (!QFileInfo(folder).isDir()) {
        const int error = CreateFolder(folder);
        if (error != 0) {
            QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(),
                            QStringLiteral("Создание нового каталога прошло неудачно и вызвало ошибку : ")
                                + QString::number(error),
                            QMessageBox::Ok, this);
            box.exec();
            emit TerminationRequested();
            return;
        }
    }

    QGuiApplication::clipboard()->clear();

    QSettings settings(FProgramFolder + QStringLiteral("/Updater.ini"), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Update"));
    // Missing keys read as empty strings; an empty host fails IsValidHost, so r stays crWasError
    // and nothing is downloaded.
    const QString host = settings.value(QStringLiteral("Host")).toString().trimmed();
    const QString publicKeyText = settings.value(QStringLiteral("PublicKey")).toString();
    settings.endGroup();

    const QString url = QStringLiteral("http://") + host + SetupPath;
    const QString setupFile = SetupFile();
    // Defaults to crWasError, so a rejected host is reported like a failed download.
    TCopyResult r = crWasError;
    if (IsValidHost(host))
        r = DownloadFile(url, setupFile, ctDefault, QString());

    if (r == crSuccess) {
        // Only a file signed by the publisher is ever run.
        const QByteArray publicKey = DecodePublicKey(publicKeyText);
        bool genuine = false;
        if (!publicKey.isEmpty()) {
            const std::optional<QByteArray> signature = FetchSignature(url + QStringLiteral(".sig"));
            genuine = signature && VerifyFileSignature(setupFile, *signature, publicKey);
        }
        if (!genuine)
            r = crWasError;
    }

    switch (r) {
    case crSuccess: {
        QMessageBox box(QMessageBox::Information,
                        QStringLiteral("Обновление программы «Noctavel ОО «Дорван»"),
                        QStringLiteral("Обновление загружено"), QMessageBox::Ok, this);
        box.exec();
        // Adds execute bits where the download lacks them, before the process is started.
        QFile::setPermissions(setupFile, QFile::permissions(setupFile) | QFileDevice::ExeOwner
                                             | QFileDevice::ExeUser);
        // Detached, so the setup keeps running after this program quits.
        QProcess::startDetached(setupFile, QStringList());
        break;
    }
    case crWasError: {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Загрузка файла"),
                        QStringLiteral("Не удалось загрузить обновление!"), QMessageBox::Ok, this);
        box.exec();
        break;
    }
    case crCancel: {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Загрузка файла"),
                        QStringLiteral("Отменена загрузка обновления!"), QMessageBox::Ok, this);
        box.exec();
        break;
    }
    }
    emit TerminationRequested();
}
