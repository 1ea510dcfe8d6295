#pragma once
// A scene for scene objects in tests: keeps its top-level objects, counts frame requests and hands out a
// recording canvas.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "canvas/Canvas.h"
#include "objects/Camera.h"
#include "objects/Object.h"
#include "objects/Physics.h"
#include "support/RecordingCanvas3D.h"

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
  bool Lighting() const override { return IsLighting; }
  uint32_t AmbientColor() const override { return Ambient; }
  TdxCamera* ViewCamera() const override { return View; }
  int GetObjectCount() const override { return static_cast<int>(Roots.size()); }
  TdxObject* GetObject(int Index) const override { return Roots.at(static_cast<size_t>(Index)); }
  TdxPhysics* Physics() override { return Engine.get(); }
  // As the scene control does: an engine from the installed class, none without one.
  void PhysicsNeeded() override {
    if (!Engine && DefaultPhysicsClass()) Engine.reset(DefaultPhysicsClass()->Create(this));
  }
  TComponent* GetComponent() override { return this; }
  int GetWidth() const override { return FWidth; }
  int GetHeight() const override { return FHeight; }
  void SetSize(int W, int H) {
    FWidth = W;
    FHeight = H;
  }

  std::vector<TdxObject*> Roots;
  int Invalidated = 0;
  bool IsRealTime = false;
  bool IsLighting = true;
  uint32_t Ambient = 0xFF202020;
  // The camera the scene is seen through; nil leaves the canvas's own view.
  TdxCamera* View = nullptr;
  TRecordingCanvas3D Canvas{1, 1};
  std::unique_ptr<TdxPhysics> Engine;

 private:
  int FWidth = 100, FHeight = 100;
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
