/*
 * Implements the main game window. It builds a fixed layout: a top bar with round, clock and
 * question number, a question panel, and four clickable option panels. The game runs as a state
 * machine whose state is mirrored in the player's GameStatus column. When the window is activated,
 * FormActivate reads the stored status and calls SetStGame, which writes the new status and then
 * asks to start, runs a step, or shows game over and goes back to the start prompt. Database
 * writes go through RunWrite, which counts the errors DataModule1 reports during the transaction.
 * Before each start prompt VerMyGUID checks the session, and it ends the program when the session
 * is no longer valid.
 */
#include "game/TfrMain.h"

#include "game/OptionPictures.h"
#include "game/TfrStartGameBt.h"
#include "speech/Speech.h"
#include "speech/SpokenMessageDlg.h"
#include "startup/Session.h"
#include "store/DbErrors.h"
#include "store/TDataModule1.h"
#include "ui/TMMTimer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLCDNumber>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

// --- option label ---

TOptionLabel::TOptionLabel(QWidget *parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void TOptionLabel::mousePressEvent(QMouseEvent *e)
{
    // Only a left press arms a click; any other button clears it.
    m_pressed = e->button() == Qt::LeftButton;
    QLabel::mousePressEvent(e);
}

void TOptionLabel::mouseReleaseEvent(QMouseEvent *e)
{
    // A click needs a left press and a left release both inside the label, so dragging out and
    // releasing elsewhere does nothing. The signal is emitted after the state is reset and the
    // base handler has run, so a handler that opens a modal window finds the label already
    // settled.
    const bool click = m_pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(e);
    if (click)
        emit clicked();
}

void TOptionLabel::enterEvent(QEnterEvent *e)
{
    QLabel::enterEvent(e);
    // Hover changes are passed on as signals; this class draws no highlight itself.
    emit mouseEntered();
}

void TOptionLabel::leaveEvent(QEvent *e)
{
    QLabel::leaveEvent(e);
    emit mouseLeft();
}

// --- window ---

namespace {
// Children of an option panel take its whole area, the label on top.
class TOptionPanel : public QFrame {
public:
    using QFrame::QFrame;
protected:
    void resizeEvent(QResizeEvent *e) override
    {
        // Every child widget is stretched over the whole panel, so the pictures and the label
        // overlap. Stacking order comes from creation order and the raise() calls.
        QFrame::resizeEvent(e);
        for (QObject *o : children()) {
            if (auto *w = qobject_cast<QWidget *>(o))
                w->setGeometry(rect());
        }
    }
};

QFont tahoma(int px, bool bold)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

QFont timesNewRoman(int px, bool bold)
{
    QFont f(QStringLiteral("Times New Roman"));
    // The serif hint lets a serif substitute be chosen where Times New Roman is not installed.
    f.setStyleHint(QFont::Serif);
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

QFrame *panel(QWidget *parent, const char *name)
{
    auto *p = new QFrame(parent);
    p->setObjectName(QLatin1String(name));
    // Panels never take the keyboard focus.
    p->setFocusPolicy(Qt::NoFocus);
    return p;
}

QLabel *picture(QWidget *parent, const char *name, const QPixmap &pm)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setPixmap(pm);
    // Scaled contents with a 1 by 1 minimum let the layout shrink a picture below its pixmap size
    // instead of being held open by it.
    l->setScaledContents(true);
    l->setMinimumSize(1, 1);
    return l;
}

void setTextColor(QLabel *label, const QColor &color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

QString errorTypeName(std::exception_ptr error)
{
    // The exception is rethrown only to sort it by type; the first matching catch wins, and
    // anything unlisted is reported as "Exception".
    try {
        std::rethrow_exception(error);
    } catch (const EAbort &) {
        return QStringLiteral("EAbort");
    } catch (const EDatabaseError &) {
        return QStringLiteral("EDatabaseError");
    } catch (const EConvertError &) {
        return QStringLiteral("EConvertError");
    } catch (...) {
        return QStringLiteral("Exception");
    }
}

QString errorText(std::exception_ptr error)
{
    try {
        // Database errors give their own Message(), standard exceptions give what() read as UTF-8,
        // and anything else gives an empty text.
        std::rethrow_exception(error);
    } catch (const EDatabaseError &e) {
        return e.Message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QString();
    }
}
}

TfrMain::TfrMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frMain"));
    setWindowTitle(ApplicationTitle);
    buildControls();
    CreateCommands();

    // The multimedia timer stays off here; nothing in this constructor starts it.
    MMTimer1 = new TMMTimer(this);
    MMTimer1->SetEnabled(false);
    // The tick arrives on the timer's thread; the clock is only touched on ours.
    MMTimer1->SetOnTimer([this](TMMTimer *) {
        // The queued call carries this window as its context, so it is dropped if the window is
        // gone by the time it would run.
        QMetaObject::invokeMethod(this, [this] { MMTimer1Timer(); }, Qt::QueuedConnection);
    });
    // Timer1 gets its 100 ms interval here but is not started; each tick runs through RunGuarded.
    Timer1.setInterval(100);
    connect(&Timer1, &QTimer::timeout, this, [this] { RunGuarded([this] { Timer1Timer(); }); });

    // Every reported error is counted; RunWrite compares the count before and after a transaction.
    connect(DataModule1, &TDataModule1::errorReported, this, [this] { ++FServerErrors; });
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &TfrMain::onFocusWindowChanged);

    // FormCreate: the player row.
    auto &login = DataModule1->LoginQuery;
    // The login query is closed and rebound to the session user. This row is what PoleStatus
    // reads, so it must be open before the first activation.
    login.Close();
    login.SetSQL({QStringLiteral("SELECT * "), QStringLiteral("FROM Nvx_users"), QStringLiteral("WHERE UserID=:UserID")});
    login.BindLargeInt(QStringLiteral("UserID"), SessionUserID);
    login.Open();
}

TfrMain::~TfrMain()
{
    // Both timers are stopped first so no tick arrives while the window is being destroyed.
    Timer1.stop();
    MMTimer1->SetEnabled(false);
}

void TfrMain::buildControls()
{
    resize(837, 486);
    // The window is centred on the primary screen using half the fixed size, 418 by 243.
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - QPoint(837 / 2, 486 / 2));
    setFocusPolicy(Qt::NoFocus);

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("central"));
    central->setAutoFillBackground(true);
    QPalette pal = central->palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    central->setPalette(pal);
    setCentralWidget(central);
    auto *root = new QVBoxLayout(central);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Top bar: round, clock, question number.
    Panel1 = panel(central, "Panel1");
    Panel1->setFixedHeight(56);
    auto *bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    PanTur = panel(Panel1, "PanTur");
    lblTur = new QLabel(QStringLiteral("Тур №"), PanTur);
    lblTur->setObjectName(QStringLiteral("lblTur"));
    lblTur->setFont(tahoma(17, true));
    lblTur->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    (new QVBoxLayout(PanTur))->addWidget(lblTur);
    PanTimer = panel(Panel1, "PanTimer");
    PanTimer->setFixedWidth(251);
    auto *clock = new QVBoxLayout(PanTimer);
    clock->setContentsMargins(0, 2, 0, 2);
    clock->setSpacing(0);
    Label1 = new QLabel(QStringLiteral("Время до конца тура"), PanTimer);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(tahoma(13, true));
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The clock shows up to five characters.
    RzLEDTimer = new QLCDNumber(5, PanTimer);
    RzLEDTimer->setObjectName(QStringLiteral("RzLEDTimer"));
    RzLEDTimer->setSegmentStyle(QLCDNumber::Flat);
    RzLEDTimer->setFrameShape(QFrame::NoFrame);
    QPalette led = RzLEDTimer->palette();
    led.setColor(QPalette::WindowText, QColor(255, 60, 60));
    RzLEDTimer->setPalette(led);
    RzLEDTimer->setFixedSize(110, 34);
    clock->addWidget(Label1);
    clock->addWidget(RzLEDTimer, 0, Qt::AlignHCenter);
    Panel5 = panel(Panel1, "Panel5");
    lblQuestNum = new QLabel(QStringLiteral("Вопрос №"), Panel5);
    lblQuestNum->setObjectName(QStringLiteral("lblQuestNum"));
    lblQuestNum->setFont(tahoma(17, true));
    lblQuestNum->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    (new QVBoxLayout(Panel5))->addWidget(lblQuestNum);
    bar->addWidget(PanTur);
    bar->addWidget(PanTimer);
    bar->addWidget(Panel5, 1);
    root->addWidget(Panel1);

    // Game area.
    Panel2 = panel(central, "Panel2");
    auto *game = new QVBoxLayout(Panel2);
    game->setContentsMargins(0, 0, 0, 0);
    game->setSpacing(0);
    // The top strip is the only part of the game area with stretch 1, so it takes up any extra
    // height; the other parts have fixed heights.
    Image1 = picture(Panel2, "Image1", OptionPictures::Strip(QSize(837, 120), 120));
    Image3 = picture(Panel2, "Image3", OptionPictures::Strip(QSize(837, 10), 200));
    Image3->setFixedHeight(10);
    PanQuest = new TOptionPanel(Panel2);
    PanQuest->setObjectName(QStringLiteral("PanQuest"));
    PanQuest->setFixedHeight(125);
    ImageQ = picture(PanQuest, "ImageQ", OptionPictures::Strip(QSize(837, 125), 90));
    lblQuestion = new QLabel(PanQuest);
    lblQuestion->setObjectName(QStringLiteral("lblQuestion"));
    lblQuestion->setFont(timesNewRoman(24, false));
    lblQuestion->setAlignment(Qt::AlignCenter);
    lblQuestion->setWordWrap(true);
    lblQuestion->raise();
    Image4 = picture(Panel2, "Image4", OptionPictures::Strip(QSize(837, 10), 160));
    Image4->setFixedHeight(10);
    PanAllAns = panel(Panel2, "PanAllAns");
    PanAllAns->setFixedHeight(102);
    auto *columns = new QHBoxLayout(PanAllAns);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    PanAnsLeft = panel(PanAllAns, "PanAnsLeft");
    Panel6 = panel(PanAllAns, "Panel6");
    Image5 = picture(PanAnsLeft, "Image5", OptionPictures::Strip(QSize(400, 6), 160));
    Image5->setFixedHeight(6);
    Image6 = picture(Panel6, "Image6", OptionPictures::Strip(QSize(400, 6), 160));
    Image6->setFixedHeight(6);
    // Even indices go in the left column and odd ones in the right, so the options read 1 2 on the
    // top row and 3 4 below.
    for (int i = 0; i < 4; ++i) {
        QWidget *column = (i % 2 == 0) ? PanAnsLeft : Panel6;
        auto *p = new TOptionPanel(column);
        p->setObjectName(QStringLiteral("panQuest%1").arg(i + 1));
        p->setFixedHeight(48);
        panQuest[i] = p;
        // Three stacked pictures per option, only the resting one visible at first. The "tag"
        // property holds the look number it was drawn with.
        ImgOff[i] = picture(p, "", OptionPictures::Option(1));
        ImgOff[i]->setObjectName(QStringLiteral("Img%1Off").arg(i + 1));
        ImgOff[i]->setProperty("tag", 1);
        ImgOn[i] = picture(p, "", OptionPictures::Option(2));
        ImgOn[i]->setObjectName(QStringLiteral("Img%1On").arg(i + 1));
        ImgOn[i]->setProperty("tag", 2);
        ImgOn[i]->hide();
        ImgYes[i] = picture(p, "", OptionPictures::Option(3));
        ImgYes[i]->setObjectName(QStringLiteral("Img%1Yes").arg(i + 1));
        ImgYes[i]->setProperty("tag", 3);
        ImgYes[i]->hide();
        auto *l = new TOptionLabel(p);
        l->setObjectName(QStringLiteral("lblQuest%1").arg(i + 1));
        // Tag 0 marks the label itself, apart from the three pictures tagged 1 to 3.
        l->setProperty("tag", 0);
        l->setFont(timesNewRoman(17, true));
        l->setAlignment(Qt::AlignCenter);
        l->setWordWrap(true);
        l->setText(QStringLiteral("Ответ "));
        setTextColor(l, Qt::white);
        // Raised so the text stays above all three pictures, whichever one is shown.
        l->raise();
        lblQuest[i] = l;
        connect(l, &TOptionLabel::clicked, this, [this, l] { RunGuarded([&] { btQuestClick(l); }); });
    }
    auto *left = new QVBoxLayout(PanAnsLeft);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    left->addWidget(panQuest[0]);
    left->addWidget(Image5);
    left->addWidget(panQuest[2]);
    auto *right = new QVBoxLayout(Panel6);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(panQuest[1]);
    right->addWidget(Image6);
    right->addWidget(panQuest[3]);
    columns->addWidget(PanAnsLeft);
    columns->addWidget(Panel6, 1);
    Image7 = picture(Panel2, "Image7", OptionPictures::Strip(QSize(837, 18), 120));
    Image7->setFixedHeight(18);
    game->addWidget(Image1, 1);
    game->addWidget(Image3);
    game->addWidget(PanQuest);
    game->addWidget(Image4);
    game->addWidget(PanAllAns);
    game->addWidget(Image7);
    root->addWidget(Panel2, 1);

    // Nothing in the window takes the keyboard focus: the keyboard belongs to the commands.
    for (QWidget *w : central->findChildren<QWidget *>())
        w->setFocusPolicy(Qt::NoFocus);
    // The panel is watched so the column split is applied again on every resize.
    PanAllAns->installEventFilter(this);
    SetILedTimer(0);
}

bool TfrMain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == PanAllAns && event->type() == QEvent::Resize)
        ApplyLayoutRule();
    return QMainWindow::eventFilter(watched, event);
}

void TfrMain::ApplyLayoutRule()
{
    // Halves the answer area and sizes the round panel so the clock sits centred over the split.
    // At a width of 837 the left column is 418 and PanTur is 418 - 125 = 293. qMax keeps the width
    // from going negative when the window is narrow.
    const int width = PanAllAns->width();
    PanAnsLeft->setFixedWidth(width / 2);
    PanTur->setFixedWidth(qMax(0, width / 2 - PanTimer->width() / 2));
}

void TfrMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The first showing asks for activation itself; after that, activation comes only from focus
    // changes.
    if (!FActivatedOnce)
        activateWindow();
}

void TfrMain::onFocusWindowChanged(QWindow *window)
{
    // Focus moving to nothing, such as another program, or to a popup or tooltip leaves
    // FLastOtherNonModal as it was.
    if (!window || window->type() == Qt::Popup || window->type() == Qt::ToolTip)
        return;
    if (window == windowHandle()) {
        // Activation runs when first shown and after a non-modal window of ours held the
        // focus (the reconnect window); not after a modal window or another program.
        const bool activate = !FActivatedOnce || FLastOtherNonModal;
        FActivatedOnce = true;
        FLastOtherNonModal = false;
        if (activate)
            QTimer::singleShot(0, this, [this] { RunGuarded([this] { FormActivate(); }); });
        return;
    }
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->windowHandle() == window) {
            // Remembers whether the last other window of ours to take the focus was non-modal;
            // this decides whether returning to the main window runs FormActivate again.
            FLastOtherNonModal = !w->isModal() && w->windowModality() == Qt::NonModal;
            return;
        }
    }
}

void TfrMain::ClearTexts()
{
    lblQuestion->clear();
    for (QLabel *l : lblQuest)
        l->clear();
}

void TfrMain::FormActivate()
{
    // Once EndNow has run, activation does nothing more.
    if (FEnded)
        return;
    ApplyLayoutRule();
    ClearTexts();
    // gNot and gStart lead to the start prompt, and the two game-over states are replayed.
    // gRunning and any other stored value continue the game: a stored 7 resumes as gRunning.
    const int s = PoleStatus();
    if (s == gNot || s == gStart)
        SetStGame(gStart);
    else if (s == gEndTime || s == gEndQuest)
        SetStGame(TStatusGame(s));
    else
        SetStGame(gRunning);
}

// --- state machine ---

TStatusGame TfrMain::PoleStatus() const
{
    // Only the low byte of the column is kept, so a stored 257 reads as 1, which is gStart.
    return TStatusGame(quint8(DataModule1->LoginQuery.FieldAsInteger(QStringLiteral("GameStatus"))));
}

void TfrMain::SetPoleStatus(TStatusGame value)
{
    // The write is skipped when the value equals the one last loaded into LoginQuery.
    if (value == PoleStatus())
        return;
    auto &q = DataModule1->QueryQuery;
    // The result of RunWrite is not used here, so a failed write leaves the window's state and the
    // stored state apart.
    RunWrite([&] {
        q.Close();
        q.SetSQL({QStringLiteral("UPDATE  Nvx_users "), QStringLiteral("SET GameStatus= :stat "),
                  QStringLiteral("WHERE UserID=:UserID")});
        q.BindInteger(QStringLiteral("stat"), int(value));
        q.BindLargeInt(QStringLiteral("UserID"), SessionUserID);
        q.Execute();
    });
}

void TfrMain::SetStGame(TStatusGame value)
{
    // The in-memory state is set before the write, so it changes even if the database write fails.
    FStGame = value;
    SetPoleStatus(value);
    switch (value) {
    case gStart:
        AskStartGame();
        break;
    case gRunning:
        GameStep(QString());
        break;
    case gEndTime:
        ShowGameOver(TGameOverReason::TimeOver);
        break;
    case gEndQuest:
        ShowGameOver(TGameOverReason::AllAnswered);
        break;
    case gNot:
        break;
    }
    // After game over, as long as the program has not ended, the state goes straight back to
    // gStart and the start prompt opens again. The game-over states are therefore stored only
    // briefly.
    if ((value == gEndTime || value == gEndQuest) && !FEnded) {
        FStGame = gStart;
        SetPoleStatus(gStart);
        AskStartGame();
    }
}

bool TfrMain::ShowStartWindow(const QString &caption)
{
    auto *dlg = new TfrStartGameBt(this);
    // The open dialog is kept in frStartGameBt so that AskStartGame does not open a second one
    // while it is shown.
    frStartGameBt = dlg;
    dlg->Button1->setText(caption);
    const int result = dlg->exec();
    delete dlg;
    frStartGameBt = nullptr;
    // A result of 2 ends the program. Any other result returns true and lets the game start.
    if (result == 2) {
        EndNow();
        return false;
    }
    return true;
}

void TfrMain::AskStartGame()
{
    // The session is checked first. When it is invalid, EndNow has already set FEnded, so the
    // check on the next line returns.
    VerMyGUID();
    if (FEnded || frStartGameBt)
        return;
    if (!ShowStartWindow(QStringLiteral("Начать игру")))
        return;
    // The old game's times and rows are cleared before the running state begins.
    ResetGame();
    SetStGame(gRunning);
}

void TfrMain::ResetGame()
{
    ClearTexts();
    auto &q = DataModule1->QueryQuery;
    RunWrite([&] {
        q.Close();
        // The six time columns are reset and all of the player's Nvx_Games rows are deleted in the
        // same transaction.
        q.SetSQL({QStringLiteral("UPDATE  Nvx_users "),
                  QStringLiteral("SET Time_lvl1= '0000-00-00 00:00:00', "),
                  QStringLiteral("Time_lvl2= '0000-00-00 00:00:00', "),
                  QStringLiteral("Time_lvl3= '0000-00-00 00:00:00', "),
                  QStringLiteral("Time_lvl1_end= '0000-00-00 00:00:00', "),
                  QStringLiteral("Time_lvl2_end= '0000-00-00 00:00:00', "),
                  QStringLiteral("Time_lvl3_end= '0000-00-00 00:00:00'"),
                  QStringLiteral("WHERE UserID=:UserID")});
        q.BindLargeInt(QStringLiteral("UserID"), SessionUserID);
        q.Execute();
        q.SetSQL({QStringLiteral("DELETE FROM Nvx_Games WHERE NvxUserID=:NvxUserID")});
        q.BindLargeInt(QStringLiteral("NvxUserID"), SessionUserID);
        q.Execute();
    });
}

bool TfrMain::RunWrite(const std::function<void()> &steps)
{
    // Success means no error was reported while the steps ran.
    const int before = FServerErrors;
    DataModule1->RunInTransaction(steps);
    return FServerErrors == before;
}

void TfrMain::EndNow()
{
    // FEnded is set first so that the close it triggers is accepted without asking, and so that
    // activation and the start prompt stop early.
    FEnded = true;
    Timer1.stop();
    MMTimer1->SetEnabled(false);
    EndProgramNow();
}

// --- session guard ---

bool TfrMain::VerMyGUID()
{
    auto &dm = *DataModule1;
    // Both queries are closed before reopening so that they fetch fresh rows.
    dm.LoginQuery.Close();
    dm.QVerGUID.Close();
    try {
        dm.QVerGUID.Open();
        dm.LoginQuery.Open();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        ShowPlainMessage(errorTypeName(error) + QStringLiteral("  ") + errorText(error));
        // A second failure here goes on to the handler that started the step.
        dm.Open();
        dm.LoginQuery.Close();
        dm.QVerGUID.Close();
        dm.QVerGUID.Open();
        dm.LoginQuery.Open();
        dm.Close();
        return false;
    }
    // A row in QVerGUID means this copy's session is still the valid one.
    if (dm.QVerGUID.RecordCount() > 0)
        return true;
    SpokenMessageDlg(this,
                     QStringLiteral("Сессия не действительна!\n\rПод Вашим логином и паролем произведен вход в другой копии программы!\n\rЭта копия программы будет закрыта."),
                     QStringLiteral("Внимание! "), mbOK);
    EndNow();
    return false;
}

// --- closing ---

void TfrMain::closeEvent(QCloseEvent *event)
{
    // When the program is already ending, the window closes without asking.
    if (FEnded) {
        event->accept();
        return;
    }
    // Speech is stopped so the question is heard on its own.
    StopSpeaking();
    const int answer = SpokenMessageDlg(this, QStringLiteral("Закрыть прогграмму?"),
                                        QStringLiteral("Вопрос."), mbYes | mbNo);
    // Any answer other than Yes keeps the window open.
    if (answer != mrYes) {
        event->ignore();
        return;
    }
    // FormClose: the server keeps the game as it stands, the next start resumes it.
    MMTimer1->SetEnabled(false);
    // Listeners get formClosing before the event loop is asked to stop.
    emit formClosing();
    event->accept();
    // quit ends the whole application, not only this window.
    QApplication::quit();
}
