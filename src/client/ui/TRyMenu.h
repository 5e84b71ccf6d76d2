#pragma once
#include <QBitmap>
#include <QColor>
#include <QFont>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class QPainter;
class QWidget;
class TRyMenuStyle;

// Owner-draw state bits of an item, as the painter reads them.
enum TOwnerDrawStateBit : unsigned {
    odSelected = 1,
    odDisabled = 4,
    odChecked = 8,
    odDefault = 32,
    odHotLight = 64, // a menu-bar item under the mouse while no menu is open
};
using TOwnerDrawState = unsigned;

// Decides which highlighted items are announced; shared by every attached menu.
// 2 at start, so the first highlighted item is spoken.
extern int MenuSpeechCounter;

// Channels of a colour; the palette colours stand for the system colours.
void SplitRGB(const QColor &Color, quint8 &Red, quint8 &Green, quint8 &Blue);
// Each channel c becomes percent/100 * (255 - c) + c, an exact half rounding to even.
QColor LightenColor(const QColor &Color, int Percent);
// Each channel c becomes max(0, c - amount).
QColor DarkenColor(const QColor &Color, int Amount);

// "Shift+", "Ctrl+", "Alt+" in that order, then the key's name ("Ctrl+Q", "Ctrl+Alt+S", "F1");
// empty for no shortcut.
QString ShortCutToText(const QKeySequence &ShortCut);

// The 12 x 12 check mark: white with black pixels where its pattern has a 1.
const QBitmap &CheckBitmap();

// Paints the menu bar and drop-down menus attached to it in a flat style with a shaded gutter
// and speaks each attached item as it becomes highlighted: caption, shortcut and whether it
// is disabled or checked, so the player hears every command and the key that runs it.
class TRyMenu : public QObject
{
    Q_OBJECT
public:
    explicit TRyMenu(QObject *AOwner = nullptr);
    ~TRyMenu() override;

    // Attaches every item of the menu bar at every depth and paints the bar and its menus.
    // Nothing happens for no menu. Items added afterwards are not attached.
    void Add(QMenuBar *Menu);
    // The same for a pop-up menu; its items are drop-down items.
    void Add(QMenu *Menu);
    // Attaches the item and all its sub-items at every depth.
    void Add(QAction *Item);

    bool IsAttached(const QAction *Item) const { return FItems.contains(Item); }

    QColor MenuColor() const { return FMenuColor; }
    void SetMenuColor(const QColor &Value) { FMenuColor = Value; }
    QColor GutterColor() const { return FGutterColor; }
    void SetGutterColor(const QColor &Value) { FGutterColor = Value; }
    QColor SelectedColor() const { return FSelectedColor; }
    void ApplySelectedColor(const QColor &Value);
    QColor SelLightColor() const { return FSelLightColor; }
    const QFont &Font() const { return FFont; }
    void AssignMenuFont(const QFont &Value);
    int MinHeight() const { return FMinHeight; }
    // Never below 20.
    void ApplyMinHeight(int Value);
    int MinWidth() const { return FMinWidth; }
    void SetMinWidth(int Value) { FMinWidth = Value; }

    // Size of an item before it is shown. Height is an input for menu-bar items (the
    // platform's own height, kept) and an output for drop-down items.
    void MeasureItem(const QAction *Sender, bool MenuBarItem, int &Width, int &Height) const;
    // Paints one item into ARect.
    void AdvancedDrawItem(const QAction *Sender, bool MenuBarItem, QPainter *ACanvas,
                          const QRect &ARect, TOwnerDrawState State) const;
    // Called when an item becomes highlighted (State has odSelected): speaks it unless the
    // counter says to pass over it in silence, then moves the counter on.
    void ItemHighlighted(const QAction *Sender, bool MenuBarItem, TOwnerDrawState State);
    // What is spoken for the item: caption, a space, shortcut text and the state's suffix.
    static QString SpokenText(const QAction *Sender, TOwnerDrawState State);

private:
    void AttachItem(QAction *Item);
    void AttachSubItems(QAction *Item);
    void AttachWidget(QWidget *Widget);
    void MenuHovered(QAction *Item);
    void MenuBarHovered(QAction *Item);

    QFont FFont;
    QColor FGutterColor;
    QColor FMenuColor;
    QColor FSelectedColor;
    QColor FSelLightColor;
    int FMinWidth = 0;
    int FMinHeight = 20;

    TRyMenuStyle *FStyle = nullptr;
    QSet<const QAction *> FItems;
    QList<QPointer<QWidget>> FWidgets;
};

// The shared painter, created on first use with the application object as its owner (a Qt
// application must exist before fonts and palette colours can be read). Lives until the
// application object goes.
TRyMenu *DefaultRyMenu();
