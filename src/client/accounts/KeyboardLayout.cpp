#include "accounts/TfrmInput.h"

#include <QGuiApplication>

#if __has_include(<X11/XKBlib.h>) && defined(NOCTAVEL_WITH_X11)
#include <QtGui/qguiapplication_platform.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#define NOCTAVEL_XKB 1
#endif

#ifdef NOCTAVEL_XKB
namespace {
// The layouts of the keyboard groups in order, from the root window's XKB rule names
// (rules, model, layout, variant, options; the layout entry reads like "ru,us").
QStringList groupLayouts(Display *display)
{
    QStringList layouts;
    const Atom names = XInternAtom(display, "_XKB_RULES_NAMES", True);
    if (names == None)
        return layouts;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), names, 0, 1024, False, XA_STRING,
                           &type, &format, &count, &after, &data) != Success || !data)
        return layouts;
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char *>(data), int(count)).split('\0');
    XFree(data);
    if (parts.size() > 2) {
        for (const QByteArray &layout : parts.at(2).split(','))
            layouts << QString::fromLatin1(layout.trimmed());
    }
    return layouts;
}
}
#endif

void TfrmInput::SelectEnglishLayout()
{
#ifdef NOCTAVEL_XKB
    // Keyboard groups exist only under X11; elsewhere (offscreen, Wayland) nothing happens.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display *display = x11 ? x11->display() : nullptr;
    if (!display)
        return;
    const int group = groupLayouts(display).indexOf(QStringLiteral("us"));
    if (group < 0 || group > 3)
        return;
    XkbLockGroup(display, XkbUseCoreKbd, unsigned(group));
    XFlush(display);
#endif
}
