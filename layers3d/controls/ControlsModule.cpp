/*
 * Registers five screen object classes as one "GUI" group, and two more through RegisterClass
 * alone, which leaves them out of that group.
 */
#include "controls/ControlsModule.h"

#include "controls/GUIImage.h"
#include "controls/GUIPlane.h"
#include "controls/GUISelection.h"
#include "controls/GUIText.h"
#include "objects/Registry.h"

void InitControlsModule() {
  RegisterSceneObjects(
      "GUI", {&TdxGUILayout::StaticClassInfo(), &TdxGUIImage::StaticClassInfo(), &TdxGUIPlane::StaticClassInfo(),
              &TdxGUIText::StaticClassInfo(), &TdxGUISelection::StaticClassInfo()});
  RegisterClass(TdxScreenImage::StaticClassInfo());
  RegisterClass(TdxScreenDummy::StaticClassInfo());
}
