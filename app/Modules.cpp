#include "Modules.h"

#include "Engine.h"
#include "dx_ani.h"
#include "dx_controls.h"
#include "dx_objects.h"
#include "dx_vglayer.h"
#include "dx_viewport.h"
#include "objects/Registry.h"
#include "objects/VisualObject.h"
#include "opengl/OpenGLModule.h"

void StartModules() {
  InitializeVectorEngine();
  InitOpenGLModule();
  InitSceneModule();
  InitObjectsModule();
  InitVGLayerModule();
  InitViewportModule();
  InitControlsModule();
  InitAnimationsModule();
  // The main window's scene hangs from a plain visual object, a class no module registers for streams.
  RegisterClass(TdxVisualObject::StaticClassInfo());
}

void StopModules() {
  DoneAnimationsModule();
  DoneSceneModule();
  FinalizeVectorEngine();
}
