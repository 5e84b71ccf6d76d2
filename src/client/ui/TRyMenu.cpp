#include "ui/TRyMenu.h"

#include "speech/Speech.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QToolButton>

#include <algorithm>
#include <cmath>

int MenuSpeechCounter = 2;

namespace {

const char *const kCheckPattern =
    "000000000000-000000000000-000000000000-000000001000-000000011000-001000111000-"
    "001101110000-001111100000-000111000000-000010000000-000000000000-000000000000";

QBitmap *CheckBitmapInstance = nullptr;

void FreeCheckBitmap()
{
    delete CheckBitmapInstance;
    CheckBitmapInstance = nullptr;
}

// The system colours the painter uses, read from the application's palette.
QColor BtnFace() { return QApplication::palette().color(QPalette::Active, QPalette::Button); }
QColor Highlight() { return QApplication::palette().color(QPalette::Active, QPalette::Highlight); }
QColor BtnShadow() { return QApplication::palette().color(QPalette::Active, QPalette::Dark); }

// n / 100 rounded to the nearest integer, an exact half going to the even neighbour.
int DivideBy100HalfEven(int n)
{
    int q = n / 100;
    const int r = n % 100;
    if (r > 50 || (r == 50 && (q % 2) != 0))
        ++q;
    return q;
}

// A rectangle outlined with the pen and filled with the brush, its right and bottom edges
// exclusive, as the classic owner-draw canvas draws it.
void DrawBox(QPainter *p, int l, int t, int r, int b)
{
    if (r - l < 1 || b - t < 1)
        return;
    p->drawRect(l, t, r - l - 1, b - t - 1);
}

bool IsSeparator(const QAction *a)
{
    return a->isSeparator() || a->text() == QLatin1String("-");
}

QString ShortCutText(const QAction *a)
{
    return ShortCutToText(a->shortcut());
}

} // namespace

void SplitRGB(const QColor &Color, quint8 &Red, quint8 &Green, quint8 &Blue)
{
    const QRgb rgb = Color.rgb();
    Red = quint8(qRed(rgb));
    Green = quint8(qGreen(rgb));
    Blue = quint8(qBlue(rgb));
}

QColor LightenColor(const QColor &Color, int Percent)
{
    quint8 c[3];
    SplitRGB(Color, c[0], c[1], c[2]);
    int out[3];
    // Integer arithmetic keeps exact halves exact, so 127.5 rounds to 128 as it should.
    for (int i = 0; i < 3; ++i)
        out[i] = std::clamp(DivideBy100HalfEven(Percent * (255 - c[i]) + 100 * c[i]), 0, 255);
    return QColor(out[0], out[1], out[2]);
}

QColor DarkenColor(const QColor &Color, int Amount)
{
    quint8 r, g, b;
    SplitRGB(Color, r, g, b);
    return QColor(std::max(0, r - Amount), std::max(0, g - Amount), std::max(0, b - Amount));
}

QString ShortCutToText(const QKeySequence &ShortCut)
{
    if (ShortCut.isEmpty())
        return QString();
    const QKeyCombination kc = ShortCut[0];
    const Qt::KeyboardModifiers mods = kc.keyboardModifiers();
    QString text;
    if (mods & Qt::ShiftModifier)
        text += QStringLiteral("Shift+");
    if (mods & Qt::ControlModifier)
        text += QStringLiteral("Ctrl+");
    if (mods & Qt::AltModifier)
        text += QStringLiteral("Alt+");
    return text + QKeySequence(kc.key()).toString(QKeySequence::PortableText);
}

const QBitmap &CheckBitmap()
{
    if (!CheckBitmapInstance) {
        QImage img(12, 12, QImage::Format_Mono);
        img.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        img.fill(0);
        int x = 0, y = 0;
        for (const char *s = kCheckPattern; *s; ++s) {
            if (*s == '-') {
                ++y;
                x = 0;
                continue;
            }
            if (*s == '1' && x < 12 && y < 12)
                img.setPixel(x, y, 1);
            ++x;
        }
        CheckBitmapInstance = new QBitmap(QBitmap::fromImage(img));
        // Pixmaps must go while the application still exists.
        qAddPostRoutine(FreeCheckBitmap);
    }
    return *CheckBitmapInstance;
}

// Routes the measuring and painting of attached menu items to the painter; everything else
// is the application's own style.
class TRyMenuStyle : public QProxyStyle
{
public:
    explicit TRyMenuStyle(TRyMenu *Painter) : FPainter(Painter) { setParent(Painter); }

    QSize sizeFromContents(ContentsType type, const QStyleOption *opt, const QSize &size,
                           const QWidget *w) const override
    {
        if (type == CT_MenuItem || type == CT_MenuBarItem) {
            const auto *mi = qstyleoption_cast<const QStyleOptionMenuItem *>(opt);
            bool bar = false;
            if (const QAction *a = MeasuredAction(mi, w, bar); a && (bar == (type == CT_MenuBarItem))) {
                int width = 0;
                int height = QProxyStyle::sizeFromContents(type, opt, size, w).height();
                FPainter->MeasureItem(a, bar, width, height);
                // Like the platform's own menus, a bar item gets a margin around its caption;
                // without it the caption's last letters are elided.
                if (bar)
                    width += 2 * QFontMetrics(FPainter->Font()).averageCharWidth();
                return QSize(width, height);
            }
        }
        return QProxyStyle::sizeFromContents(type, opt, size, w);
    }

    void drawControl(ControlElement element, const QStyleOption *opt, QPainter *p,
                     const QWidget *w) const override
    {
        if (element == CE_MenuItem || element == CE_MenuBarItem) {
            const auto *mi = qstyleoption_cast<const QStyleOptionMenuItem *>(opt);
            bool bar = false;
            const QAction *a = mi ? PaintedAction(mi->rect, w, bar) : nullptr;
            if (a && bar == (element == CE_MenuBarItem)) {
                TOwnerDrawState st = 0;
                if (mi->state & State_Selected) {
                    // A bar item is selected when its menu is open or the bar is driven from
                    // the keyboard; merely under the mouse it is hot-light.
                    if (!bar || (mi->state & State_Sunken) || w->hasFocus())
                        st |= odSelected;
                    else
                        st |= odHotLight;
                } else if (bar && (mi->state & State_MouseOver)) {
                    st |= odHotLight;
                }
                if (!(mi->state & State_Enabled))
                    st |= odDisabled;
                if (mi->checkType != QStyleOptionMenuItem::NotCheckable && mi->checked)
                    st |= odChecked;
                if (mi->menuItemType == QStyleOptionMenuItem::DefaultItem)
                    st |= odDefault;
                p->save();
                FPainter->AdvancedDrawItem(a, bar, p, mi->rect, st);
                p->restore();
                return;
            }
        }
        QProxyStyle::drawControl(element, opt, p, w);
    }

    int styleHint(StyleHint hint, const QStyleOption *opt, const QWidget *w,
                  QStyleHintReturn *ret) const override
    {
        // Disabled items can be highlighted, so the player hears that they are disabled;
        // Alt alone moves into the menu bar; the mouse highlights without a click.
        if (hint == SH_Menu_AllowActiveAndDisabled || hint == SH_MenuBar_AltKeyNavigation
            || hint == SH_MenuBar_MouseTracking || hint == SH_Menu_MouseTracking)
            return 1;
        return QProxyStyle::styleHint(hint, opt, w, ret);
    }

private:
    // The measuring call carries no item, only its texts: the item is the widget's first
    // attached action with that caption (or the first separator).
    const QAction *MeasuredAction(const QStyleOptionMenuItem *mi, const QWidget *w, bool &bar) const
    {
        if (!mi || !w)
            return nullptr;
        bar = qobject_cast<const QMenuBar *>(w) != nullptr;
        if (!bar && !qobject_cast<const QMenu *>(w))
            return nullptr;
        const bool sep = mi->menuItemType == QStyleOptionMenuItem::Separator;
        const QString caption = mi->text.section(QLatin1Char('\t'), 0, 0);
        for (const QAction *a : w->actions()) {
            if (!a->isVisible() || IsSeparator(a) != sep)
                continue;
            if (sep || a->text().section(QLatin1Char('\t'), 0, 0) == caption)
                return FPainter->IsAttached(a) ? a : nullptr;
        }
        return nullptr;
    }

    const QAction *PaintedAction(const QRect &r, const QWidget *w, bool &bar) const
    {
        const QAction *a = nullptr;
        if (const auto *m = qobject_cast<const QMenu *>(w)) {
            bar = false;
            a = m->actionAt(r.center());
        } else if (const auto *b = qobject_cast<const QMenuBar *>(w)) {
            bar = true;
            a = b->actionAt(r.center());
        }
        return a && FPainter->IsAttached(a) ? a : nullptr;
    }

    TRyMenu *FPainter;
};

TRyMenu::TRyMenu(QObject *AOwner) : QObject(AOwner)
{
    FFont = QApplication::font("QMenu");
    FGutterColor = BtnFace();
    FMenuColor = LightenColor(BtnFace(), 85);
    FSelectedColor = LightenColor(Highlight(), 65);
    FSelLightColor = LightenColor(Highlight(), 75);
    FStyle = new TRyMenuStyle(this);
}

TRyMenu::~TRyMenu()
{
    // Widgets that outlive the painter go back to the application's style.
    for (const QPointer<QWidget> &w : std::as_const(FWidgets))
        if (w && w->style() == FStyle)
            w->setStyle(nullptr);
}

void TRyMenu::Add(QMenuBar *Menu)
{
    if (!Menu)
        return;
    AttachWidget(Menu);
    for (QAction *a : Menu->actions()) {
        AttachItem(a);
        AttachSubItems(a);
    }
}

void TRyMenu::Add(QMenu *Menu)
{
    if (!Menu)
        return;
    AttachWidget(Menu);
    AttachSubItems(Menu->menuAction());
}

void TRyMenu::Add(QAction *Item)
{
    if (!Item)
        return;
    // The menus showing the item paint and announce it. A menu bar's overflow menu (owned
    // by its extension button) also lists the bar's items but is not one of ours.
    for (QObject *o : Item->associatedObjects()) {
        auto *w = qobject_cast<QWidget *>(o);
        if ((qobject_cast<QMenuBar *>(o) || qobject_cast<QMenu *>(o))
            && !qobject_cast<QToolButton *>(w->parentWidget()))
            AttachWidget(w);
    }
    AttachItem(Item);
    AttachSubItems(Item);
}

void TRyMenu::AttachItem(QAction *Item)
{
    if (FItems.contains(Item))
        return;
    FItems.insert(Item);
    connect(Item, &QObject::destroyed, this, [this, Item] { FItems.remove(Item); });
}

void TRyMenu::AttachSubItems(QAction *Item)
{
    QMenu *sub = Item->menu();
    if (!sub)
        return;
    AttachWidget(sub);
    for (QAction *a : sub->actions()) {
        AttachItem(a);
        if (a->menu())
            AttachSubItems(a);
    }
}

void TRyMenu::AttachWidget(QWidget *Widget)
{
    for (const QPointer<QWidget> &w : std::as_const(FWidgets))
        if (w == Widget)
            return;
    FWidgets.append(Widget);
    Widget->setStyle(FStyle);
    if (auto *bar = qobject_cast<QMenuBar *>(Widget)) {
        connect(bar, &QMenuBar::hovered, this, [this, bar](QAction *a) {
            // The bar also relays the highlights of its drop-downs; those are theirs.
            if (bar->actions().contains(a))
                MenuBarHovered(a);
        });
    } else if (auto *menu = qobject_cast<QMenu *>(Widget)) {
        connect(menu, &QMenu::hovered, this, [this, menu](QAction *a) {
            // A menu also relays the highlights of the sub-menus it opened.
            if (menu->actions().contains(a))
                MenuHovered(a);
        });
    }
}

static TOwnerDrawState HighlightState(const QAction *a)
{
    TOwnerDrawState st = odSelected;
    if (!a->isEnabled())
        st |= odDisabled;
    if (a->isCheckable() && a->isChecked())
        st |= odChecked;
    return st;
}

void TRyMenu::MenuHovered(QAction *Item)
{
    if (FItems.contains(Item))
        ItemHighlighted(Item, false, HighlightState(Item));
}

void TRyMenu::MenuBarHovered(QAction *Item)
{
    // Only keyboard moves and open menus make a bar item current; the mouse merely over the
    // bar is hot-light and brings no signal, so it is never announced.
    if (FItems.contains(Item))
        ItemHighlighted(Item, true, HighlightState(Item));
}

void TRyMenu::ApplySelectedColor(const QColor &Value)
{
    FSelectedColor = Value;
    FSelLightColor = LightenColor(Value, 75);
}

void TRyMenu::AssignMenuFont(const QFont &Value) { FFont = Value; }

void TRyMenu::ApplyMinHeight(int Value) { FMinHeight = std::max(20, Value); }

void TRyMenu::MeasureItem(const QAction *Sender, bool MenuBarItem, int &Width, int &Height) const
{
    const QFontMetrics fm(FFont);
    if (MenuBarItem) {
        Width = fm.horizontalAdvance(Sender->text());
        return;
    }
    Height = std::max(fm.height() + 4, FMinHeight);
    Width = std::max(FMinWidth, fm.horizontalAdvance(Sender->text() + ShortCutText(Sender)) + Height + 15);
    if (IsSeparator(Sender))
        Height = Height > 20 ? 11 : 5;
}

QString TRyMenu::SpokenText(const QAction *Sender, TOwnerDrawState State)
{
    QString suffix;
    if (State & odDisabled)
        suffix = QStringLiteral(" выключено. ");
    if (State & odChecked)
        suffix = QStringLiteral(" отмечено. ");
    return Sender->text() + QLatin1Char(' ') + ShortCutText(Sender) + suffix;
}

void TRyMenu::ItemHighlighted(const QAction *Sender, bool MenuBarItem, TOwnerDrawState State)
{
    if (!(State & odSelected))
        return;
    // 1 passes the item over in silence and lets the speech in progress go on.
    if (MenuSpeechCounter != 1)
        Speak(SpokenText(Sender, State), true);
    if (MenuBarItem)
        MenuSpeechCounter = 2;
    else if (MenuSpeechCounter > 0)
        --MenuSpeechCounter;
}

void TRyMenu::AdvancedDrawItem(const QAction *Sender, bool MenuBarItem, QPainter *ACanvas,
                               const QRect &ARect, TOwnerDrawState State) const
{
    QPainter *p = ACanvas;
    int L = ARect.left();
    const int T = ARect.top();
    int Rt = ARect.left() + ARect.width(); // right and bottom exclusive
    const int B = ARect.top() + ARect.height();
    const bool sep = IsSeparator(Sender);
    const bool selected = State & odSelected;

    const QFontMetrics fm(FFont);
    const int w = sep ? fm.height() + 4 : B - T;
    const int g = std::max(w, FMinHeight) + 1;

    p->setRenderHint(QPainter::Antialiasing, false);
    p->setFont(FFont);
    QPen pen(DarkenColor(Highlight(), 50), 1);
    p->setPen(pen);

    if (MenuBarItem && selected) {
        p->fillRect(QRect(L, T, Rt - L, B - T), LightenColor(BtnFace(), 50));
        p->setPen(QPen(DarkenColor(BtnShadow(), 50), 1));
        // Left, top and right edge: the open side joins the drop-down below.
        const QPoint frame[] = {QPoint(L, B - 1), QPoint(L, T), QPoint(Rt - 1, T), QPoint(Rt - 1, B - 1)};
        p->drawPolyline(frame, 4);
    } else if (!MenuBarItem && selected) {
        p->setBrush(FSelectedColor);
        DrawBox(p, L, T, Rt, B);
    } else if (MenuBarItem && (State & odHotLight)) {
        p->setPen(QPen(DarkenColor(Highlight(), 50), 1));
        p->setBrush(FSelectedColor);
        DrawBox(p, L, T, Rt, B);
    } else if (MenuBarItem) {
        p->fillRect(QRect(L, T, Rt - L, B - T), BtnFace());
    } else {
        p->fillRect(QRect(L, T, g, B - T), FGutterColor);
        p->fillRect(QRect(L + g, T, Rt - L - g, B - T), FMenuColor);
    }

    if (State & odChecked) {
        p->setPen(QPen(DarkenColor(Highlight(), 50), 1));
        p->setBrush(FSelLightColor);
        DrawBox(p, L + 1, T + 1, L + g - 2, B - 1);
        // C++ division truncates toward zero, as the placement rule asks.
        p->setPen(Qt::black);
        p->setBackgroundMode(Qt::TransparentMode);
        p->drawPixmap((L + g - 1 - 12) / 2, (T + B - 12) / 2, CheckBitmap());
    }

    QFont font = FFont;
    if (State & odDefault)
        font.setBold(true);
    p->setFont(font);
    p->setBackgroundMode(Qt::TransparentMode);
    p->setBrush(Qt::NoBrush);

    if (!MenuBarItem)
        L += g + 5;

    if (sep) {
        p->setPen(QPen(BtnShadow(), 1));
        const int y = T + (B - T) / 2;
        p->drawLine(L, y, Rt, y);
        return;
    }

    p->setPen((State & odDisabled) ? QColor(128, 128, 128) : QColor(Qt::black));
    const QFontMetrics tfm(font);
    const auto drawLine = [&](const QString &text, int hAlign) {
        const QRect r(L, T, std::max(0, Rt - L), B - T);
        const int flags = hAlign | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic
                          | Qt::TextDontClip;
        const QString shown = tfm.elidedText(text, Qt::ElideRight, r.width(), Qt::TextShowMnemonic);
        p->drawText(r, flags, shown);
    };
    drawLine(Sender->text(), MenuBarItem ? Qt::AlignHCenter : Qt::AlignLeft);
    const QString sc = ShortCutText(Sender);
    if (!sc.isEmpty()) {
        Rt -= 5;
        drawLine(sc, Qt::AlignRight);
    }
}

TRyMenu *DefaultRyMenu()
{
    static QPointer<TRyMenu> instance;
    if (!instance && qApp)
        instance = new TRyMenu(qApp);
    return instance;
}
