#include "controls/HudWindow.h"

#include "model/Registry.h"

const TClassInfo& TvxHudWindow::StaticClassInfo() { return ClassInfoOf<TvxHudWindow>("TvxHudWindow"); }

TvxHudWindow::TvxHudWindow(TComponent* AOwner) : TvxTextControl(AOwner) {}

void RegisterHudWindowClasses() { RegisterObjectClasses("HUD", {&TvxHudWindow::StaticClassInfo()}); }
