// The five system-wide keys: digits 1 to 4 answer, Ctrl+Space silences the voice.
#include "game/TfrMain.h"

#include "game/HotKeySource.h"
#include "speech/Speech.h"
#include "store/DbErrors.h"

namespace {
constexpr int kStopSpeaking = 1034;
constexpr int kFirstOption = 1025;
} // namespace

void TfrMain::CreateHotKeys()
{
    FHotKeys = CreateHotKeySource(this).release();
    // A key another program holds is left out without a word.
    FHotKeys->RegisterHotKey(kStopSpeaking, Qt::ControlModifier, Qt::Key_Space);
    FHotKeys->RegisterHotKey(kFirstOption, Qt::NoModifier, Qt::Key_1);
    FHotKeys->RegisterHotKey(kFirstOption + 1, Qt::NoModifier, Qt::Key_2);
    FHotKeys->RegisterHotKey(kFirstOption + 2, Qt::NoModifier, Qt::Key_3);
    FHotKeys->RegisterHotKey(kFirstOption + 3, Qt::NoModifier, Qt::Key_4);
    connect(FHotKeys, &HotKeySource::WMHotKey, this, [this](int id) { RunGuarded([&] { WMHotKey(id); }); });
    connect(this, &TfrMain::formClosing, this, &TfrMain::ReleaseHotKeys);
}

void TfrMain::ReleaseHotKeys()
{
    if (!FHotKeys)
        return;
    for (int id : {kStopSpeaking, kFirstOption, kFirstOption + 1, kFirstOption + 2, kFirstOption + 3})
        FHotKeys->UnregisterHotKey(id);
}

void TfrMain::WMHotKey(int id)
{
    if (id == kStopSpeaking) {
        StopSpeaking();
        return;
    }
    // The same path as a click: ignored during the pause, outside a running game, before the
    // first question and while a start window is open.
    if (id >= kFirstOption && id < kFirstOption + 4)
        AnswerByDigit(id - kFirstOption + 1);
}
