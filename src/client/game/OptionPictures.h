#pragma once
#include <QPixmap>
#include <QSize>

// Our own drawings for the main window, made at run time so no picture files are needed.
namespace OptionPictures {
// look: 1 at rest, 2 highlighted, 3 the right option.
QPixmap Option(int look, const QSize &size = QSize(400, 48));
// A dark decorative strip or background.
QPixmap Strip(const QSize &size, int shade);
}
