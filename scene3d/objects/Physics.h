#pragma once
// The rigid-body engine a scene makes on demand, as far as scenes and visual objects reach it. No engine ships:
// a physics module installs its class, and without one every physics path is skipped.
#include <cstdint>
#include <vector>

#include "values/Math3D.h"

class IdxHost;
class TdxVisualObject;

class TdxPhysics {
 public:
  explicit TdxPhysics(IdxHost* AScene) : FScene(AScene) {}
  virtual ~TdxPhysics() = default;
  TdxPhysics(const TdxPhysics&) = delete;
  TdxPhysics& operator=(const TdxPhysics&) = delete;

  IdxHost* Scene() const { return FScene; }

  virtual void UpdateWorld(void* AWorld, float DeltaTime) = 0;
  // Calls the object's DoCollision for each contact of its body.
  virtual void TrackCollisions(TdxVisualObject* AObject, std::vector<TdxVisualObject*>& AList) = 0;
  // 0 means no body.
  virtual int32_t CreateBoxBody(TdxVisualObject* AObject, const TdxVector& ASize) = 0;
  virtual int32_t CreateSphereBody(TdxVisualObject* AObject, const TdxVector& ASize) = 0;
  virtual int32_t CreateConeBody(TdxVisualObject* AObject, const TdxVector& ASize) = 0;
  virtual int32_t CreateCylinderBody(TdxVisualObject* AObject, const TdxVector& ASize) = 0;
  virtual void DestroyBody(int32_t& ABody) = 0;
  virtual void SetBodyMatrix(int32_t ABody, const TdxMatrix& M) = 0;
  virtual TdxMatrix GetBodyMatrix(int32_t ABody) = 0;

  // The two simulation handles the engine sets up; either may be nil.
  void* World1 = nullptr;
  void* World2 = nullptr;

 private:
  IdxHost* FScene;
};

// The class scenes make their engine from; nil unless a physics module installs one.
struct TdxPhysicsClass {
  TdxPhysics* (*Create)(IdxHost* AScene) = nullptr;
};
void SetDefaultPhysicsClass(const TdxPhysicsClass* AClass);
const TdxPhysicsClass* DefaultPhysicsClass();
