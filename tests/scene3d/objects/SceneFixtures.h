#pragma once
// A scene for scene objects in tests: keeps its top-level objects, counts frame requests and hands out a
// recording canvas.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "canvas/Canvas.h"
#include "support/RecordingCanvas3D.h"
#include "objects/Camera.h"
#include "objects/Object.h"
#include "objects/Physics.h"

namespace testsupport {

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
  TRecordingCanvas3D Canvas{1, 1};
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
