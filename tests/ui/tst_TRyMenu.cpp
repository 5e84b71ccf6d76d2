/*
 * Tests TRyMenu, the menu painter, and its free helpers. These cover colour lightening and
 * darkening, shortcut text, the check-mark bitmap, item measuring and drawing, and the speech that
 * accompanies menu navigation. GameWindow builds a menu bar, and DefaultRyMenu() is the painter
 * that Add() attaches to a menu or bar. Only items present at attach time are painted and
 * announced. Pixel tests draw one item into an image and probe a single point. Announcement tests
 * replay keyboard and mouse steps and compare what RecordingSpeech captured.
 */
#include "ui/TRyMenu.h"

#include "speech/RecordingEngine.h"
#include "speech/Speech.h"

#include <QtTest>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>

// The painter's colour arithmetic, measuring, painting and the spoken announcements of a
// real menu bar driven by keyboard and mouse.
class TestTRyMenu : public QObject
{
    Q_OBJECT

    // The main window's menu as the game has it (shortened).
    struct GameWindow
    {
        // The window owns the bar and the menus through Qt's parent-child ownership, so the
        // pointers below are never freed separately.
        QMainWindow window;
        QMenuBar *bar = nullptr;
        QMenu *speech = nullptr;
        QMenu *help = nullptr;

        GameWindow()
        {
            bar = window.menuBar();
            // The trailing space in this caption carries into the spoken text, which is why the
            // expectations read "Речь  " with two spaces.
            speech = bar->addMenu("Речь ");
            QAction *onOff = speech->addAction("Включить / Отключить речь");
            onOff->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
            onOff->setCheckable(true);
            // Checked, so its announcement carries the checked suffix.
            onOff->setChecked(true);
            speech->addAction("Настройки речи...");
            speech->addSeparator();
            speech->addAction("Осталось времени")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
            speech->addAction("Прочитать вопрос")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
            speech->addAction("Все варианты ответов")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
            // "Настройки" and "Выход" are plain bar actions without a drop-down. Item() does not
            // find them, because it searches only the two menus.
            bar->addAction("Настройки");
            help = bar->addMenu("Справка");
            help->addAction("Горячие клавишы")->setShortcut(QKeySequence(Qt::Key_F1));
            help->addAction("О программе");
            bar->addAction("Выход");
            window.resize(600, 300);
        }
        ~GameWindow()
        {
            // Closes every open popup, so the next test starts with none and its
            // activePopupWidget() finds its own menu.
            while (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
        }
        // Returns nullptr for a caption not found in the speech or help menu. Callers dereference
        // the result without checking, so captions must match exactly.
        QAction *Item(const QString &caption) const
        {
            for (QMenu *m : {speech, help})
                for (QAction *a : m->actions())
                    if (a->text() == caption)
                        return a;
            return nullptr;
        }
    };

    static QString Rgb(const QColor &c)
    {
        // Colours are compared as "r, g, b" text, so failures print readable values and alpha is
        // ignored.
        return QString("%1, %2, %3").arg(c.red()).arg(c.green()).arg(c.blue());
    }

private slots:
    void initTestCase()
    {
        // The default painter is parented to the application, so it lives for the whole run and is
        // shared by the tests below.
        QVERIFY(DefaultRyMenu() != nullptr);
        QCOMPARE(DefaultRyMenu()->parent(), qApp);
    }

    void colours_data()
    {
        QTest::addColumn<bool>("lighten");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("amount");
        QTest::addColumn<QColor>("expected");
        // The lighten rows follow c + (255 − c)·amount/100, rounded half to even. For example, 240
        // at 85 gives 240 + 12.75 = 252.75, which rounds to 253.
        QTest::newRow("lighten black by 50: 127.5 to the even 128")
            << true << QColor(0, 0, 0) << 50 << QColor(128, 128, 128);
        QTest::newRow("lighten 2 by 50: 128.5 to the even 128")
            << true << QColor(2, 2, 2) << 50 << QColor(128, 128, 128);
        QTest::newRow("lighten by 0 keeps the colour") << true << QColor(30, 200, 60) << 0 << QColor(30, 200, 60);
        QTest::newRow("lighten by 100 is white") << true << QColor(30, 200, 60) << 100 << QColor(255, 255, 255);
        QTest::newRow("lighten by 85") << true << QColor(240, 240, 240) << 85 << QColor(253, 253, 253);
        // Darkening subtracts amount from each channel and stops at 0: 200 − 50 = 150, 60 − 50 =
        // 10, and 30 − 50 stops at 0.
        QTest::newRow("darken by 50 stops at 0") << false << QColor(30, 200, 60) << 50 << QColor(0, 150, 10);
        QTest::newRow("darken by 0 keeps the colour") << false << QColor(30, 200, 60) << 0 << QColor(30, 200, 60);
    }
    void colours()
    {
        QFETCH(bool, lighten);
        QFETCH(QColor, colour);
        QFETCH(int, amount);
        QFETCH(QColor, expected);
        const QColor got = lighten ? LightenColor(colour, amount) : DarkenColor(colour, amount);
        QCOMPARE(Rgb(got), Rgb(expected));
    }

    void shortcutText_data()
    {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("text");
        QTest::newRow("Ctrl+Q") << QKeySequence(Qt::CTRL | Qt::Key_Q) << "Ctrl+Q";
        QTest::newRow("Ctrl+Alt+S") << QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S) << "Ctrl+Alt+S";
        // Modifiers are written as Shift, Ctrl, Alt, whatever order they were combined in.
        QTest::newRow("Shift first") << QKeySequence(Qt::ALT | Qt::SHIFT | Qt::CTRL | Qt::Key_X) << "Shift+Ctrl+Alt+X";
        QTest::newRow("F1") << QKeySequence(Qt::Key_F1) << "F1";
        // An empty sequence gives empty text.
        QTest::newRow("none") << QKeySequence() << "";
    }
    void shortcutText()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, text);
        QCOMPARE(ShortCutToText(keys), text);
    }

    void checkBitmap()
    {
        // The rows run top to bottom, with '1' for a black pixel and '0' for a white one.
        const QStringList rows = QString("000000000000-000000000000-000000000000-000000001000-"
                                         "000000011000-001000111000-001101110000-001111100000-"
                                         "000111000000-000010000000-000000000000-000000000000")
                                     .split('-');
        const QImage img = CheckBitmap().toImage();
        QCOMPARE(img.size(), QSize(12, 12));
        // The bitmap must be one bit deep as well as 12 by 12.
        QCOMPARE(CheckBitmap().depth(), 1);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                const QColor want = rows[y][x] == '1' ? Qt::black : Qt::white;
                QVERIFY2(img.pixelColor(x, y) == want, qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
            }
    }

    // Separators measure 11 once the least height is above 20, else 5; the real menu uses
    // the measured heights.
    void applyMinHeight_data()
    {
        // A value below 20 is raised to 20, and larger values are kept.
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("minHeight");
        QTest::addColumn<int>("separator");
        QTest::newRow("10 leaves 20") << 10 << 20 << 5;
        QTest::newRow("20") << 20 << 20 << 5;
        QTest::newRow("30") << 30 << 30 << 11;
    }
    void applyMinHeight()
    {
        QFETCH(int, value);
        QFETCH(int, minHeight);
        QFETCH(int, separator);
        TRyMenu painter(qApp);
        QFont font = painter.Font();
        font.setPixelSize(11); // text height + 4 stays below 20
        painter.AssignMenuFont(font);
        // This confirms the premise that the font's own height cannot push the least height past
        // 20, so the rows' values decide it.
        QVERIFY(QFontMetrics(font).height() + 4 <= 20);
        painter.ApplyMinHeight(value);
        QCOMPARE(painter.MinHeight(), minHeight);

        QMenu menu;
        QAction *item = menu.addAction("Прочитать вопрос");
        item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        QAction *sep = menu.addSeparator();
        menu.addAction("Все варианты ответов"); // a trailing separator would be collapsed
        painter.Add(&menu);
        int w = 0, h = 0;
        painter.MeasureItem(sep, false, w, h);
        QCOMPARE(h, separator);
        painter.MeasureItem(item, false, w, h);
        QCOMPARE(h, minHeight);
        // The width is the advance of the caption and shortcut text joined, plus the least height,
        // plus 15. With a least height of 20, that is the advance plus 35.
        QCOMPARE(w, QFontMetrics(font).horizontalAdvance("Прочитать вопросCtrl+Q") + minHeight + 15);
        // The real menu's geometry must match MeasureItem, which shows the attached menu lays out
        // with the painter's sizes.
        QCOMPARE(menu.actionGeometry(sep).height(), separator);
        QCOMPARE(menu.actionGeometry(item).height(), minHeight);
    }

    void paintedPixels_data()
    {
        QTest::addColumn<bool>("bar");
        QTest::addColumn<uint>("state");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<QString>("colour"); // which colour the probe must show

        // Rectangle 0,0 300x24: the gutter is max(24, 20) + 1 = 25 wide.
        QTest::newRow("drop-down gutter") << false << 0u << "Прочитать вопрос" << QPoint(3, 3) << "gutter";
        // At x = 26, just past the 25-pixel gutter, the plain menu colour shows.
        QTest::newRow("drop-down background") << false << 0u << "Прочитать вопрос" << QPoint(26, 2) << "menu";
        // Selecting a drop-down item fills the gutter area too, so (3, 3) turns to SelectedColor.
        // The frame at x = 0 is the highlight colour darkened by 50.
        QTest::newRow("selected drop-down fill") << false << uint(odSelected) << "Прочитать вопрос" << QPoint(3, 3) << "selected";
        QTest::newRow("selected drop-down frame") << false << uint(odSelected) << "Прочитать вопрос" << QPoint(0, 10) << "highlight-50";
        QTest::newRow("check box") << false << uint(odChecked) << "Включить / Отключить речь" << QPoint(2, 2) << "sellight";
        // Check mark at ((25 - 1 - 12) div 2, (24 - 12) div 2) = (6, 6); its pixel (8, 3) is set.
        QTest::newRow("check mark") << false << uint(odChecked) << "Включить / Отключить речь" << QPoint(14, 9) << "black";
        // (13, 9) is bitmap pixel (7, 3), which is clear, so the check box colour shows through.
        QTest::newRow("check mark gap") << false << uint(odChecked) << "Включить / Отключить речь" << QPoint(13, 9) << "sellight";
        // The separator line runs through y = 12, the middle of the 24-pixel height, in the
        // palette's Dark colour.
        QTest::newRow("separator line") << false << 0u << "-" << QPoint(100, 12) << "shadow";
        // Bar items use different colours from drop-down items: when selected, the button face is
        // lightened by 50 and the frame is Dark darkened by 50.
        QTest::newRow("selected bar item fill") << true << uint(odSelected) << "Речь " << QPoint(3, 3) << "face+50";
        QTest::newRow("selected bar item frame") << true << uint(odSelected) << "Речь " << QPoint(0, 10) << "shadow-50";
        // The bottom row, y = 23, keeps the fill colour, so a selected bar item has no frame along
        // its bottom edge.
        QTest::newRow("selected bar item open bottom") << true << uint(odSelected) << "Речь " << QPoint(10, 23) << "face+50";
        QTest::newRow("hot-light bar item") << true << uint(odHotLight) << "Речь " << QPoint(3, 3) << "selected";
        QTest::newRow("plain bar item") << true << 0u << "Речь " << QPoint(3, 3) << "face";
    }
    void paintedPixels()
    {
        QFETCH(bool, bar);
        QFETCH(uint, state);
        QFETCH(QString, caption);
        QFETCH(QPoint, probe);
        QFETCH(QString, colour);
        TRyMenu *painter = DefaultRyMenu();
        const QPalette pal = QApplication::palette();
        const QMap<QString, QColor> colours{
            {"gutter", painter->GutterColor()},
            {"menu", painter->MenuColor()},
            {"selected", painter->SelectedColor()},
            {"sellight", painter->SelLightColor()},
            {"highlight-50", DarkenColor(pal.color(QPalette::Highlight), 50)},
            {"shadow", pal.color(QPalette::Dark)},
            {"shadow-50", DarkenColor(pal.color(QPalette::Dark), 50)},
            {"face", pal.color(QPalette::Button)},
            {"face+50", LightenColor(pal.color(QPalette::Button), 50)},
            {"black", QColor(Qt::black)},
        };
        QAction item(caption);
        if (caption == "-")
            item.setSeparator(true);
        // The image is filled with magenta first, so a point the painter never reaches shows a
        // colour no row expects.
        QImage img(300, 24, QImage::Format_RGB32);
        img.fill(Qt::magenta);
        {
            QPainter p(&img);
            // The enclosing block ends the QPainter before the image is read.
            painter->AdvancedDrawItem(&item, bar, &p, QRect(0, 0, 300, 24), state);
        }
        QCOMPARE(Rgb(img.pixelColor(probe)), Rgb(colours.value(colour)));
    }

    // The real menu paints its attached items through the painter; a later item is left to
    // the application's style.
    void realMenuIsPainted()
    {
        QMenu menu;
        QAction *item = menu.addAction("Прочитать вопрос");
        DefaultRyMenu()->Add(&menu);
        QAction *late = menu.addAction("Позже");
        // grab() renders the menu into a pixmap without showing it.
        const QImage img = menu.grab().toImage();
        const QPoint gutter = menu.actionGeometry(item).topLeft() + QPoint(3, 3);
        QCOMPARE(Rgb(img.pixelColor(gutter)), Rgb(DefaultRyMenu()->GutterColor()));
        const QPoint lateGutter = menu.actionGeometry(late).topLeft() + QPoint(3, 3);
        // The item added after Add() is drawn by the style, so its gutter point has a different
        // colour.
        QVERIFY(Rgb(img.pixelColor(lateGutter)) != Rgb(DefaultRyMenu()->GutterColor()));
    }

    // Steps: "bar N" opens bar item N as a click would, "key Down" presses a key in the open
    // menu, "alt" presses Alt alone, "barkey Right" presses a key in the bar (or its open
    // menu), "hover N" moves the mouse over bar item N, "point CAPTION" over a drop-down item.
    void announcements_data()
    {
        // disable names a drop-down item to disable first. The spoken lists are compared whole,
        // and several rows expect fewer entries than steps.
        QTest::addColumn<QString>("disable");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("spoken");
        QTest::newRow("bar item, then first, second and third drop-down item")
            << "" << QStringList{"bar 0", "key Down", "key Down", "key Down"}
            << QStringList{"Речь  ", "Включить / Отключить речь Ctrl+Alt+S отмечено. ", "Осталось времени Ctrl+T"};
        QTest::newRow("drop-down item, then the next bar item")
            << "" << QStringList{"bar 0", "key Down", "key Right"}
            << QStringList{"Речь  ", "Включить / Отключить речь Ctrl+Alt+S отмечено. "};
        // An item without a shortcut is spoken as its caption followed by one space.
        QTest::newRow("items without shortcut")
            << "" << QStringList{"bar 2", "key Up"} << QStringList{"Справка ", "О программе "};
        // A disabled item that is also checked is announced as checked, not as disabled.
        QTest::newRow("disabled and checked item")
            << "Включить / Отключить речь" << QStringList{"bar 0", "key Down"}
            << QStringList{"Речь  ", "Включить / Отключить речь Ctrl+Alt+S отмечено. "};
        QTest::newRow("disabled item")
            << "Горячие клавишы" << QStringList{"bar 2", "key Down"}
            << QStringList{"Справка ", "Горячие клавишы F1 выключено. "};
        // Hovering over bar items speaks nothing, so the first entry comes from opening the bar
        // item.
        QTest::newRow("mouse over the bar alone is not announced")
            << "" << QStringList{"hover 0", "hover 2", "bar 2", "key Down"}
            << QStringList{"Справка ", "Горячие клавишы F1"};
        QTest::newRow("keyboard along the bar, then into a menu")
            << "" << QStringList{"alt", "barkey Right", "barkey Right", "barkey Down"}
            << QStringList{"Речь  ", "Настройки ", "Справка ", "Горячие клавишы F1"};
        QTest::newRow("mouse over drop-down items")
            << "" << QStringList{"bar 0", "point Осталось времени", "point Прочитать вопрос", "point Все варианты ответов"}
            << QStringList{"Речь  ", "Осталось времени Ctrl+T", "Все варианты ответов Ctrl+A"};
    }
    void announcements()
    {
        QFETCH(QString, disable);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, spoken);

        RecordingSpeech speech;
        QVERIFY(SpeechEnabled);
        GameWindow w;
        // The item is disabled before the bar is attached and shown, so the state is set before
        // any announcement.
        if (!disable.isEmpty())
            w.Item(disable)->setEnabled(false);
        DefaultRyMenu()->Add(w.bar);
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        // Fixing the counter makes each row start from the same point, whatever earlier tests left
        // in it.
        MenuSpeechCounter = 2; // as right after the program starts
        // Anything spoken while attaching and showing the window is dropped.
        speech.clear();

        for (const QString &step : steps) {
            const QString verb = step.section(' ', 0, 0);
            const QString arg = step.section(' ', 1);
            if (verb == "bar") {
                QAction *a = w.bar->actions().at(arg.toInt());
                // setActiveAction opens the bar item's menu as a click would; QTRY waits until the
                // popup is visible.
                w.bar->setActiveAction(a);
                QTRY_VERIFY(a->menu()->isVisible());
            } else if (verb == "key") {
                QWidget *target = QApplication::activePopupWidget();
                QVERIFY(target);
                // Only Down, Up and Right are used; any other word falls through to Right.
                const int key = arg == "Down" ? Qt::Key_Down : arg == "Up" ? Qt::Key_Up : Qt::Key_Right;
                QTest::keyClick(target, Qt::Key(key));
            } else if (verb == "alt") {
                QTest::keyClick(&w.window, Qt::Key_Alt);
                QTRY_VERIFY(w.bar->activeAction());
            } else if (verb == "barkey") {
                QWidget *target = QApplication::activePopupWidget();
                if (!target)
                    target = w.bar;
                // Before a menu opens, keys go to the bar itself, which "alt" has just activated.
                QTest::keyClick(target, arg == "Down" ? Qt::Key_Down : Qt::Key_Right);
            } else if (verb == "hover") {
                QAction *a = w.bar->actions().at(arg.toInt());
                QTest::mouseMove(w.bar, w.bar->actionGeometry(a).center());
                // The hover is delivered without waiting for any result, since nothing is expected
                // to be spoken.
                QCoreApplication::processEvents();
            } else if (verb == "point") {
                auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                QVERIFY(menu);
                QAction *a = w.Item(arg);
                QTest::mouseMove(menu, menu->actionGeometry(a).center());
                // Waiting until the menu makes the item active ensures the hover has taken effect
                // before the next step.
                QTRY_COMPARE(menu->activeAction(), a);
            }
        }
        QCOMPARE(speech.spoken(), spoken);
        // Only Speak events are checked for interrupt; other kinds of event are skipped.
        for (const SpeechEvent &e : speech.events())
            if (e.kind == SpeechEvent::Speak)
                QVERIFY2(e.interrupt, qPrintable(e.text)); // each cuts off what was playing
    }

    // Items added after attaching are not announced.
    void laterItemsAreNotAttached()
    {
        RecordingSpeech speech;
        GameWindow w;
        DefaultRyMenu()->Add(w.bar);
        QAction *late = w.help->addAction("Позже");
        // IsAttached tells items present at Add() apart from those added later, such as "Позже".
        QVERIFY(!DefaultRyMenu()->IsAttached(late));
        QVERIFY(DefaultRyMenu()->IsAttached(w.Item("О программе")));
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        MenuSpeechCounter = 0;
        w.bar->setActiveAction(w.help->menuAction());
        QTRY_VERIFY(w.help->isVisible());
        speech.clear();
        // With no item active, Up selects the last item, the late one, as the next check confirms.
        QTest::keyClick(w.help, Qt::Key_Up);
        QCOMPARE(w.help->activeAction(), late);
        // Moving onto the unattached item must speak nothing.
        QCOMPARE(speech.spoken(), QStringList());
    }
};

// A QApplication is needed, because the tests create and show widgets.
QTEST_MAIN(TestTRyMenu)
#include "tst_TRyMenu.moc"
