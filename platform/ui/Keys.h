#pragma once
// The key numbers a key event carries and every key handler of the engines takes: the design's virtual-key codes.
// Letters and digits are their upper-case characters ('A', '7'); the keypad's digits run from KeypadZero.
#include <cstdint>

namespace plat::ui::keys {

constexpr uint16_t Backspace = 8, Tab = 9, Return = 13, Shift = 16, Ctrl = 17, Alt = 18, Escape = 27, Space = 32,
                   PageUp = 33, PageDown = 34, End = 35, Home = 36, Left = 37, Up = 38, Right = 39, Down = 40,
                   Insert = 45, Delete = 46, Super = 91, ContextMenu = 93, KeypadZero = 96, KeypadMultiply = 106,
                   KeypadAdd = 107, KeypadSubtract = 109, KeypadDecimal = 110, KeypadDivide = 111;
// The function keys follow F1 one after another.
constexpr uint16_t F1 = 112, F4 = 115, F24 = 135;

}  // namespace plat::ui::keys
