/*
 * Checks the scene module's start-up and shutdown together with the lookup of bitmaps by name.
 * InitSceneModule fills the class list and makes classes findable by name, which reading a
 * component stream relies on; DoneSceneModule takes the list away again. The bitmap tests follow
 * one name table shared by bitmap objects and bitmap list items, so each test frees what it
 * registered.
 */
#include "objects/Registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestScene3D.h"
#include "bitmaps/BitmapList.h"
#include "classlib/classlib.h"
#include "objects/BitmapObject.h"

namespace {

using testsupport::TOwned;

TEST(SceneModule, StartUpListsTheSceneClassesNewestFirstAndShutdownFreesWhatExists) {
  DoneSceneModule();  // nothing made yet: frees nothing, raises nothing
  EXPECT_EQ(SceneObjectClassList(), nullptr);
  InitSceneModule();
  ASSERT_NE(SceneObjectClassList(), nullptr);
  std::vector<std::string> listed;
  for (const auto& [category, cls] : *SceneObjectClassList()) listed.push_back(category + "/" + cls->Name());
  // Newest first means TdxCamera, at the end here, was registered before the others.
  EXPECT_EQ(listed, (std::vector<std::string>{"Shapes/TdxBufferLayer", "Resources/TdxBitmapObject",
                                              "Scene/TdxProxyObject", "Scene/TdxDummy", "Scene/TdxLight",
                                              "Scene/TdxCamera"}));
  DoneSceneModule();
  EXPECT_EQ(SceneObjectClassList(), nullptr);
}

TEST(SceneModule, EveryRegisteredClassIsMadeByNameFromAStream) {
  InitSceneModule();
  for (const char* name : {"TdxBitmap", "TdxPosition", "TdxMeshData", "TdxMaterial", "TdxBitmapRect", "TdxBounds",
                           "Tdx3DScene", "TdxObject", "TdxBitmapStream", "TdxBitmapCollection", "TdxBitmapList",
                           "TdxCamera", "TdxLight", "TdxDummy", "TdxProxyObject", "TdxBitmapObject", "TdxCustomLayer",
                           "TdxCustomBufferLayer", "TdxBufferLayer"})
    EXPECT_NE(FindClass(name), nullptr) << name;
  const std::string text =
      "object Root: TdxDummy\n  object Res: TdxBitmapObject\n    ResourceName = 'Tex'\n  end\n"
      "  object Cam: TdxCamera\n  end\nend\n";
  TMemoryStream in(std::vector<uint8_t>(text.begin(), text.end())), bin;
  ObjectTextToBinary(in, bin);
  // The conversion leaves the position after what it wrote, so reading must start again from 0.
  bin.SetPosition(0);
  TOwned<TdxDummy> root(new TdxDummy(nullptr));
  ReadComponentBinary(bin, *root);
  ASSERT_EQ(root->GetChildrenCount(), 2);
  EXPECT_NE(dynamic_cast<TdxBitmapObject*>(root->GetChild(0)), nullptr);
  EXPECT_NE(dynamic_cast<TdxCamera*>(root->GetChild(1)), nullptr);
  // The stream stores 'Tex' and the lookup asks for "tex": letter case is ignored.
  EXPECT_EQ(FindBitmapResource("tex"), &static_cast<TdxBitmapObject*>(root->GetChild(0))->Bitmap());
  // Frees the root and its children while the module is still up; the last test covers the
  // opposite order.
  root.reset();
  DoneSceneModule();
}

TEST(BitmapObject3D, FoundByItsNameUntilAResourceNameReplacesIt) {
  TOwned<TdxBitmapObject> o(new TdxBitmapObject(nullptr));
  TdxBitmap* b = &o->Bitmap();
  EXPECT_EQ(b->Width(), 0);
  o->SetName("Wood");
  EXPECT_EQ(FindBitmapResource("wood"), b);
  o->SetName("Oak");
  EXPECT_EQ(FindBitmapResource("Wood"), nullptr);
  EXPECT_EQ(FindBitmapResource("OAK"), b);
  o->SetResourceName("Tex");
  EXPECT_EQ(FindBitmapResource("Oak"), nullptr);
  EXPECT_EQ(FindBitmapResource("Tex"), b);
  // An empty resource name does not unregister the bitmap: "Tex" still finds it.
  o->SetResourceName("");
  EXPECT_EQ(FindBitmapResource("Tex"), b);

  // Registered first, found first; once it is gone, the later holder of the name is.
  TOwned<TdxBitmapList> list(new TdxBitmapList(nullptr));
  auto* item = static_cast<TdxBitmapStream*>(list->Bitmaps().Add());
  // Takes a name that is already held, differing only in case; both holders stay registered.
  item->SetName("tex");
  EXPECT_EQ(FindBitmapResource("TEX"), b);
  o.reset();
  EXPECT_EQ(FindBitmapResource("TEX"), &item->Bitmap());
}

TEST(BitmapObject3D, AnObjectOutlivingTheModuleIsFreedSafely) {
  InitSceneModule();
  TOwned<TdxBitmapObject> o(new TdxBitmapObject(nullptr));
  o->SetName("Late");
  DoneSceneModule();
  // After shutdown the name finds nothing, though its object still exists and is freed only
  // afterwards.
  EXPECT_EQ(FindBitmapResource("Late"), nullptr);
  o.reset();
}

}  // namespace
