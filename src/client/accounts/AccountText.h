#pragma once
#include <QString>
#include <functional>

class QWidget;

// Removes leading and trailing characters with codes 0 to 32; never returns a null text.
QString TrimText(const QString &text);
// The lower-case form used for stored and looked-up addresses.
QString LowerText(const QString &text);

// Runs one write through the transaction wrapper. True when the steps ran to their end and
// neither they nor the commit reported a server error (the wrapper swallows failures).
bool RunWrite(const std::function<void()> &steps);

// Calls fn when the keyboard focus enters the widget; not when it only returns to it
// because its window became active again.
void WhenFocused(QWidget *widget, std::function<void()> fn);
