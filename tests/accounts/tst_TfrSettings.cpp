/*
 * Tests the automatic sign-in settings dialog: how it loads the stored flag, that Cancel restores
 * the flag and writes nothing, what OK writes to the store, and what the dialog speaks as the
 * focus moves. The global SettingsLoadedOnce decides whether loading a checked flag is announced
 * like a click. init() clears the store and the session before each test.
 */
#include "AccountsTestSupport.h"
#include "accounts/TfrSettings.h"
#include "speech/RecordingEngine.h"
#include "speech/SpokenMessageDlg.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QPushButton>

namespace {
// The exact announcements of a click that checks or clears the check box.
const QString kClickOn = QStringLiteral("Флажок. Автоматическая авторизация Отмечено. ");
const QString kClickOff = QStringLiteral("Флажок. Автоматическая авторизация Неотмечено. ");
}

class TestTfrSettings : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        clearStore();
        resetSession();
    }
    void load_data();
    void load();
    void cancelRestoresAndWritesNothing();
    void save_data();
    void save();
    void focusAnnouncements();
};

void TestTfrSettings::load_data()
{
    QTest::addColumn<QString>("stored");     // empty: no value
    QTest::addColumn<bool>("loadedBefore");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QStringList>("spoken");
    // Only a checked flag loaded while SettingsLoadedOnce is already true is announced; a first
    // load and an unchecked flag stay silent.
    QTest::newRow("no value, first opening") << QString() << false << false << QStringList();
    QTest::newRow("no value, later opening") << QString() << true << false << QStringList();
    QTest::newRow("on, first opening") << "1" << false << true << QStringList();
    QTest::newRow("on, second opening") << "1" << true << true << QStringList{kClickOn};
    QTest::newRow("off, second opening") << "0" << true << false << QStringList();
}

void TestTfrSettings::load()
{
    QFETCH(QString, stored);
    QFETCH(bool, loadedBefore);
    QFETCH(bool, checked);
    QFETCH(QStringList, spoken);
    if (!stored.isEmpty())
        writeStore(stored, QStringLiteral("a@b.ru"), QStringLiteral("digest"));
    SettingsLoadedOnce = loadedBefore;
    RecordingSpeech speech;
    TfrSettings frm;
    QCOMPARE(frm.chAutoLogin->isChecked(), checked);
    QCOMPARE(speech.spoken(), spoken);
    // Constructing the dialog marks the settings as loaded, whatever the flag was before.
    QVERIFY(SettingsLoadedOnce);

    // The first button has the focus and is announced when the window shows.
    speech.clear();
    frm.show();
    QVERIFY(QTest::qWaitForWindowActive(&frm));
    QCOMPARE(speech.spoken(), QStringList{QStringLiteral("Кнопка Сохранить")});
}

void TestTfrSettings::cancelRestoresAndWritesNothing()
{
    writeStore(QStringLiteral("1"), QStringLiteral("a@b.ru"), QStringLiteral("digest"));
    const StoreValues before = readStore();
    SessionLogin = QStringLiteral("other@b.ru");
    SessionPasswordHash = QStringLiteral("otherdigest");
    SettingsLoadedOnce = true;
    RecordingSpeech speech;
    TfrSettings frm;
    frm.show();
    frm.chAutoLogin->click();
    QVERIFY(!frm.chAutoLogin->isChecked());
    speech.clear();
    frm.btCancel->click();
    // Restored before closing, and the restore is announced like a click.
    QVERIFY(frm.chAutoLogin->isChecked());
    QVERIFY(speech.spoken().contains(kClickOn));
    QCOMPARE(frm.result(), int(mrCancel));
    QVERIFY(!frm.isVisible());
    QVERIFY(readStore() == before);
}

void TestTfrSettings::save_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("check");
    QTest::newRow("on from nothing") << QString() << true;
    QTest::newRow("on replaces old account") << "1" << true;
    QTest::newRow("off") << "1" << false;
}

void TestTfrSettings::save()
{
    QFETCH(QString, stored);
    QFETCH(bool, check);
    if (!stored.isEmpty())
        writeStore(stored, QStringLiteral("old@b.ru"), QStringLiteral("olddigest"));
    SessionLogin = QStringLiteral("player@b.ru");
    SessionPasswordHash = TDataModule1::md5(QStringLiteral("pw"));
    TfrSettings frm;
    frm.show();
    frm.chAutoLogin->setChecked(check);
    frm.btOK->click();
    QCOMPARE(frm.result(), int(mrOk));
    const StoreValues v = readStore();
    // Checked stores '1' with the session login and password digest; unchecked stores '0' and
    // empties both.
    QCOMPARE(v.autoLogin, check ? QStringLiteral("1") : QStringLiteral("0"));
    QCOMPARE(v.login, check ? SessionLogin : QString());
    QCOMPARE(v.pass, check ? SessionPasswordHash : QString());
    // The saved store file must not be readable by group or others.
    QCOMPARE(QFileInfo(storeFileName()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
}

void TestTfrSettings::focusAnnouncements()
{
    SettingsLoadedOnce = true;
    RecordingSpeech speech;
    TfrSettings frm;
    frm.show();
    QVERIFY(QTest::qWaitForWindowActive(&frm));
    speech.clear();
    frm.chAutoLogin->setFocus();
    // Focusing the check box speaks its label and then, as a separate call, its current state.
    QCOMPARE(speech.trace(), (QStringList{QStringLiteral("stop"), QStringLiteral("stop"),
                                          QStringLiteral("speak! Флажок. Автоматическая авторизация "),
                                          QStringLiteral("speak Неотмечено. ")}));
    speech.clear();
    QTest::keyClick(frm.chAutoLogin, Qt::Key_Space);
    QCOMPARE(speech.spoken(), QStringList{kClickOn});
    speech.clear();
    frm.btCancel->setFocus();
    QCOMPARE(speech.trace(), (QStringList{QStringLiteral("stop"), QStringLiteral("stop"), QStringLiteral("speak! Кнопка Отмена")}));
    // Toggling the box and moving the focus never write the store.
    QCOMPARE(readStore().hasAutoLogin, false);
}

NOCTAVEL_ACCOUNTS_TEST_MAIN(TestTfrSettings)
#include "tst_TfrSettings.moc"
