#include "game/TfrHotKey.h"

#include "speech/RecordingEngine.h"
#include "speech/Speech.h"

#include <QtTest>
#include <QPlainTextEdit>
#include <QPushButton>

// The hot-key help: its text, and what it says as it opens and closes.
class TestTfrHotKey : public QObject
{
    Q_OBJECT

private slots:
    void windowAndText()
    {
        TfrHotKey w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Горячие клавиши!"));
        QCOMPARE(w.size(), QSize(390, 281));
        QCOMPARE(w.Memo1->height(), 239);
        QVERIFY(w.Memo1->isReadOnly());
        QCOMPARE(w.Memo1->font().pixelSize(), 13);
        QCOMPARE(w.btOK->text(), QStringLiteral("ОК"));
        QVERIFY(w.btOK->isDefault());
        const QStringList lines = w.Memo1->toPlainText().split('\n');
        QCOMPARE(lines.size(), 11);
        QCOMPARE(lines.first(), QStringLiteral("Клавиши с цифрами  1, 2, 3, 4  - Осуществляют выбор "));
        QCOMPARE(lines.at(1), QStringLiteral("соответствующего варианта ответа."));
        QCOMPARE(lines.at(2), QStringLiteral("Ctrl+Alt+S - Включить / Отключить речь."));
        QCOMPARE(lines.last(), QStringLiteral("Ctrl+пробел  - Прервать чтение текущей фразы."));
        QCOMPARE(w.Memo1->toPlainText(), HotKeyHelpText());
    }

    // Opening cuts off what was being said and reads the whole list from its first line;
    // the text has the focus, so the button's name does not cut the list off.
    void openingSpeaksTheList()
    {
        RecordingSpeech speech;
        Speak(QStringLiteral("Вопрос №5"), false);
        TfrHotKey w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTRY_COMPARE(speech.trace(), (QStringList{"speak Вопрос №5", "stop", "stop", "speak! " + HotKeyHelpText()}));
        QCOMPARE(w.focusWidget(), w.Memo1);
    }

    // Closing by the button silences the voice, by Enter or by click; Tab onto it names it.
    void buttonSilences_data()
    {
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("click") << false;
        QTest::newRow("Enter") << true;
    }
    void buttonSilences()
    {
        QFETCH(bool, byEnter);
        RecordingSpeech speech;
        TfrHotKey w;
        w.open();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTRY_VERIFY(!speech.spoken().isEmpty()); // the list
        speech.clear();
        QTest::keyClick(w.Memo1, Qt::Key_Tab);
        QCOMPARE(w.focusWidget(), w.btOK);
        if (byEnter)
            QTest::keyClick(w.btOK, Qt::Key_Return);
        else
            QTest::mouseClick(w.btOK, Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(speech.trace(), (QStringList{"stop", "speak! Кнопка ОК", "stop"}));
    }

    // Coming back to the window reads the list again; the button that kept the focus is not
    // named again, so its name does not cut the list off.
    void reactivationDoesNotNameTheButton()
    {
        RecordingSpeech speech;
        TfrHotKey w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(w.Memo1, Qt::Key_Tab);
        QCOMPARE(w.focusWidget(), w.btOK);
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        speech.clear();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(w.focusWidget(), w.btOK);
        QCOMPARE(speech.trace(), (QStringList{"stop", "stop", "speak! " + HotKeyHelpText()}));
    }
};

QTEST_MAIN(TestTfrHotKey)
#include "tst_TfrHotKey.moc"
