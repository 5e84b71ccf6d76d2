/*
 * Turns single typed characters into spoken text and converts Roman numerals to integers, both as
 * free functions.
 */
#include "speech/SpokenText.h"

QString KeyCharToSpeech(QChar Key)
{
    static const char16_t *const names[] = {u"А ", u"Бэ ", u"Цэ ", u"Дэ ", u"Йе ", u"Эф ", u"Гэ ", u"Аш "};
    const char16_t c = Key.unicode();
    if (c >= u'A' && c <= u'H')
        return QString::fromUtf16(names[c - u'A']);
    if (c >= u'a' && c <= u'h')
        return QString::fromUtf16(names[c - u'a']);
    return QString(Key);
}

int RomanToInt(const QString &romanNumber)
{
    static const QString symbols = QStringLiteral("IVXLCDMvxlcdm");
    static const int values[] = {1, 5, 10, 50, 100, 500, 1000, 5000, 10000, 50000, 100000, 500000, 1000000};
    int sum = 0;
    int previous = 0;
    for (qsizetype i = romanNumber.size() - 1; i >= 0; --i) {
        const qsizetype k = symbols.indexOf(romanNumber.at(i));
        if (k < 0)
            return -1;
        int value = values[k];
        // previous keeps its sign, so a subtracted symbol makes the one to its left count again
        if (previous > value)
            value = -value;
        sum += value;
        previous = value;
    }
    return sum;
}
