#pragma once
#include "game/GameTypes.h"
#include "game/TfrStartGameBt.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <array>
#include <functional>

class QAction;
class QFrame;
class QLCDNumber;
class QMenu;
class QMenuBar;
class HotKeySource;
class TMMTimer;

// An option's text label: takes the clicks for its whole panel and reports the pointer.
class TOptionLabel : public QLabel {
    Q_OBJECT
public:
    explicit TOptionLabel(QWidget *parent = nullptr);
signals:
    void clicked();
    void mouseEntered();
    void mouseLeft();
protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
private:
    bool m_pressed = false;
};

// The main game window: rounds, questions, the round clock and the session guard.
// Its menu bar is left free for the window's commands.
class TfrMain : public QMainWindow {
    Q_OBJECT
public:
    // Reads the player's game row (SessionUserID) from the server; may throw.
    explicit TfrMain(QWidget *parent = nullptr);
    ~TfrMain() override;

    // --- game state ---
    TStatusGame StGame() const { return FStGame; }
    void SetStGame(TStatusGame value); // ApplyGameState
    int TurCurent() const { return FTur; }
    void SetTurCurent(int n); // EnterRound
    TStatusGame PoleStatus() const;
    void SetPoleStatus(TStatusGame value); // StorePoleStatus

    // One step of the game; an empty answer walks the rounds from the first.
    void GameStep(const QString &answer);
    // An answer by option number 1..4 (digit keys): ignored during the pause, outside a
    // running game, before the first question and while a start window is open.
    void AnswerByDigit(int digit);
    // Click on an option label; same guards.
    void btQuestClick(QLabel *label);

    // Steps of the game, public for the commands and for measuring.
    bool VerMyGUID();
    int CheckRound(int n);
    int CountRoundAnswers(int n);
    void EndRound(int n);
    void ResetGame();
    void AskStartGame();
    void ShowGameOver(TGameOverReason reason);

    // --- questions ---
    bool LoadQuestion(int level); // false when the level has no question
    void ShowQuestion();
    bool RecordAnswer(const QString &text);
    void ShowRightAnswer();
    // look 1 at rest (white text), 2 highlighted (blue), 3 right option (purple).
    void PaintAnswer(int look, QLabel *label);
    const TCurQuestion &CurQuestion() const { return FCurQuestion; }
    int QuestionNumber() const { return FQuestionNumber; }
    int RoundAnswerCount() const { return FRoundAnswerCount; }
    bool NoQuestionYet() const { return FNoQuestionYet; }
    QString LastAnswer() const { return FLastAnswer; }
    bool LastAnswerRight() const { return FLastAnswerRight; }
    bool StartWindowOpen() const { return !frStartGameBt.isNull(); }
    // The option's text without its "N: " prefix (N = 1..4).
    QString OptionText(int n) const;
    QString QuestionText() const;

    // --- round clock ---
    int iLedTimer() const { return FTimeLevel; }
    void SetILedTimer(int value);
    bool MTimerEnabled() const { return FMTimerEnabled; }
    void SetMTimerEnabled(bool on);
    QString LedText() const { return FLedText; }
    static QString ClockText(int seconds);
    static QString SufMinToStrPadegh(int iMin);
    static QString SufSecToStrPadegh(int iSec);
    // "До конца тура осталось. " ... built from a display text "mm:ss".
    static QString TimeLeftSpeech(const QString &displayText);
    QString TimeLeftText() const { return TimeLeftSpeech(FLedText); }
    void SpeakTimeLeft();

    // A wait that keeps the window alive and blocks answers.
    void Pause(int seconds);
    bool PauseActive() const { return FPauseActive; }
    // Length of one second of Pause in milliseconds; tests shorten it, the game keeps 1000.
    static void SetPauseSecondLength(int ms);
    static int PauseSecondLength();
    // Drops the key presses waiting to be handled.
    static void FlushKeyboardInput();

    // True once this window asked for the immediate end of the program.
    bool Ended() const { return FEnded; }

    // --- controls ---
    QFrame *Panel1 = nullptr;
    QFrame *PanTur = nullptr;
    QLabel *lblTur = nullptr;
    QFrame *PanTimer = nullptr;
    QLabel *Label1 = nullptr;
    QLCDNumber *RzLEDTimer = nullptr;
    QFrame *Panel5 = nullptr;
    QLabel *lblQuestNum = nullptr;
    QFrame *Panel2 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Image3 = nullptr;
    QFrame *PanQuest = nullptr;
    QLabel *ImageQ = nullptr;
    QLabel *lblQuestion = nullptr;
    QLabel *Image4 = nullptr;
    QFrame *PanAllAns = nullptr;
    QFrame *PanAnsLeft = nullptr;
    QLabel *Image5 = nullptr;
    QFrame *Panel6 = nullptr;
    QLabel *Image6 = nullptr;
    QLabel *Image7 = nullptr;
    std::array<QFrame *, 4> panQuest{};
    std::array<TOptionLabel *, 4> lblQuest{};
    std::array<QLabel *, 4> ImgOff{};
    std::array<QLabel *, 4> ImgOn{};
    std::array<QLabel *, 4> ImgYes{};
    TMMTimer *MMTimer1 = nullptr;
    QTimer Timer1;

    // --- commands and hot keys (TfrMain_Commands.cpp, TfrMain_HotKeys.cpp) ---
    QMenuBar *MainMenu1 = nullptr;
    QMenu *N1 = nullptr;
    QAction *N2SpeechOnOff = nullptr;
    QAction *N2 = nullptr;
    QAction *N3 = nullptr;
    QAction *N4 = nullptr;
    QAction *G1 = nullptr;
    QAction *N5 = nullptr;
    QAction *N11 = nullptr;
    QAction *N21 = nullptr;
    QAction *N31 = nullptr;
    QAction *N41 = nullptr;
    QAction *N10 = nullptr;
    QAction *N12 = nullptr;
    QAction *Y1 = nullptr;
    QMenu *N6 = nullptr;
    QAction *N7 = nullptr;
    QAction *N8 = nullptr;
    QAction *N9 = nullptr;
    void N2SpeechOnOffClick();
    void N2Click();
    void N4Click();
    void G1Click();
    void N5Click();
    void N11Click();
    void N21Click();
    void N31Click();
    void N41Click();
    void N10Click();
    void N12Click();
    void Y1Click();
    void N7Click();
    void N8Click();
    void N9Click();
    // The system's hot-key message: 1034 silences, 1025..1028 choose options 1..4.
    void WMHotKey(int id);
    void lblQuestMouseEnter(QLabel *sender);
    void lblQuestMouseLeave(QLabel *sender);
    HotKeySource *HotKeys() const { return FHotKeys; }

signals:
    // The window closes after the player confirmed; the commands release what they hold.
    void formClosing();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateCommands();
    void CreateHotKeys();
    void ReleaseHotKeys();
    void ReadAnswer(int n);
    HotKeySource *FHotKeys = nullptr;
    void buildControls();
    void ApplyLayoutRule();
    void FormActivate();
    void onFocusWindowChanged(QWindow *window);
    void ClearTexts();
    void EnterRound(int n);
    void MMTimer1Timer();
    void Timer1Timer();
    // Runs a write through the transaction wrapper; false when the server reported a failure.
    bool RunWrite(const std::function<void()> &steps);
    // Shows a start window with the caption; false when the player chose to leave.
    bool ShowStartWindow(const QString &caption);
    void EndNow();
    int SecondsBetween(const QDateTime &a, const QDateTime &b) const;

    TStatusGame FStGame = gNot;
    int FTimeLevel = 0;
    int FTur = 1;
    bool FMTimerEnabled = false;
    QString FLedText;
    QString FStartColumn = QStringLiteral("Time_lvl1");
    QString FEndColumn = QStringLiteral("Time_lvl1_end");

    TCurQuestion FCurQuestion;
    int FQuestionNumber = 0;
    int FRoundAnswerCount = 0;
    bool FNoQuestionYet = true;
    bool FPauseActive = false;
    QString FLastAnswer;
    bool FLastAnswerRight = false;
    QPointer<TfrStartGameBt> frStartGameBt;

    bool FEnded = false;
    bool FActivatedOnce = false;
    bool FLastOtherNonModal = false;
    // Counts ended games: a step interrupted by the end of its game does not go on.
    quint64 FGameGeneration = 0;
    int FServerErrors = 0;
};
