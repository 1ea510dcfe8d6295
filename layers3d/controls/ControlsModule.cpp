#include "controls/ControlsModule.h"

#include "controls/GUIImage.h"
#include "controls/GUIPlane.h"
#include "controls/GUISelection.h"
#include "objects/Registry.h"

void InitControlsModule() {
  RegisterSceneObjects("GUI", {&TdxGUILayout::StaticClassInfo(), &TdxGUIImage::StaticClassInfo(),
                               &TdxGUIPlane::StaticClassInfo(), &TdxGUISelection::StaticClassInfo()});
  RegisterClass(TdxScreenImage::StaticClassInfo());
  RegisterClass(TdxScreenDummy::StaticClassInfo());
}
