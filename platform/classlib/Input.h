#pragma once
// The platform's pointer buttons and modifier states, as mouse and key events carry them.
#include "ClassInfo.h"

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// ssDouble marks the second press of a double click; ssMeta is the Command (Super) key.
enum TShiftStateFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble, ssMeta };
using TShiftState = TSet<TShiftStateFlag>;
