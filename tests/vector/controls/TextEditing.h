#pragma once
// Keys and typed text handed to a control as the window-bound scene hands them on, for the text control tests.
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "classlib/StrUtils.h"
#include "controls/TextEditor.h"
#include "visual/VisualObject.h"

namespace texttest {

// A chord such as "Left", "shift+ctrl+Left", "ctrl+z" or "Backspace": the key with its modifiers, as a key press
// reaches the focused object.
inline void Press(TvxVisualObject* AControl, const std::string& AChord) {
  TShiftState shift;
  std::string rest = AChord;
  for (size_t plus; (plus = rest.find('+')) != std::string::npos && plus + 1 < rest.size();) {
    const std::string mod = rest.substr(0, plus);
    if (mod == "shift") shift.Include(ssShift);
    if (mod == "ctrl") shift.Include(ssCtrl);
    if (mod == "alt") shift.Include(ssAlt);
    rest = rest.substr(plus + 1);
  }
  static const std::vector<std::pair<std::string, uint16_t>> names = {
      {"Backspace", 8}, {"Tab", 9},   {"Enter", 13}, {"PageUp", 33}, {"PageDown", 34}, {"End", 35},
      {"Home", 36},     {"Left", 37}, {"Up", 38},    {"Right", 39},  {"Down", 40},     {"Delete", 46}};
  uint16_t key = 0;
  for (const auto& [name, code] : names)
    if (name == rest) key = code;
  if (key == 0 && rest.size() == 1) key = uint16_t(std::toupper(static_cast<unsigned char>(rest[0])));
  char16_t c = 0;
  AControl->KeyDown(key, c, shift);
}

// Each UTF-16 unit of AText as a typed character, a character beyond the first plane as its two halves.
inline void Type(TvxVisualObject* AControl, std::u16string_view AText, TShiftState AShift = {}) {
  for (char16_t unit : AText) {
    uint16_t key = 0;
    char16_t c = unit;
    AControl->KeyDown(key, c, AShift);
  }
}

// A step of a table of cases: "type:<UTF-8 text>" types it, "ctrlchar:<letter>" sends the letter with Ctrl as the
// platform types a shortcut, "unit:<number>" types one UTF-16 unit, anything else is a chord for Press.
inline void Do(TvxVisualObject* AControl, const std::string& AStep) {
  if (AStep.rfind("type:", 0) == 0) return Type(AControl, Utf8ToUtf16(AStep.substr(5)));
  if (AStep.rfind("ctrlchar:", 0) == 0) return Type(AControl, Utf8ToUtf16(AStep.substr(9)), TShiftState{ssCtrl});
  if (AStep.rfind("unit:", 0) == 0) return Type(AControl, std::u16string(1, char16_t(std::stoi(AStep.substr(5)))));
  Press(AControl, AStep);
}

// The view an editing control draws its text with.
inline TvxTextView* ViewOf(TvxObject* AControl) {
  TvxTextView* found = nullptr;
  AControl->ForEachChild([&](TvxObject* c) {
    if (!found) found = dynamic_cast<TvxTextView*>(c);
    if (!found) found = ViewOf(c);
  });
  return found;
}

}  // namespace texttest
