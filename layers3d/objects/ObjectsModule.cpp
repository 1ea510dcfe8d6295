/*
 * Hands the class descriptors of the 3D objects to the registry in one start-up call.
 */
#include "objects/ObjectsModule.h"

#include "objects/Grid.h"
#include "objects/Image.h"
#include "objects/Mesh.h"
#include "objects/Registry.h"
#include "objects/Shape.h"
#include "objects/Shape3D.h"
#include "objects/Text.h"

void InitObjectsModule() {
  // The two bases are registered without a group name, unlike the objects below.
  RegisterClasses({&TdxShape::StaticClassInfo(), &TdxShape3D::StaticClassInfo()});
  // A new primitive has to be added to one of these lists to be registered here; TdxCustomMesh is
  // in none, only the classes derived from it.
  RegisterSceneObjects("Shapes", {&TdxPlane::StaticClassInfo(), &TdxCube::StaticClassInfo(),
                                  &TdxMesh::StaticClassInfo(), &TdxSphere::StaticClassInfo(),
                                  &TdxCylinder::StaticClassInfo(), &TdxRoundCube::StaticClassInfo(),
                                  &TdxCone::StaticClassInfo(), &TdxText::StaticClassInfo(),
                                  &TdxImage::StaticClassInfo(), &TdxGrid::StaticClassInfo(),
                                  &TdxStrokeCube::StaticClassInfo()});
  RegisterSceneObjects("3D", {&TdxText3D::StaticClassInfo(), &TdxPath3D::StaticClassInfo(),
                              &TdxRectangle3D::StaticClassInfo(), &TdxEllipse3D::StaticClassInfo()});
}
