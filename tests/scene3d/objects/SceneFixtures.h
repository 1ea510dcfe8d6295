#pragma once
// A scene for scene objects in tests: keeps its top-level objects, counts frame requests and hands out a canvas
// that records the camera and the lights it is given.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "canvas/Canvas.h"
#include "objects/Camera.h"
#include "objects/Object.h"
#include "objects/Physics.h"

namespace testsupport {

class TRecordingCanvas3D : public TdxCanvas {
  DECLARE_CLASS(TRecordingCanvas3D, TdxCanvas)

 public:
  int32_t Width() const override { return 1; }
  int32_t Height() const override { return 1; }
  void CopyBits(uint32_t* ABits) override { ABits[0] = 0; }
  void DestroyBitmapHandle(TdxBitmap&) override {}
  void SetCamera(TdxCamera& ACamera) override { Camera = &ACamera; }
  void AddLight(TdxLight& ALight) override { Lights.push_back(ALight.Name()); }

  TdxCamera* Camera = nullptr;
  std::vector<std::string> Lights;
};

class TTestScene3D : public TComponent, public IdxHost {
  DECLARE_CLASS(TTestScene3D, TComponent)

 public:
  explicit TTestScene3D(TComponent* AOwner) : TComponent(AOwner) {}

  void AddObject(TdxObject* AObject) override {
    AObject->SetParent(nullptr);
    if (std::find(Roots.begin(), Roots.end(), AObject) == Roots.end()) Roots.push_back(AObject);
    AObject->SetScene(this);
    AObject->UpdateScene(AObject);
  }
  void RemoveObject(TdxObject* AObject) override { std::erase(Roots, AObject); }
  void Invalidate() override { ++Invalidated; }
  bool RealTime() const override { return IsRealTime; }
  bool InvisibleAtRuntime() const override { return false; }
  TdxCanvas* GetCanvas() override { return &Canvas; }
  TdxPhysics* Physics() override { return Engine.get(); }
  // As the scene control does: an engine from the installed class, none without one.
  void PhysicsNeeded() override {
    if (!Engine && DefaultPhysicsClass()) Engine.reset(DefaultPhysicsClass()->Create(this));
  }
  TComponent* GetComponent() override { return this; }

  std::vector<TdxObject*> Roots;
  int Invalidated = 0;
  bool IsRealTime = false;
  TRecordingCanvas3D Canvas;
  std::unique_ptr<TdxPhysics> Engine;
};

// Frees a component when the test leaves its scope.
struct TFreeComponent {
  void operator()(TComponent* C) const {
    if (C) C->Free();
  }
};
template <class T>
using TOwned = std::unique_ptr<T, TFreeComponent>;

}  // namespace testsupport
