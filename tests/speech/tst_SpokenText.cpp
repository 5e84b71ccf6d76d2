/*
 * Checks two speech text helpers, each called both as a free function and through a recording
 * engine's speech set, and both forms must give the same result on every row. Roman numeral
 * parsing gets malformed, lower-case and long inputs. Key-to-speech conversion maps some Latin
 * letters to Russian letter names and passes other characters through.
 */
#include "speech/RecordingEngine.h"
#include "speech/SpokenText.h"
#include "speech/TfrSpeechSet.h"

#include <QtTest>

class tst_SpokenText : public QObject
{
    Q_OBJECT
private slots:
    void romanToInt_data();
    void romanToInt();
    void keyCharToSpeech_data();
    void keyCharToSpeech();
};

void tst_SpokenText::romanToInt_data()
{
    QTest::addColumn<QString>("roman");
    QTest::addColumn<int>("value");
    // Malformed numerals are not rejected: IIII gives 4, IIX 10, IVX 6 and VX 5, and an empty
    // string gives 0.
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("XIV") << "XIV" << 14;
    QTest::newRow("MCMXCIV") << "MCMXCIV" << 1994;
    QTest::newRow("IIII") << "IIII" << 4;
    QTest::newRow("IIX") << "IIX" << 10;
    QTest::newRow("IVX") << "IVX" << 6;
    QTest::newRow("VX") << "VX" << 5;
    // Lower-case x, v and m count a thousand times their capital (x is 10000, Mv is 5000 minus
    // 1000 = 4000, mM is 1000000 plus 1000), yet xiv and a leading space both give -1.
    QTest::newRow("x thousand-fold") << "x" << 10000;
    QTest::newRow("Mv") << "Mv" << 4000;
    QTest::newRow("mM") << "mM" << 1001000;
    QTest::newRow("lower-case i") << "xiv" << -1;
    QTest::newRow("leading space") << " XIV" << -1;
    QTest::newRow("300 times I") << QString(300, QLatin1Char('I')) << 300;
}

void tst_SpokenText::romanToInt()
{
    QFETCH(QString, roman);
    QFETCH(int, value);
    QCOMPARE(RomanToInt(roman), value);
    RecordingSpeech speech;
    QCOMPARE(speech.set()->RomanToInt(roman), value);
}

void tst_SpokenText::keyCharToSpeech_data()
{
    QTest::addColumn<QChar>("key");
    QTest::addColumn<QString>("spoken");
    // Letters with a Russian name get that name plus a trailing space, in either case; I, z,
    // digits, punctuation, Cyrillic letters and control characters come back unchanged with no
    // space.
    QTest::newRow("a") << QChar(u'a') << QString::fromUtf16(u"А ");
    QTest::newRow("B") << QChar(u'B') << QString::fromUtf16(u"Бэ ");
    QTest::newRow("c") << QChar(u'c') << QString::fromUtf16(u"Цэ ");
    QTest::newRow("D") << QChar(u'D') << QString::fromUtf16(u"Дэ ");
    QTest::newRow("E") << QChar(u'E') << QString::fromUtf16(u"Йе ");
    QTest::newRow("f") << QChar(u'f') << QString::fromUtf16(u"Эф ");
    QTest::newRow("G") << QChar(u'G') << QString::fromUtf16(u"Гэ ");
    QTest::newRow("h") << QChar(u'h') << QString::fromUtf16(u"Аш ");
    QTest::newRow("I") << QChar(u'I') << QStringLiteral("I");
    QTest::newRow("z") << QChar(u'z') << QStringLiteral("z");
    QTest::newRow("digit") << QChar(u'7') << QStringLiteral("7");
    QTest::newRow("at") << QChar(u'@') << QStringLiteral("@");
    QTest::newRow("dot") << QChar(u'.') << QStringLiteral(".");
    QTest::newRow("cyrillic") << QChar(u'ж') << QString::fromUtf16(u"ж");
    QTest::newRow("backspace") << QChar(8) << QString(QChar(8));
}

void tst_SpokenText::keyCharToSpeech()
{
    QFETCH(QChar, key);
    QFETCH(QString, spoken);
    QCOMPARE(KeyCharToSpeech(key), spoken);
    RecordingSpeech speech;
    QCOMPARE(speech.set()->LatToRusForSpeech(key), spoken);
}

QTEST_MAIN(tst_SpokenText)
#include "tst_SpokenText.moc"
