#pragma once
#include <QString>

// The fixed words with which every window announces what received the focus.
// Unless a window says otherwise, an announcement interrupts (StopSpeaking first).
namespace FocusPhrases {
// + the button's caption; queued in spoken dialogs.
inline const QString Button = QStringLiteral("Кнопка ");
// + the label's caption; the field's text follows as a second utterance.
inline const QString Editor = QStringLiteral("Редактор ");
// + the check box's caption, then its state.
inline const QString CheckBox = QStringLiteral("Флажок. ");
inline const QString Checked = QStringLiteral("Отмечено. ");
inline const QString Unchecked = QStringLiteral("Неотмечено. ");
// The voice list; then, if an entry is current, Selected + entry + ". ".
inline const QString VoiceList = QStringLiteral("Выпадающий список голосов ");
inline const QString Selected = QStringLiteral("Выбран ");
inline const QString RateSlider = QStringLiteral("Ползунок скорость речи для SAPI5");
inline const QString EnterPressed = QStringLiteral("Энтэр. ");
// Suffixes of a highlighted menu item.
inline const QString MenuDisabled = QStringLiteral(" выключено. ");
inline const QString MenuChecked = QStringLiteral(" отмечено. ");
} // namespace FocusPhrases
