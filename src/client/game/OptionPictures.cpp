/*
 * Paints the option and strip pixmaps in memory with QPainter gradients on a black fill.
 */
#include "game/OptionPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace OptionPictures {

QPixmap Option(int look, const QSize &size)
{
    QColor top, bottom, border;
    // Looks 2 and 3 pick their own colours; any other value, 1 included, gets the dark resting
    // colours.
    switch (look) {
    case 2:
        top = QColor(200, 220, 255); bottom = QColor(120, 160, 230); border = QColor(0, 0, 255);
        break;
    case 3:
        top = QColor(240, 200, 255); bottom = QColor(190, 120, 220); border = QColor(91, 6, 128);
        break;
    default:
        top = QColor(40, 40, 90); bottom = QColor(10, 10, 40); border = QColor(120, 120, 180);
        break;
    }
    QPixmap pm(size);
    pm.fill(Qt::black);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    QPainterPath path;
    // The rectangle is inset by half the 3-pixel pen plus a pixel so the border stays inside the
    // pixmap; outside the rounded corners the black fill shows.
    path.addRoundedRect(QRectF(1.5, 1.5, size.width() - 3, size.height() - 3), 14, 14);
    p.fillPath(path, g);
    p.setPen(QPen(border, 3));
    p.drawPath(path);
    return pm;
}

QPixmap Strip(const QSize &size, int shade)
{
    QPixmap pm(size);
    pm.fill(Qt::black);
    QPainter p(&pm);
    QLinearGradient g(0, 0, size.width(), 0);
    g.setColorAt(0, QColor(0, 0, 0));
    // The centre colour is weighted to blue: a shade of 120 gives (40, 40, 120).
    g.setColorAt(0.5, QColor(shade / 3, shade / 3, shade));
    g.setColorAt(1, QColor(0, 0, 0));
    p.fillRect(pm.rect(), g);
    return pm;
}

}
