/*
 * Gives the window its class info and a plain constructor.
 */
#include "controls/HudWindow.h"

const TClassInfo& TvxHudWindow::StaticClassInfo() { return ClassInfoOf<TvxHudWindow>("TvxHudWindow"); }

TvxHudWindow::TvxHudWindow(TComponent* AOwner) : TvxTextControl(AOwner) {}
