/*
 * Provides two back-ends behind HotKeySource and the factories that choose between them. The X11
 * one grabs key combinations on every root window through xcb and reads the matching key events
 * with a native event filter. The application one filters Qt key events on the application object.
 * Both keep a map from registration id to key combination. On a matching press they post
 * WMHotKey(id) through the event queue; matching releases are swallowed without a signal.
 * CreateHotKeySource tries X11 first and falls back to the in-application source, speaking a
 * notice the first time it falls back.
 */
#include "game/HotKeySource.h"

#include "speech/Speech.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QKeyEvent>
#include <QList>
#include <QMetaObject>

#ifdef NOCTAVEL_HAVE_XCB
#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#endif

namespace {

// Posted rather than called, as the system posts its hot-key message: the handler may run
// nested event loops (pauses, dialogs), which must not start inside event dispatching.
void PostHotKey(HotKeySource *source, int id)
{
    // The source is the context object, so if it is destroyed before the queued call runs, Qt
    // drops the call instead of emitting on a dead object.
    QMetaObject::invokeMethod(source, [source, id] { emit source->WMHotKey(id); }, Qt::QueuedConnection);
}

// Keys caught inside the application: a filter on the application object sees each key event
// before any window or widget does, also while a modal window blocks the main window.
class ApplicationHotKeySource final : public HotKeySource
{
public:
    explicit ApplicationHotKeySource(QObject *parent) : HotKeySource(parent)
    {
        // Installed on the application object, so this filter sees key events for every object;
        // the destructor removes it only while the application still exists.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~ApplicationHotKeySource() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
    }

    // A combination already held by a different id is refused. The same id may be registered again
    // and then replaces its old key: id 2 asking for Ctrl+Q while id 1 holds it gives false, but
    // id 1 asking for Ctrl+T moves id 1 to Ctrl+T.
    bool RegisterHotKey(int id, Qt::KeyboardModifiers modifiers, int key) override
    {
        for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it)
            if (it.key() != id && it.value().modifiers == modifiers && it.value().key == key)
                return false;
        m_keys.insert(id, {modifiers, key});
        return true;
    }
    void UnregisterHotKey(int id) override { m_keys.remove(id); }
    bool IsRegistered(int id) const override { return m_keys.contains(id); }
    bool SystemWide() const override { return false; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type t = event->type();
        // Only these three event types can carry a hot key; everything else goes to the base
        // filter untouched.
        if (t != QEvent::KeyPress && t != QEvent::KeyRelease && t != QEvent::ShortcutOverride)
            return QObject::eventFilter(watched, event);
        auto *k = static_cast<QKeyEvent *>(event);
        // Keypad digits are other keys, as they are for the system's hot keys.
        const Qt::KeyboardModifiers mods = k->modifiers();
        // Modifiers must match exactly, so Ctrl+Shift+Q does not fire a Ctrl+Q registration.
        for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it) {
            if (it.value().key != k->key() || it.value().modifiers != mods)
                continue;
            if (t == QEvent::ShortcutOverride) {
                event->accept(); // no shortcut of a window may take it
                return true;
            }
            // Only a press posts the signal, and an auto-repeated press posts again each time; the
            // release of a registered key is still consumed so no widget sees half of the pair.
            if (t == QEvent::KeyPress)
                PostHotKey(this, it.key());
            return true;
        }
        // Keys that are not registered pass on to their widget as usual.
        return false;
    }

private:
    struct Key
    {
        Qt::KeyboardModifiers modifiers;
        int key;
    };
    QHash<int, Key> m_keys;
};

#ifdef NOCTAVEL_HAVE_XCB

// Passive grabs on every root window. The server then hands the key to us alone, whichever
// window has the focus, and the focused program never sees it.
class X11HotKeySource final : public HotKeySource, public QAbstractNativeEventFilter
{
public:
    X11HotKeySource(xcb_connection_t *conn, QObject *parent) : HotKeySource(parent), m_conn(conn)
    {
        // Every screen's root window is collected, because grabs are made per root and key events
        // report the root they were grabbed on.
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(m_conn)); it.rem; xcb_screen_next(&it))
            m_roots.append(it.data->root);
        // This table turns keysyms into keycodes for RegisterHotKey and FindNumLockMask; it is
        // freed in the destructor.
        m_symbols = xcb_key_symbols_alloc(m_conn);
        // The Num Lock bit is looked up once here and then used for every grab, ungrab and
        // incoming event.
        m_numLock = FindNumLockMask();
        QAbstractEventDispatcher::instance()->installNativeEventFilter(this);
    }
    ~X11HotKeySource() override
    {
        if (auto *d = QAbstractEventDispatcher::instance())
            d->removeNativeEventFilter(this);
        // The ids are copied first because UnregisterHotKey erases from m_grabs while this loop
        // runs.
        const QList<int> ids = m_grabs.keys();
        for (int id : ids)
            UnregisterHotKey(id);
        xcb_key_symbols_free(m_symbols);
    }

    bool RegisterHotKey(int id, Qt::KeyboardModifiers modifiers, int key) override
    {
        // Any old grab of this id is dropped first, so if the new registration fails the id ends
        // up with no key at all.
        UnregisterHotKey(id);
        const xcb_keysym_t sym = KeySymOf(key);
        // Keys that KeySymOf cannot map return 0 and cannot be registered.
        if (!sym)
            return false;
        Grab g;
        g.modifiers = ModMask(modifiers);
        // One keysym can sit on several keycodes; each distinct one is grabbed. The list ends at
        // the zero entry and is freed here.
        if (xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols, sym)) {
            for (xcb_keycode_t *c = codes; *c != XCB_NO_SYMBOL; ++c)
                if (!g.codes.contains(*c))
                    g.codes.append(*c);
            free(codes);
        }
        if (g.codes.isEmpty())
            return false;
        // Each grab wants the exact modifier state, so the lock keys' states are grabbed too.
        QList<xcb_void_cookie_t> cookies;
        // The number of grabs is roots times keycodes times four lock states; one screen and one
        // keycode give four grab requests.
        for (xcb_window_t root : m_roots)
            for (xcb_keycode_t code : g.codes)
                for (uint16_t locks : LockCombinations())
                    cookies.append(xcb_grab_key_checked(m_conn, 0, root, g.modifiers | locks, code,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        // Every cookie is checked before deciding, so no error reply is left unread even after the
        // first failure.
        bool ok = true;
        for (const xcb_void_cookie_t &c : cookies)
            if (xcb_generic_error_t *e = xcb_request_check(m_conn, c)) {
                ok = false; // BadAccess: another program holds the combination
                free(e);
            }
        if (!ok) {
            // A partial success is not kept: every combination that was requested is ungrabbed
            // again.
            Ungrab(g);
            return false;
        }
        m_grabs.insert(id, g);
        return true;
    }

    void UnregisterHotKey(int id) override
    {
        auto it = m_grabs.find(id);
        if (it == m_grabs.end())
            return;
        Ungrab(*it);
        m_grabs.erase(it);
    }
    bool IsRegistered(int id) const override { return m_grabs.contains(id); }
    bool SystemWide() const override { return true; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        // Only raw xcb events are examined; other native event kinds pass through.
        if (eventType != "xcb_generic_event_t")
            return false;
        auto *ev = static_cast<xcb_generic_event_t *>(message);
        // The top bit marks events sent by another client, so it is masked off and such key events
        // are handled like real ones.
        const uint8_t type = ev->response_type & ~0x80;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        auto *k = reinterpret_cast<xcb_key_press_event_t *>(ev);
        // Grabbed keys are reported on the root window; keys typed into one of our own windows
        // carry that window and are left to Qt.
        if (!m_roots.contains(k->event))
            return false; // an ordinary key of one of our windows
        // Lock bits and pointer-button bits are dropped before comparing. For example, a state of
        // Control plus Caps Lock plus Num Lock on Mod2 (0x4 | 0x2 | 0x10) leaves 0x4, which equals
        // ModMask(Qt::ControlModifier).
        const uint16_t mods = k->state & kModifierBits & ~(XCB_MOD_MASK_LOCK | m_numLock);
        for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it) {
            if (it.value().modifiers != mods || !it.value().codes.contains(k->detail))
                continue;
            // A release of a grabbed key is consumed without a signal, as the press already posted
            // one.
            if (type == XCB_KEY_PRESS)
                PostHotKey(this, it.key());
            return true;
        }
        return false;
    }

private:
    struct Grab
    {
        uint16_t modifiers = 0;
        QList<xcb_keycode_t> codes;
    };
    // These low eight bits are the modifier keys; the bits above them report pointer buttons.
    static constexpr uint16_t kModifierBits = 0xff; // Shift, Lock, Control, Mod1..Mod5

    QList<uint16_t> LockCombinations() const
    {
        // The four lock states are none, Caps Lock, Num Lock, and both.
        return {0, XCB_MOD_MASK_LOCK, m_numLock, uint16_t(XCB_MOD_MASK_LOCK | m_numLock)};
    }

    void Ungrab(const Grab &g)
    {
        for (xcb_window_t root : m_roots)
            for (xcb_keycode_t code : g.codes)
                for (uint16_t locks : LockCombinations())
                    xcb_ungrab_key(m_conn, code, root, g.modifiers | locks);
        // Ungrab requests are unchecked and would otherwise wait in the output buffer until some
        // later request flushed them.
        xcb_flush(m_conn);
    }

    // Alt maps to Mod1 and Meta to Mod4; any other Qt modifier, the keypad flag included, adds
    // nothing. Ctrl+Alt gives Control | Mod1.
    static uint16_t ModMask(Qt::KeyboardModifiers m)
    {
        uint16_t r = 0;
        if (m & Qt::ShiftModifier)
            r |= XCB_MOD_MASK_SHIFT;
        if (m & Qt::ControlModifier)
            r |= XCB_MOD_MASK_CONTROL;
        if (m & Qt::AltModifier)
            r |= XCB_MOD_MASK_1;
        if (m & Qt::MetaModifier)
            r |= XCB_MOD_MASK_4;
        return r;
    }

    // Printable Latin-1 keys share their codes with the keysyms (letters in lower case);
    // function keys are a run of their own.
    static xcb_keysym_t KeySymOf(int key)
    {
        // Qt names letters by their upper-case codes, so Qt::Key_Q becomes the keysym 'q'.
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return xcb_keysym_t(key - Qt::Key_A + 'a');
        // Other printable ASCII keys, such as Qt::Key_Space at 0x20, keep the same number. Keys
        // outside the three ranges give 0, which RegisterHotKey refuses.
        if (key >= 0x20 && key <= 0x7e)
            return xcb_keysym_t(key);
        // F-keys are consecutive in both numberings: Qt::Key_F4 becomes 0xffbe + 3 = 0xffc1.
        if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
            return xcb_keysym_t(0xffbe + (key - Qt::Key_F1));
        return 0;
    }

    // The modifier that Num Lock sets differs between keyboard maps; Mod2 is the usual one.
    uint16_t FindNumLockMask() const
    {
        constexpr xcb_keysym_t kNumLock = 0xff7f;
        uint16_t mask = 0;
        xcb_keycode_t *numCodes = xcb_key_symbols_get_keycode(m_symbols, kNumLock);
        auto cookie = xcb_get_modifier_mapping(m_conn);
        if (xcb_get_modifier_mapping_reply_t *reply = xcb_get_modifier_mapping_reply(m_conn, cookie, nullptr)) {
            const xcb_keycode_t *map = xcb_get_modifier_mapping_keycodes(reply);
            const int per = reply->keycodes_per_modifier;
            // The modifier map is eight rows of `per` keycodes, in order Shift, Lock, Control and
            // Mod1 to Mod5. The row that holds a Num Lock keycode gives the bit, and the outer
            // loop stops after the first such row. Zero entries are empty slots and are skipped.
            for (int mod = 0; mod < 8 && numCodes && !mask; ++mod)
                for (int i = 0; i < per; ++i) {
                    const xcb_keycode_t c = map[mod * per + i];
                    for (xcb_keycode_t *n = numCodes; c && *n != XCB_NO_SYMBOL; ++n)
                        if (*n == c)
                            mask = uint16_t(1u << mod);
                }
            free(reply);
        }
        free(numCodes);
        // When no row holds Num Lock, or the mapping request failed, Mod2 is assumed.
        return mask ? mask : uint16_t(XCB_MOD_MASK_2);
    }

    // The connection belongs to Qt's X11 integration and is not closed here.
    xcb_connection_t *m_conn;
    QList<xcb_window_t> m_roots;
    xcb_key_symbols_t *m_symbols = nullptr;
    uint16_t m_numLock = XCB_MOD_MASK_2;
    QHash<int, Grab> m_grabs;
};

#endif

} // namespace

// Null is returned when there is no GUI application, when the platform is not X11, or when the
// build has no xcb support.
std::unique_ptr<HotKeySource> CreateX11HotKeySource(QObject *parent)
{
#ifdef NOCTAVEL_HAVE_XCB
    if (auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        if (xcb_connection_t *conn = x11->connection())
            return std::make_unique<X11HotKeySource>(conn, parent);
#else
    Q_UNUSED(parent);
#endif
    return nullptr;
}

std::unique_ptr<HotKeySource> CreateApplicationHotKeySource(QObject *parent)
{
    return std::make_unique<ApplicationHotKeySource>(parent);
}

std::unique_ptr<HotKeySource> CreateHotKeySource(QObject *parent)
{
    if (auto source = CreateX11HotKeySource(parent))
        return source;
    // The flag is static, so the notice is spoken at most once per run however often this factory
    // falls back.
    static bool told = false;
    if (!told) {
        told = true;
        Speak(HotKeysLocalNotice, false);
    }
    return CreateApplicationHotKeySource(parent);
}
