#pragma once
#include "speech/SpeechEngine.h"

#include <QDialog>
#include <QString>

#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;

// Number of first-family (eSpeak NG) entries at the head of the voice list; fixed when the
// list is built. An index at or above it designates the second family (speech-dispatcher).
extern int Sapi4VoiceCount;

// The speech owner: holds both voice families and is the dialog "Настройки речи".
// One instance lives for the whole run; Speak and StopSpeaking forward to it.
class TfrSpeechSet : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(int IndexTTS READ GetIndexTTS WRITE SetIndexTTS)
    Q_PROPERTY(int SpeedSpeak READ SpeedSpeak WRITE ApplySpeechRate)

public:
    // The real families: eSpeak NG playing to the sound device, and the user's running
    // speech-dispatcher. `folder` holds "settings.ini"; empty means the program's own folder.
    explicit TfrSpeechSet(QWidget *parent = nullptr, const QString &folder = QString());
    // Given families (either may be null: it then has no voices). Used by tests and benchmarks.
    TfrSpeechSet(std::unique_ptr<SpeechEngine> first, std::unique_ptr<SpeechEngine> second,
                 const QString &folder = QString(), QWidget *parent = nullptr);
    ~TfrSpeechSet() override;

    bool SpeechOutEx(const QString &sTxtSp, bool interrupt = false);
    void SpeechStopEx();

    int GetIndexTTS() const { return iIndTTS; }
    void SetIndexTTS(int spInd);
    int SpeedSpeak() const { return FSpeedSpeak; }
    void ApplySpeechRate(int Value);
    // The main window's slower/faster commands: moves the slider one step (kept within
    // -10..10); the slider's change handler applies the rate.
    void StepSpeechRate(int delta);

    QString LatToRusForSpeech(QChar cLat) const;
    int RomanToInt(const QString &romanNumber) const;

    QString settingsPath() const { return m_iniPath; }
    SpeechEngine *firstFamily() const { return m_first.get(); }
    SpeechEngine *secondFamily() const { return m_second.get(); }

    // Controls, named as in the dialog's table.
    QLabel *Label1 = nullptr;
    QComboBox *cbSelectSpeech = nullptr;
    QGroupBox *RzGroupBox1 = nullptr;
    QLabel *RateLabel = nullptr;
    QSlider *TrackBar2 = nullptr;
    QPushButton *btOK = nullptr;
    QPushButton *btCancel = nullptr;

    // Handlers, public so the behaviour can be driven directly.
    void cbSelectSpeechEnter();
    void cbSelectSpeechSelect();
    void cbSelectSpeechChange();
    void BtEnter(QPushButton *sender);
    void BtClickOk();
    void BtClickCancel();
    void TrackBar2Enter();
    void TrackBar2KeyDown(int key);
    void TrackBar2Change();

    // The list entry the dialog stands on: the selected item when the edit text still shows
    // it, else the item whose text equals what was typed, else -1.
    int currentEntry() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void FormCreate();
    void FormDestroy();
    void AddSapi5Voices(QStringList &list);
    void buildForm();
    bool isSecondFamily(int index) const { return index >= Sapi4VoiceCount; }
    void openCurrentVoiceA();
    void openCurrentVoiceB();
    void updateRateGroup();

    std::unique_ptr<SpeechEngine> m_first;
    std::unique_ptr<SpeechEngine> m_second;
    QString m_iniPath;
    int iIndTTS = 0;
    int FSpeedSpeak = 0;
    QObject *m_lastFocus = nullptr;
};

// The single speech owner, or null before start-up created it.
extern TfrSpeechSet *frSpeechSet;
