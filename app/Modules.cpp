#include "Modules.h"

#include "Engine.h"
#include "dx_ani.h"
#include "dx_controls.h"
#include "objects/Registry.h"
#include "objects/VisualObject.h"
#include "opengl/OpenGLModule.h"

void StartModules() {
  InitializeVectorEngine();
  InitOpenGLModule();
  InitSceneModule();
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
