/*
 * Builds the about dialog in code: a raised panel holding the icon, product name, version,
 * organisation and developer labels, with an OK button below that accepts the dialog. The version
 * label is filled by FormCreate from the version string compiled into the client. Each time the
 * dialog is shown, it moves to the centre of its screen and takes the keyboard.
 */
#include "game/TAboutBox.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

QString ProgramFileVersion()
{
    // NOCTAVEL_FILE_VERSION has to be defined by the build as a string literal, or this line does
    // not compile.
    return QStringLiteral(NOCTAVEL_FILE_VERSION);
}

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("О программе"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The size is fixed; the layouts below share out this 326 by 200 area.
    setFixedSize(326, 200);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);

    ProgramIcon = new QLabel(panel);
    // When the application sets no window icon, the style's standard computer icon is shown
    // instead.
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    ProgramIcon->setPixmap(icon.pixmap(32, 32));
    ProductName = new QLabel(QStringLiteral("Программа: Noctavel ОО «Дорван»"), panel);
    lblVersionCaption = new QLabel(QStringLiteral("Версия:"), panel);
    lblVersion = new QLabel(panel);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    Copyright = new QLabel(QStringLiteral("Организация: ОО «Дорван»"), panel);
    QFont bold = Copyright->font();
    bold.setPixelSize(13);
    bold.setBold(true);
    Copyright->setFont(bold);
    auto *line = new QFrame(panel);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    Comments = new QLabel(QStringLiteral("Разработчик программы:\nКоманда разработчиков Noctavel"), panel);

    auto *top = new QHBoxLayout;
    top->addWidget(ProgramIcon);
    top->addWidget(ProductName, 1);
    auto *version = new QHBoxLayout;
    version->addWidget(lblVersionCaption);
    version->addWidget(lblVersion, 1);
    auto *inner = new QVBoxLayout(panel);
    inner->addLayout(top);
    inner->addLayout(version);
    inner->addWidget(Copyright);
    inner->addWidget(line);
    inner->addWidget(Comments);
    inner->addStretch(1);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto *main = new QVBoxLayout(this);
    main->addWidget(panel, 1);
    main->addWidget(OKButton, 0, Qt::AlignHCenter);

    // Runs last, because it writes into lblVersion, which exists only from this point on.
    FormCreate();
}

void TAboutBox::FormCreate()
{
    lblVersion->setText(ProgramFileVersion());
}

void TAboutBox::showEvent(QShowEvent *e)
{
    // Centred on the screen, not on the window that opened it.
    if (QScreen *s = screen()) {
        // The frame geometry includes the window decorations, so the whole frame is centred, not
        // only the client area.
        QRect r = frameGeometry();
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
    // The base handler runs after the move, so the dialog appears already in place.
    QDialog::showEvent(e);
    activateWindow(); // the keyboard, for Enter, also without a window manager
}
