// The physics hooks of visual objects, over an engine that records what it is asked and answers set poses.
#include "objects/Physics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestScene3D.h"
#include "objects/Camera.h"
#include "values/Text3D.h"

namespace {

using testsupport::TOwned;
using testsupport::TTestScene3D;

std::vector<std::string>* GCalls = nullptr;
TdxMatrix GPose = IdentityMatrix3D;

class TRecordingPhysics : public TdxPhysics {
 public:
  using TdxPhysics::TdxPhysics;
  void UpdateWorld(void*, float) override {}
  void TrackCollisions(TdxVisualObject* AObject, std::vector<TdxVisualObject*>&) override {
    GCalls->push_back("track " + AObject->Name());
  }
  int32_t CreateBoxBody(TdxVisualObject* AObject, const TdxVector& ASize) override {
    GCalls->push_back("box " + AObject->Name() + " " + Point3DToString(Point3DFromVector(ASize)));
    return ++FNext;
  }
  int32_t CreateSphereBody(TdxVisualObject*, const TdxVector&) override { return ++FNext; }
  int32_t CreateConeBody(TdxVisualObject*, const TdxVector&) override { return ++FNext; }
  int32_t CreateCylinderBody(TdxVisualObject*, const TdxVector&) override { return ++FNext; }
  void DestroyBody(int32_t& ABody) override { GCalls->push_back("destroy " + std::to_string(ABody)); }
  void SetBodyMatrix(int32_t, const TdxMatrix&) override {}
  TdxMatrix GetBodyMatrix(int32_t) override { return GPose; }

 private:
  int32_t FNext = 0;
};

const TdxPhysicsClass RecordingPhysicsClass{[](IdxHost* S) -> TdxPhysics* { return new TRecordingPhysics(S); }};

class Physics3D : public ::testing::Test {
 protected:
  void SetUp() override {
    GCalls = &Calls;
    GPose = IdentityMatrix3D;
    Scene.reset(new TTestScene3D(nullptr));
    Parent.reset(new TdxDummy(nullptr));
    Scene->AddObject(Parent.get());
    Body = new TdxDummy(nullptr);
    Body->SetName("Crate");
    Body->SetParent(Parent.get());
  }
  void TearDown() override {
    Parent.reset();
    Scene.reset();
    SetDefaultPhysicsClass(nullptr);
    GCalls = nullptr;
  }
  std::vector<std::string> Calls;
  TOwned<TTestScene3D> Scene;
  TOwned<TdxDummy> Parent;
  TdxDummy* Body = nullptr;
};

TEST_F(Physics3D, WithoutAPhysicsClassNothingIsMade) {
  Body->SetCollider(true);
  Body->SetDynamic(true);
  Body->CreateBodies();
  EXPECT_EQ(Body->Body(), 0);
  EXPECT_EQ(Scene->Physics(), nullptr);
  Body->Velocity().SetPoint({1, 0, 0});
  Body->ProcessTick(1, 1);
  EXPECT_EQ(Body->Position().X(), 1);
}

TEST_F(Physics3D, CollidersGetABoxBodyRemadeOnResizeAndDestroyedWithThem) {
  SetDefaultPhysicsClass(&RecordingPhysicsClass);
  Body->SetCollider(true);
  Body->SetWidth(2);
  Body->Free();
  EXPECT_EQ(Calls, (std::vector<std::string>{"box Crate (1,1,1)", "destroy 1", "box Crate (2,1,1)", "destroy 2"}));
}

TEST_F(Physics3D, SimulatedPosesAndVelocitiesAreTakenIntoTheParentsFrame) {
  SetDefaultPhysicsClass(&RecordingPhysicsClass);
  Parent->Position().SetPoint({10, 0, 0});
  Parent->Scale().SetPoint({2, 2, 2});
  Body->SetDynamic(true);
  GPose.M[3][0] = 14;  // the engine's absolute pose: 4 units right of the parent, which is scaled by 2
  Body->ProcessTick(1, 0);
  EXPECT_EQ(Body->Position().GetPoint(), (TdxPoint{2, 0, 0}));
  EXPECT_EQ(Body->GetAbsolutePosition(), Vector3D(14, 0, 0, 1));

  Body->SetDynamic(false);
  Body->SetColliseTrack(true);
  Body->SetCollider(true);
  Calls.clear();
  // One unit per second along its own X axis, whose absolute length the simulated pose made 1: half a unit per
  // second in the frame of the parent, scaled by 2 and not moved by its translation.
  Body->Velocity().SetPoint({1, 0, 0});
  Body->ProcessTick(2, 0.5f);
  EXPECT_EQ(Body->Position().GetPoint(), (TdxPoint{2.25f, 0, 0}));
  EXPECT_EQ(Calls, std::vector<std::string>{"track Crate"});
}

}  // namespace
