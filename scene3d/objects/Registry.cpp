/*
 * Keeps two process-wide registries, the object classes listed by category and the installed
 * physics class, and fills the first at start-up. A listed class is also registered for streams,
 * while supporting classes are only registered. Nothing here locks, so callers must not register
 * and read from different threads at once.
 */
#include "objects/Registry.h"

#include <memory>

#include "bitmaps/Bitmap.h"
#include "bitmaps/BitmapList.h"
#include "objects/Animation.h"
#include "objects/BitmapObject.h"
#include "objects/BufferLayer.h"
#include "objects/Camera.h"
#include "objects/Material.h"
#include "objects/Physics.h"
#include "scene/Scene3D.h"
#include "values/MeshData.h"
#include "values/Position.h"

namespace {
std::unique_ptr<TdxObjectClassList> GSceneObjectClassList;
const TdxPhysicsClass* GPhysicsClass = nullptr;
}  // namespace

// Only the pointer is kept, so the struct must outlive its use; nil uninstalls the class.
void SetDefaultPhysicsClass(const TdxPhysicsClass* AClass) { GPhysicsClass = AClass; }
const TdxPhysicsClass* DefaultPhysicsClass() { return GPhysicsClass; }

void AddSceneObjectClass(const std::string& ACategory, const TClassInfo& AClass) {
  if (!GSceneObjectClassList) GSceneObjectClassList = std::make_unique<TdxObjectClassList>();
  // Only the address of the class info is stored, so it must outlive the list.
  GSceneObjectClassList->insert(GSceneObjectClassList->begin(), {ACategory, &AClass});
}

void RegisterSceneObjects(const std::string& ACategory, std::initializer_list<const TClassInfo*> AClasses) {
  for (const TClassInfo* c : AClasses) {
    AddSceneObjectClass(ACategory, *c);
    RegisterClass(*c);
  }
}

const TdxObjectClassList* SceneObjectClassList() { return GSceneObjectClassList.get(); }

void InitSceneModule() {
  RegisterClasses({&TdxBitmap::StaticClassInfo(), &TdxPosition::StaticClassInfo(), &TdxMeshData::StaticClassInfo(),
                   &TdxMaterial::StaticClassInfo(), &TdxBitmapRect::StaticClassInfo(), &TdxBounds::StaticClassInfo()});
  RegisterClasses({&Tdx3DScene::StaticClassInfo(), &TdxObject::StaticClassInfo(), &TdxCustomLayer::StaticClassInfo(),
                   &TdxCustomBufferLayer::StaticClassInfo()});
  RegisterClasses({&TdxBitmapStream::StaticClassInfo(), &TdxBitmapCollection::StaticClassInfo(),
                   &TdxBitmapList::StaticClassInfo()});
  RegisterSceneObjects("Scene", {&TdxCamera::StaticClassInfo(), &TdxLight::StaticClassInfo(),
                                 &TdxDummy::StaticClassInfo(), &TdxProxyObject::StaticClassInfo()});
  RegisterSceneObjects("Resources", {&TdxBitmapObject::StaticClassInfo()});
  // Front insertion reverses the order: starting from an empty list, it now reads TdxBufferLayer,
  // TdxBitmapObject, TdxProxyObject, TdxDummy, TdxLight, TdxCamera.
  RegisterSceneObjects("Shapes", {&TdxBufferLayer::StaticClassInfo()});
}

void DoneSceneModule() {
  FreeAnimationClock();
  // A pointer obtained earlier from SceneObjectClassList dangles after this.
  GSceneObjectClassList.reset();
  FreeBitmapResourceList();
}
