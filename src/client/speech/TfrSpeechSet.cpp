/*
 * Implements the speech owner that routes all speech of the client to one of two voice families
 * and doubles as the voice settings dialog. The constructor builds the controls, registers itself
 * as frSpeechSet, and then FormCreate lists the voices of both families into one combo box and
 * restores index, switch and rate from settings.ini. The combined list index decides the family:
 * entries below Sapi4VoiceCount go to the first family, the rest go to the second family shifted
 * by that count. Focus and key events of the controls are filtered to speak what the user lands
 * on. The destructor writes the settings back before stopping both families.
 */
#include "speech/TfrSpeechSet.h"
#include "speech/EspeakEngine.h"
#include "speech/FocusPhrases.h"
#include "speech/SpdEngine.h"
#include "speech/Speech.h"
#include "speech/SpokenText.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QVBoxLayout>

// Set by FormCreate to the number of first-family voices; it moves every second-family index.
int Sapi4VoiceCount = 0;
TfrSpeechSet *frSpeechSet = nullptr;

namespace {
const QString kSection = QStringLiteral("Speech/");

// A key that is missing or not a decimal number gives the default.
int readInt(const QSettings &ini, const QString &key, int def)
{
    const QVariant v = ini.value(kSection + key);
    if (!v.isValid())
        return def;
    bool ok = false;
    // Trimming lets " 3 " read as 3; text such as "abc" fails toInt and yields def.
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : def;
}

bool isBlank(const QString &text)
{
    for (QChar c : text) {
        // Spaces and control characters (codes up to 32) count as blank, so an empty string is
        // blank too.
        if (c.unicode() > 32)
            return false;
    }
    return true;
}
} // namespace

TfrSpeechSet::TfrSpeechSet(QWidget *parent, const QString &folder)
    : TfrSpeechSet(std::make_unique<EspeakEngine>(), std::make_unique<SpdEngine>(), folder, parent)
{
}

TfrSpeechSet::TfrSpeechSet(std::unique_ptr<SpeechEngine> first, std::unique_ptr<SpeechEngine> second,
                           const QString &folder, QWidget *parent)
    : QDialog(parent), m_first(std::move(first)), m_second(std::move(second))
{
    const QString dir = folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
    m_iniPath = QDir(dir).filePath(QStringLiteral("settings.ini"));
    buildForm();
    // Registered before FormCreate, so the Speak and StopSpeaking calls made while restoring
    // settings already reach this instance.
    frSpeechSet = this;
    FormCreate();
}

TfrSpeechSet::~TfrSpeechSet()
{
    // Settings are saved while the families still exist and before frSpeechSet is cleared.
    FormDestroy();
    // Speech stops with its owner; later Speak calls find nobody and do nothing.
    if (m_first)
        m_first->stop();
    if (m_second)
        m_second->stop();
    if (frSpeechSet == this)
        frSpeechSet = nullptr;
}

void TfrSpeechSet::buildForm()
{
    setWindowTitle(QStringLiteral("Настройки речи"));
    setFont(QFont(QStringLiteral("Tahoma")));
    setFixedSize(311, 163);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);

    Label1 = new QLabel(QStringLiteral("Выбор голоса"), this);
    cbSelectSpeech = new QComboBox(this);
    cbSelectSpeech->setEditable(true);
    // NoInsert keeps typed text out of the list, so currentEntry can only match existing entries.
    cbSelectSpeech->setInsertPolicy(QComboBox::NoInsert);
    Label1->setBuddy(cbSelectSpeech);

    RzGroupBox1 = new QGroupBox(QStringLiteral("Скорость речи"), this);
    RateLabel = new QLabel(QStringLiteral("0"), RzGroupBox1);
    TrackBar2 = new QSlider(Qt::Horizontal, RzGroupBox1);
    TrackBar2->setRange(-10, 10);
    TrackBar2->setValue(0);
    TrackBar2->setTickPosition(QSlider::TicksBothSides);
    TrackBar2->setTickInterval(1);
    TrackBar2->setSingleStep(1);
    TrackBar2->setPageStep(1);
    auto *rateRow = new QHBoxLayout(RzGroupBox1);
    rateRow->addWidget(TrackBar2, 1);
    rateRow->addWidget(RateLabel);

    btOK = new QPushButton(QStringLiteral("ОК"), this);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btOK->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);

    auto *main = new QVBoxLayout(this);
    main->addWidget(Label1);
    main->addWidget(cbSelectSpeech);
    main->addWidget(RzGroupBox1);
    main->addLayout(buttons);

    setTabOrder(cbSelectSpeech, TrackBar2);
    setTabOrder(TrackBar2, btOK);
    setTabOrder(btOK, btCancel);

    for (QObject *o : {static_cast<QObject *>(cbSelectSpeech), static_cast<QObject *>(TrackBar2),
                       static_cast<QObject *>(btOK), static_cast<QObject *>(btCancel)})
        o->installEventFilter(this);

    // Picking an entry (mouse or arrow keys) only names it; typing opens the typed voice.
    connect(cbSelectSpeech, &QComboBox::activated, this, [this] { cbSelectSpeechSelect(); });
    // textEdited fires only on user typing, not on programmatic setCurrentIndex, so restoring a
    // voice does not reopen it through variant B.
    connect(cbSelectSpeech->lineEdit(), &QLineEdit::textEdited, this, [this] { cbSelectSpeechChange(); });
    connect(btOK, &QPushButton::clicked, this, [this] { BtClickOk(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { BtClickCancel(); });
    connect(TrackBar2, &QSlider::valueChanged, this, [this] { TrackBar2Change(); });
}

void TfrSpeechSet::FormCreate()
{
    iIndTTS = 0;
    QStringList list = m_first ? m_first->voiceNames() : QStringList();
    Sapi4VoiceCount = int(list.size());
    AddSapi5Voices(list);
    // Signals are blocked so that filling the list and clearing its selection run no handlers.
    cbSelectSpeech->blockSignals(true);
    cbSelectSpeech->addItems(list);
    cbSelectSpeech->setCurrentIndex(-1);
    cbSelectSpeech->blockSignals(false);

    const QSettings ini(m_iniPath, QSettings::IniFormat);
    // A missing key gives -1, which clears the selection; an index at or past the list's end is
    // ignored and iIndTTS stays 0.
    SetIndexTTS(readInt(ini, QStringLiteral("SpeechIndex"), -1));
    SpeechEnabled = readInt(ini, QStringLiteral("SpeechOnOff"), 0) != 0;

    if (iIndTTS == -1 && cbSelectSpeech->count() > 0) {
        // The search runs from the end, so the last entry containing "Russ" wins and speech is
        // also switched on.
        for (int i = cbSelectSpeech->count() - 1; i >= 0; --i) {
            if (cbSelectSpeech->itemText(i).contains(QStringLiteral("Russ"), Qt::CaseSensitive)) {
                SetIndexTTS(i);
                SpeechEnabled = true;
                break;
            }
        }
    }
    // ApplySpeechRate only takes the stored rate when the current entry belongs to the second
    // family.
    ApplySpeechRate(readInt(ini, QStringLiteral("SpeedSpeak"), 0));
    updateRateGroup();
}

void TfrSpeechSet::FormDestroy()
{
    QSettings ini(m_iniPath, QSettings::IniFormat);
    ini.setValue(kSection + QStringLiteral("SpeechOnOff"), SpeechEnabled ? 1 : 0);
    ini.setValue(kSection + QStringLiteral("SpeechIndex"), iIndTTS);
    ini.setValue(kSection + QStringLiteral("SpeedSpeak"), FSpeedSpeak);
    ini.sync();
}

void TfrSpeechSet::AddSapi5Voices(QStringList &list)
{
    if (m_second)
        list += m_second->voiceNames();
}

int TfrSpeechSet::currentEntry() const
{
    const int i = cbSelectSpeech->currentIndex();
    const QString text = cbSelectSpeech->currentText();
    if (i >= 0 && cbSelectSpeech->itemText(i) == text)
        return i;
    // Example: with the selection on entry 2 but the edit text changed to entry 4's exact text,
    // this returns 4; unmatched text gives -1.
    return cbSelectSpeech->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void TfrSpeechSet::updateRateGroup()
{
    RzGroupBox1->setEnabled(isSecondFamily(currentEntry()));
}

// Variant A: the rate group follows the list; the second family opens the listed voice,
// the first family reopens the stored one.
void TfrSpeechSet::openCurrentVoiceA()
{
    StopSpeaking();
    updateRateGroup();
    const int e = currentEntry();
    if (isSecondFamily(e)) {
        if (m_second) {
            // The list index is shifted into the family's own range, e.g. with 3 first-family
            // voices entry 5 opens second-family voice 2.
            m_second->openVoice(e - Sapi4VoiceCount);
            m_second->setVolume(100);
        }
        return;
    }
    if (m_first)
        m_first->openVoice(iIndTTS);
}

// Variant B: both families keyed by the list's entry; the rate group is updated afterwards.
void TfrSpeechSet::openCurrentVoiceB()
{
    StopSpeaking();
    const int e = currentEntry();
    if (isSecondFamily(e)) {
        if (m_second) {
            m_second->openVoice(e - Sapi4VoiceCount);
            m_second->setVolume(100);
        }
    } else if (m_first) {
        // Here the entry itself is used, so typed text that matches no entry gives -1, which
        // closes the first family's voice.
        m_first->openVoice(e);
    }
    updateRateGroup();
}

void TfrSpeechSet::SetIndexTTS(int spInd)
{
    // An index at or past the end leaves iIndTTS and the list untouched.
    if (spInd >= cbSelectSpeech->count())
        return;
    StopSpeaking();
    iIndTTS = spInd;
    cbSelectSpeech->setCurrentIndex(spInd < 0 ? -1 : spInd);
    openCurrentVoiceA();
}

bool TfrSpeechSet::SpeechOutEx(const QString &sTxtSp, bool interrupt)
{
    if (!SpeechEnabled)
        return true;
    if (isBlank(sTxtSp))
        return true;
    // A first-family choice without an open voice turns speech off and reports failure once; later
    // calls then return true at the first check.
    if (!isSecondFamily(iIndTTS) && !(m_first && m_first->isOpen())) {
        SpeechEnabled = false;
        return false;
    }
    // The second family is spoken to whether or not isOpen reports a connection.
    if (isSecondFamily(iIndTTS)) {
        if (m_second)
            m_second->speak(sTxtSp, interrupt);
        return true;
    }
    m_first->speak(sTxtSp, interrupt);
    return true;
}

void TfrSpeechSet::SpeechStopEx()
{
    // With speech switched off nothing is stopped.
    if (!SpeechEnabled)
        return;
    if (isSecondFamily(iIndTTS)) {
        if (m_second)
            m_second->stop();
    } else if (m_first && m_first->isOpen()) {
        m_first->stop();
    }
}

void TfrSpeechSet::ApplySpeechRate(int Value)
{
    // With a first-family entry the rate is neither stored nor shown, and FSpeedSpeak keeps its
    // previous value.
    if (!isSecondFamily(currentEntry()))
        return;
    FSpeedSpeak = Value;
    RateLabel->setText(QString::number(Value));
    if (m_second)
        m_second->setRate(Value);
    // Moving the slider runs its change handler, which applies the (clamped) value once more.
    if (TrackBar2->value() != Value)
        TrackBar2->setValue(Value);
}

void TfrSpeechSet::StepSpeechRate(int delta)
{
    // qBound keeps the slider within its range; at the limit the value is unchanged and no change
    // signal fires.
    TrackBar2->setValue(qBound(TrackBar2->minimum(), TrackBar2->value() + delta, TrackBar2->maximum()));
}

QString TfrSpeechSet::LatToRusForSpeech(QChar cLat) const
{
    return KeyCharToSpeech(cLat);
}

int TfrSpeechSet::RomanToInt(const QString &romanNumber) const
{
    return ::RomanToInt(romanNumber);
}

void TfrSpeechSet::cbSelectSpeechEnter()
{
    StopSpeaking();
    Speak(FocusPhrases::VoiceList, true);
    const QString entry = cbSelectSpeech->currentText();
    // Queued behind the list's name rather than interrupting it.
    if (!entry.isEmpty())
        Speak(FocusPhrases::Selected + entry + QStringLiteral(". "), false);
}

void TfrSpeechSet::cbSelectSpeechSelect()
{
    const QString entry = cbSelectSpeech->currentText();
    if (entry.isEmpty())
        return;
    StopSpeaking();
    Speak(entry + QStringLiteral(". "), true);
}

void TfrSpeechSet::cbSelectSpeechChange()
{
    openCurrentVoiceB();
}

void TfrSpeechSet::BtEnter(QPushButton *sender)
{
    StopSpeaking();
    Speak(FocusPhrases::Button + sender->text(), true);
}

void TfrSpeechSet::BtClickOk()
{
    // The entry the dialog stands on becomes the committed voice; -1 when the typed text matches
    // nothing.
    SetIndexTTS(currentEntry());
    Speak(FocusPhrases::EnterPressed, true);
    done(QDialog::Accepted);
}

void TfrSpeechSet::BtClickCancel()
{
    // Reopens the committed voice, undoing any voice opened by typing through variant B.
    openCurrentVoiceA();
    done(QDialog::Rejected);
}

void TfrSpeechSet::TrackBar2Enter()
{
    Speak(FocusPhrases::RateSlider, true);
}

void TfrSpeechSet::TrackBar2KeyDown(int key)
{
    StopSpeaking();
    if (key == Qt::Key_Left)
        Speak(QStringLiteral("Медленнее."), true);
    else if (key == Qt::Key_Right)
        Speak(QStringLiteral("Быстрее."), true);
}

void TfrSpeechSet::TrackBar2Change()
{
    ApplySpeechRate(TrackBar2->value());
}

bool TfrSpeechSet::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        // The window getting active again, or the voice list's drop-down closing, is no move
        // of the focus.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // A repeated FocusIn on the same control after reactivation or a closed drop-down is
        // passed on without any announcement.
        if ((reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            && watched == m_lastFocus)
            return QDialog::eventFilter(watched, event);
        m_lastFocus = watched;
        if (watched == cbSelectSpeech)
            cbSelectSpeechEnter();
        else if (watched == TrackBar2)
            TrackBar2Enter();
        else if (watched == btOK || watched == btCancel)
            BtEnter(static_cast<QPushButton *>(watched));
    } else if (event->type() == QEvent::KeyPress && watched == TrackBar2) {
        // The filter runs before the slider handles the key, so the direction is spoken before the
        // rate changes.
        TrackBar2KeyDown(static_cast<QKeyEvent *>(event)->key());
    }
    return QDialog::eventFilter(watched, event);
}

void TfrSpeechSet::keyPressEvent(QKeyEvent *event)
{
    // Escape is the Cancel button; the close box alone changes nothing.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Escape goes through the button's click so the same reopen-and-reject path runs.
        btCancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
