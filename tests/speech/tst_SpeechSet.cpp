/*
 * Tests the TfrSpeechSet owner and the global Speak and StopSpeaking through RecordingSpeech.
 * RecordingSpeech builds the owner with two recording voice families and records their calls as a
 * trace of "stop", "speak text" for queued text and "speak! text" for interrupting text. Its
 * constructor takes the second family's names, then the first family's, then a settings folder.
 * The owner's list shows the first family's entries first, and Sapi4VoiceCount counts them. Every
 * test builds a fresh owner, but SpeechEnabled is global and is set explicitly wherever a test
 * depends on it.
 */
#include "speech/RecordingEngine.h"
#include "speech/Speech.h"
#include "speech/TfrSpeechSet.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

// The speech owner and Speak/StopSpeaking, driven with recording voice families.
class tst_SpeechSet : public QObject
{
    Q_OBJECT
private slots:
    void speakAndStop_data();
    void speakAndStop();
    void speakBeforeOwnerExists();
    void firstFamilyWithoutVoiceSwitchesOff();
    void readSettings_data();
    void readSettings();
    void writeSettingsKeepsOtherSections();
    void indexDesignatesFamily_data();
    void indexDesignatesFamily();
    void rateSlider_data();
    void rateSlider();
    void rateWithFirstFamilyChangesNothing();
    void handlers_data();
    void handlers();
    void okWithTypedUnknownName();
    void cancelAndCloseBox();
    void typingOpensTypedVoice();
    void focusAnnouncementsInShownDialog();
    void closingTheDropDownIsNoFocusEntry();

private:
    // A failed open is reported by QVERIFY, which returns only from this helper; the calling test
    // goes on.
    static void writeIni(const QString &folder, const QByteArray &content)
    {
        QFile f(folder + QStringLiteral("/settings.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
};

void tst_SpeechSet::speakAndStop_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("interrupt");
    QTest::addColumn<QStringList>("trace");
    QTest::newRow("queued") << true << "Вопрос" << false << QStringList{"speak Вопрос"};
    QTest::newRow("interrupting") << true << "Вопрос" << true << QStringList{"stop", "speak! Вопрос"};
    // Text reaches the voice unchanged; trimming happens only in the decision whether there is
    // anything to say.
    QTest::newRow("untrimmed text reaches the voice") << true << " Да\t" << false << QStringList{"speak  Да\t"};
    // A blank interrupting text still stops the current speech but speaks nothing.
    QTest::newRow("blank still stops") << true << " \r\n\t" << true << QStringList{"stop"};
    QTest::newRow("empty queued") << true << "" << false << QStringList{};
    // A lone backspace character counts as nothing to say, like the empty text.
    QTest::newRow("backspace only") << true << QString(QChar(8)) << false << QStringList{};
    // With speech off nothing reaches the voice, even when interrupting, yet Speak still returns
    // true.
    QTest::newRow("speech off") << false << "Вопрос" << true << QStringList{};
}

void tst_SpeechSet::speakAndStop()
{
    QFETCH(bool, enabled);
    QFETCH(QString, text);
    QFETCH(bool, interrupt);
    QFETCH(QStringList, trace);
    RecordingSpeech speech;
    SpeechEnabled = enabled;
    QVERIFY(Speak(text, interrupt));
    QCOMPARE(speech.trace(), trace);
    QCOMPARE(SpeechEnabled, enabled);
    speech.clear();
    StopSpeaking();
    // StopSpeaking reaches the voice only while speech is on.
    QCOMPARE(speech.trace(), enabled ? QStringList{"stop"} : QStringList{});
}

void tst_SpeechSet::speakBeforeOwnerExists()
{
    // No owner exists between tests; Speak and StopSpeaking must still return without one.
    QVERIFY(!frSpeechSet);
    SpeechEnabled = true;
    QVERIFY(Speak(QStringLiteral("Привет"), true));
    StopSpeaking();
    SpeechEnabled = false;
}

void tst_SpeechSet::firstFamilyWithoutVoiceSwitchesOff()
{
    // No entry contains "Russ": nothing is chosen and speech stays off.
    RecordingSpeech speech({QStringLiteral("English (America)")}, {QStringLiteral("English")});
    // -1 is the "nothing chosen" index.
    QCOMPARE(speech.set()->GetIndexTTS(), -1);
    QCOMPARE(SpeechEnabled, false);
    // The main window switches speech on; the confirmation switches it off again.
    SpeechEnabled = true;
    QCOMPARE(Speak(QStringLiteral("Речь включена"), false), false);
    QCOMPARE(SpeechEnabled, false);
    QVERIFY(speech.spoken().isEmpty());
    // Until a voice is chosen with OK.
    speech.set()->cbSelectSpeech->setCurrentIndex(1);
    speech.set()->BtClickOk();
    SpeechEnabled = true;
    speech.clear();
    QCOMPARE(Speak(QStringLiteral("Речь включена"), false), true);
    QCOMPARE(speech.spoken(), QStringList{"Речь включена"});
}

void tst_SpeechSet::readSettings_data()
{
    QTest::addColumn<QByteArray>("ini"); // empty: no file
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("listIndex");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("rateGroup");

    const QStringList three{"English", "Russian", "Russian+Alex"};
    // No file: the last "Russ" entry of three is chosen, speech is on, rate 0, and the rate group
    // is enabled because the voice is in the second family.
    QTest::newRow("missing file: last Russ of three") << QByteArray() << QStringList{} << three << 2 << 2 << true << 0 << true;
    // A Russian voice in the first family is chosen, but the rate group stays disabled.
    QTest::newRow("missing file: Russ in first family") << QByteArray() << QStringList{"Russian"} << QStringList{"English (English)"} << 0 << 0 << true << 0 << false;
    QTest::newRow("no Russ at all") << QByteArray() << QStringList{"English"} << QStringList{"German (German)"} << -1 << -1 << false << 0 << false;
    // Values that are not numbers fall back to the same defaults as a missing file.
    QTest::newRow("not numbers") << QByteArray("[Speech]\nSpeechIndex=abc\nSpeechOnOff=yes\nSpeedSpeak=fast\n")
                                 << QStringList{} << three << 2 << 2 << true << 0 << true;
    QTest::newRow("stored values") << QByteArray("[Speech]\nSpeechIndex=0\nSpeechOnOff=0\nSpeedSpeak=-3\n")
                                   << QStringList{} << three << 0 << 0 << false << -3 << true;
    QTest::newRow("stored rate 5") << QByteArray("[Speech]\nSpeechIndex=1\nSpeechOnOff=1\nSpeedSpeak=5\n")
                                   << QStringList{} << three << 1 << 1 << true << 5 << true;
    // An index beyond the three entries leaves GetIndexTTS at 0 but no current entry in the list,
    // with the rate group disabled.
    QTest::newRow("index beyond list") << QByteArray("[Speech]\nSpeechIndex=7\nSpeechOnOff=1\nSpeedSpeak=0\n")
                                       << QStringList{} << three << 0 << -1 << true << 0 << false;
    // A stored rate of 5 is dropped to 0 when the stored index points into the first family.
    QTest::newRow("rate of a first-family voice is not applied") << QByteArray("[Speech]\nSpeechIndex=0\nSpeechOnOff=1\nSpeedSpeak=5\n")
                                       << QStringList{"Russian"} << three << 0 << 0 << true << 0 << false;
}

void tst_SpeechSet::readSettings()
{
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(int, index);
    QFETCH(int, listIndex);
    QFETCH(bool, enabled);
    QFETCH(int, rate);
    QFETCH(bool, rateGroup);

    QTemporaryDir dir;
    if (!ini.isEmpty())
        writeIni(dir.path(), ini);
    RecordingSpeech speech(second, first, dir.path());
    TfrSpeechSet *s = speech.set();
    QCOMPARE(Sapi4VoiceCount, first.size());
    QCOMPARE(s->cbSelectSpeech->count(), first.size() + second.size());
    QCOMPARE(s->GetIndexTTS(), index);
    QCOMPARE(s->cbSelectSpeech->currentIndex(), listIndex);
    QCOMPARE(SpeechEnabled, enabled);
    QCOMPARE(s->SpeedSpeak(), rate);
    QCOMPARE(s->TrackBar2->value(), rate);
    QCOMPARE(s->RateLabel->text(), QString::number(rate));
    QCOMPARE(s->RzGroupBox1->isEnabled(), rateGroup);
    // Only a second-family choice opens a voice there, at listIndex minus the first family's size;
    // e.g. "stored rate 5" opens voice 1 at volume 100 and rate 5.
    if (listIndex >= first.size() && listIndex >= 0) {
        QCOMPARE(speech.second()->openedVoice(), listIndex - first.size());
        QCOMPARE(speech.second()->volume(), 100);
        QCOMPARE(speech.second()->rate(), rate);
    }
}

void tst_SpeechSet::writeSettingsKeepsOtherSections()
{
    QTemporaryDir dir;
    // The [Other] section and the unknown Extra key must survive the owner's writing.
    writeIni(dir.path(), "[Other]\nKeep=42\n[Speech]\nSpeechIndex=1\nSpeechOnOff=1\nSpeedSpeak=2\nExtra=x\n");
    {
        RecordingSpeech speech({"English", "Russian", "Russian+Alex"}, {}, dir.path());
        // Rate 2 stepped once to 3, entry 2 chosen and confirmed with OK.
        speech.set()->StepSpeechRate(1);
        speech.set()->cbSelectSpeech->setCurrentIndex(2);
        speech.set()->BtClickOk();
        // The file ends up with SpeechOnOff 0 although speech was on at OK, so the values kept are
        // those written when the owner is destroyed at the end of this block.
        SpeechEnabled = false;
    }
    QSettings ini(dir.path() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    QCOMPARE(ini.value("Other/Keep").toString(), QStringLiteral("42"));
    QCOMPARE(ini.value("Speech/Extra").toString(), QStringLiteral("x"));
    QCOMPARE(ini.value("Speech/SpeechIndex").toString(), QStringLiteral("2"));
    QCOMPARE(ini.value("Speech/SpeechOnOff").toString(), QStringLiteral("0"));
    QCOMPARE(ini.value("Speech/SpeedSpeak").toString(), QStringLiteral("3"));
}

void tst_SpeechSet::indexDesignatesFamily_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("family");
    QTest::addColumn<int>("voice");
    // The first family has three entries, so index 2 is its voice 2, while 3 and 4 map to
    // second-family voices 0 and 1.
    QTest::newRow("third first-family voice") << 2 << 1 << 2;
    QTest::newRow("first second-family voice") << 3 << 2 << 0;
    QTest::newRow("last second-family voice") << 4 << 2 << 1;
}

void tst_SpeechSet::indexDesignatesFamily()
{
    QFETCH(int, index);
    QFETCH(int, family);
    QFETCH(int, voice);
    QTemporaryDir dir;
    writeIni(dir.path(), "[Speech]\nSpeechIndex=" + QByteArray::number(index) + "\nSpeechOnOff=1\n");
    RecordingSpeech speech({"S5 one", "S5 two"}, {"S4 one", "S4 two", "S4 three"}, dir.path());
    QCOMPARE(Sapi4VoiceCount, 3);
    RecordingEngine *used = family == 1 ? speech.first() : speech.second();
    QCOMPARE(used->openedVoice(), voice);
    QVERIFY(Speak(QStringLiteral("Проверка"), true));
    // Both the stop and the speak events went to the family that owns the stored index.
    QCOMPARE(speech.events().size(), 2);
    for (const SpeechEvent &e : speech.events())
        QCOMPARE(e.family, family);
    QCOMPARE(speech.trace(), (QStringList{"stop", "speak! Проверка"}));
}

void tst_SpeechSet::rateSlider_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("expected");
    // The rate stays within -10 to 10, so a step past either end leaves it where it was.
    QTest::newRow("held at -10, slower") << -10 << -1 << -10;
    QTest::newRow("held at 10, faster") << 10 << 1 << 10;
    QTest::newRow("5, faster") << 5 << 1 << 6;
    QTest::newRow("0, slower") << 0 << -1 << -1;
}

void tst_SpeechSet::rateSlider()
{
    QFETCH(int, stored);
    QFETCH(int, step);
    QFETCH(int, expected);
    QTemporaryDir dir;
    writeIni(dir.path(), "[Speech]\nSpeechIndex=0\nSpeechOnOff=1\nSpeedSpeak=" + QByteArray::number(stored) + "\n");
    RecordingSpeech speech({"Russian"}, {}, dir.path());
    TfrSpeechSet *s = speech.set();
    const int callsBefore = speech.second()->rateCalls();
    s->StepSpeechRate(step);
    QCOMPARE(s->TrackBar2->value(), expected);
    QCOMPARE(s->SpeedSpeak(), expected);
    QCOMPARE(s->RateLabel->text(), QString::number(expected));
    QCOMPARE(speech.second()->rate(), expected);
    // At either end the slider does not move and the rate is not applied again.
    QCOMPARE(speech.second()->rateCalls() > callsBefore, expected != stored);
    // The rate can also be read as the SpeedSpeak property.
    QCOMPARE(s->property("SpeedSpeak").toInt(), expected);

    // The slider's own arrow keys: the spoken word, then the rate.
    s->show();
    s->TrackBar2->setFocus();
    speech.clear();
    QTest::keyClick(s->TrackBar2, step < 0 ? Qt::Key_Left : Qt::Key_Right);
    // Two stops, then the word for the direction; after that the rate moves one more step, still
    // clamped.
    QCOMPARE(speech.trace(), (QStringList{"stop", "stop", step < 0 ? "speak! Медленнее." : "speak! Быстрее."}));
    QCOMPARE(s->SpeedSpeak(), qBound(-10, expected + step, 10));
    s->hide();
}

void tst_SpeechSet::rateWithFirstFamilyChangesNothing()
{
    QTemporaryDir dir;
    writeIni(dir.path(), "[Speech]\nSpeechIndex=0\nSpeechOnOff=1\nSpeedSpeak=4\n");
    {
        RecordingSpeech speech({"German (German)"}, {"Russian"}, dir.path());
        TfrSpeechSet *s = speech.set();
        QVERIFY(!s->RzGroupBox1->isEnabled());
        // With a first-family voice chosen the request is ignored and no rate call reaches the
        // second family.
        s->ApplySpeechRate(7);
        QCOMPARE(s->SpeedSpeak(), 0);
        QCOMPARE(s->RateLabel->text(), QStringLiteral("0"));
        QCOMPARE(speech.second()->rateCalls(), 0);
    }
    QSettings ini(dir.path() + QStringLiteral("/settings.ini"), QSettings::IniFormat);
    // The stored 4 was never loaded for a first-family voice, so the 0 in effect is what is
    // written back.
    QCOMPARE(ini.value("Speech/SpeedSpeak").toString(), QStringLiteral("0"));
}

void tst_SpeechSet::handlers_data()
{
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QStringList>("trace");
    // Entering the list interrupts with its name, then queues the current entry, Russian+Alex,
    // which is the last "Russ" entry and therefore the default.
    QTest::newRow("voice list entered") << "cbSelectSpeechEnter"
        << QStringList{"stop", "stop", "speak! Выпадающий список голосов ", "speak Выбран Russian+Alex. "};
    QTest::newRow("entry picked") << "cbSelectSpeechSelect" << QStringList{"stop", "stop", "speak! Russian+Alex. "};
    QTest::newRow("OK entered") << "BtEnterOk" << QStringList{"stop", "stop", "speak! Кнопка ОК"};
    QTest::newRow("Cancel entered") << "BtEnterCancel" << QStringList{"stop", "stop", "speak! Кнопка Отмена"};
    QTest::newRow("slider entered") << "TrackBar2Enter" << QStringList{"stop", "speak! Ползунок скорость речи для SAPI5"};
    QTest::newRow("slider left") << "TrackBar2KeyDownLeft" << QStringList{"stop", "stop", "speak! Медленнее."};
    QTest::newRow("slider right") << "TrackBar2KeyDownRight" << QStringList{"stop", "stop", "speak! Быстрее."};
    // Keys other than Left and Right only stop the speech and leave the rate alone.
    QTest::newRow("slider other key") << "TrackBar2KeyDownUp" << QStringList{"stop"};
    // OK gives three stops before its spoken word, while Cancel gives a single stop and says
    // nothing.
    QTest::newRow("OK pressed") << "BtClickOk" << QStringList{"stop", "stop", "stop", "speak! Энтэр. "};
    QTest::newRow("Cancel pressed") << "BtClickCancel" << QStringList{"stop"};
}

void tst_SpeechSet::handlers()
{
    QFETCH(QString, handler);
    QFETCH(QStringList, trace);
    RecordingSpeech speech({"English", "Russian", "Russian+Alex"});
    TfrSpeechSet *s = speech.set();
    if (handler == "cbSelectSpeechEnter")
        s->cbSelectSpeechEnter();
    else if (handler == "cbSelectSpeechSelect")
        s->cbSelectSpeechSelect();
    else if (handler == "BtEnterOk")
        s->BtEnter(s->btOK);
    else if (handler == "BtEnterCancel")
        s->BtEnter(s->btCancel);
    else if (handler == "TrackBar2Enter")
        s->TrackBar2Enter();
    else if (handler == "TrackBar2KeyDownLeft")
        s->TrackBar2KeyDown(Qt::Key_Left);
    else if (handler == "TrackBar2KeyDownRight")
        s->TrackBar2KeyDown(Qt::Key_Right);
    else if (handler == "TrackBar2KeyDownUp")
        s->TrackBar2KeyDown(Qt::Key_Up);
    else if (handler == "BtClickOk")
        s->BtClickOk();
    else if (handler == "BtClickCancel")
        s->BtClickCancel();
    else
        QFAIL("unknown handler");
    QCOMPARE(speech.trace(), trace);
}

void tst_SpeechSet::okWithTypedUnknownName()
{
    RecordingSpeech speech({"English", "Russian"});
    TfrSpeechSet *s = speech.set();
    QCOMPARE(s->GetIndexTTS(), 1);
    // A typed name that matches no entry leaves the current entry at -1.
    s->cbSelectSpeech->setEditText(QStringLiteral("Nobody"));
    QCOMPARE(s->currentEntry(), -1);
    s->BtClickOk();
    QCOMPARE(s->GetIndexTTS(), -1);
    // -1 lies in the first family, which has no voice open: the confirmation switches speech off.
    QCOMPARE(SpeechEnabled, false);
    // OK still accepts the dialog even though the choice is invalid.
    QCOMPARE(s->result(), int(QDialog::Accepted));
}

void tst_SpeechSet::cancelAndCloseBox()
{
    RecordingSpeech speech({"English", "Russian", "Russian+Alex"});
    TfrSpeechSet *s = speech.set();
    QCOMPARE(s->GetIndexTTS(), 2);
    // Picking another second-family entry only names it; Cancel then opens it for this run
    // while the stored index stays.
    s->cbSelectSpeech->setCurrentIndex(0);
    s->cbSelectSpeechSelect();
    // Merely picking an entry does not open its voice; voice 2 is still open.
    QCOMPARE(speech.second()->openedVoice(), 2);
    s->BtClickCancel();
    QCOMPARE(speech.second()->openedVoice(), 0);
    QCOMPARE(s->GetIndexTTS(), 2);
    QCOMPARE(s->result(), int(QDialog::Rejected));

    // Escape is Cancel; the close box changes nothing.
    s->cbSelectSpeech->setCurrentIndex(1);
    s->show();
    QTest::keyClick(s, Qt::Key_Escape);
    QVERIFY(!s->isVisible());
    // Escape opened the newly picked voice 1, as Cancel does.
    QCOMPARE(speech.second()->openedVoice(), 1);
    s->cbSelectSpeech->setCurrentIndex(2);
    s->show();
    const int opens = speech.second()->openCalls();
    s->close();
    QVERIFY(!s->isVisible());
    // Closing through the close box makes no open call and keeps voice 1.
    QCOMPARE(speech.second()->openCalls(), opens);
    QCOMPARE(speech.second()->openedVoice(), 1);
}

void tst_SpeechSet::typingOpensTypedVoice()
{
    RecordingSpeech speech({"Russian", "Russian+Alex"}, {"English", "Russian"});
    TfrSpeechSet *s = speech.set();
    // The first family lists two entries and the second two more, so the last "Russ" entry is
    // index 3.
    QCOMPARE(s->GetIndexTTS(), 3);
    s->show();
    s->cbSelectSpeech->lineEdit()->selectAll();
    s->cbSelectSpeech->lineEdit()->setFocus();
    QTest::keyClicks(s->cbSelectSpeech->lineEdit(), QStringLiteral("English"));
    // Typing "English" selects entry 0, which belongs to the first family; that family opens its
    // voice 0 and the rate group is disabled.
    QCOMPARE(s->currentEntry(), 0);
    QCOMPARE(speech.first()->openedVoice(), 0);
    QVERIFY(!s->RzGroupBox1->isEnabled());
    QCOMPARE(s->GetIndexTTS(), 3); // only OK stores
    s->hide();
}

void tst_SpeechSet::focusAnnouncementsInShownDialog()
{
    RecordingSpeech speech({"English", "Russian"});
    TfrSpeechSet *s = speech.set();
    s->show();
    // Focus changes produce focus-in events only in the active window.
    QApplication::setActiveWindow(s);
    s->cbSelectSpeech->setFocus(Qt::TabFocusReason);
    // Polled because the entry is queued after the list's own announcement, and may arrive only
    // once events have been processed.
    QTRY_VERIFY(speech.spoken().contains(QStringLiteral("Выбран Russian. ")));
    speech.clear();
    s->btCancel->setFocus(Qt::TabFocusReason);
    // Focusing the Cancel button produces the same trace as calling BtEnter on it.
    QCOMPARE(speech.trace(), (QStringList{"stop", "stop", "speak! Кнопка Отмена"}));
    speech.clear();
    s->TrackBar2->setFocus(Qt::TabFocusReason);
    QCOMPARE(speech.trace(), (QStringList{"stop", "speak! Ползунок скорость речи для SAPI5"}));
    s->hide();
}

// Opening and closing the voice list's drop-down keeps the focus on the list: the list is
// not announced again.
void tst_SpeechSet::closingTheDropDownIsNoFocusEntry()
{
    RecordingSpeech speech({"English", "Russian"});
    TfrSpeechSet *s = speech.set();
    s->show();
    QApplication::setActiveWindow(s);
    QVERIFY(QTest::qWaitForWindowActive(s));
    s->cbSelectSpeech->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(speech.spoken().contains(QStringLiteral("Выбран Russian. ")));
    speech.clear();
    s->cbSelectSpeech->showPopup();
    QVERIFY(s->cbSelectSpeech->view()->isVisible());
    s->cbSelectSpeech->hidePopup();
    // The focus is still on the list once the drop-down has closed.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(s->cbSelectSpeech));
    // Because the list never lost the focus, it is not announced again.
    QCOMPARE(speech.trace(), QStringList());
    s->hide();
}

QTEST_MAIN(tst_SpeechSet)
#include "tst_SpeechSet.moc"
