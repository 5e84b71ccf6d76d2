/*
 * Checks the about dialog's title, size, label texts, bold organisation label and OK button
 * against fixed values, with the version label matched against EXPECTED_VERSION set by the build.
 * It then runs the dialog modally, closes it with Return, and uses a recording speech engine to
 * confirm that nothing was spoken.
 */
#include "game/TAboutBox.h"

#include "speech/RecordingEngine.h"

#include <QtTest>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

// The about window: its texts, the version the build sets, and its silence.
class TestTAboutBox : public QObject
{
    Q_OBJECT

private slots:
    void showsVersionAndSpeaksNothing()
    {
        RecordingSpeech speech;
        QWidget owner;
        owner.setGeometry(10, 10, 200, 150);
        owner.show();
        TAboutBox box(&owner);
        QCOMPARE(box.windowTitle(), QStringLiteral("О программе"));
        QCOMPARE(box.size(), QSize(326, 200));
        QCOMPARE(box.lblVersion->text(), QStringLiteral(EXPECTED_VERSION));
        QCOMPARE(box.ProductName->text(), QStringLiteral("Программа: Noctavel ОО «Дорван»"));
        QCOMPARE(box.Copyright->text(), QStringLiteral("Организация: ОО «Дорван»"));
        QVERIFY(box.Copyright->font().bold());
        QVERIFY(box.Comments->text().startsWith(QStringLiteral("Разработчик программы:\n")));
        QCOMPARE(box.OKButton->text(), QStringLiteral("OK"));
        // The checks and the key press are queued on a zero-length timer so they run inside
        // exec()'s event loop, after the dialog is shown and placed. Pressing Return there makes
        // exec() return Accepted; a centre within 2 pixels of the screen's centre counts as
        // centred.
        QTimer::singleShot(0, &box, [&] {
            // Centred on the screen, not on its owner.
            const QPoint screenCentre = box.screen()->availableGeometry().center();
            QVERIFY((box.frameGeometry().center() - screenCentre).manhattanLength() <= 2);
            QTest::keyClick(&box, Qt::Key_Return);
        });
        QCOMPARE(box.exec(), int(QDialog::Accepted));
        QCOMPARE(speech.trace(), QStringList());
    }
};

QTEST_MAIN(TestTAboutBox)
#include "tst_TAboutBox.moc"
