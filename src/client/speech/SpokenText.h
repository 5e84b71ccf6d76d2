#pragma once
#include <QChar>
#include <QString>

// The text spoken for one typed character: the Russian names of A..H (either case),
// the character itself otherwise.
QString KeyCharToSpeech(QChar Key);
// A Roman numeral read right to left ("IVXLCDM", lower case v..m for the thousand-fold
// values); 0 for an empty string, -1 when a character is no Roman symbol.
int RomanToInt(const QString &romanNumber);
