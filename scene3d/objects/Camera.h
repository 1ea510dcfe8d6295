#pragma once
// The scene's structural objects, which draw nothing of their own: the camera, lights, grouping dummies and
// proxies that draw another object in their own place.
#include "objects/VisualObject.h"

class TdxCamera : public TdxVisualObject {
  DECLARE_CLASS(TdxCamera, TdxVisualObject)
  static void DescribeClass(TClassBuilder<TdxCamera>& c);

 public:
  explicit TdxCamera(TComponent* AOwner);

  // Cleared when the target is freed, whoever owns it.
  TdxVisualObject* Target() const { return FTarget; }
  void SetTarget(TdxVisualObject* Value);
  // Looks from the camera's absolute position towards the target (or along its own Y axis), its Z axis up.
  TdxMatrix GetViewMatrix();

  void Notification(TComponent* AComponent, TOperation Operation) override;
  bool RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) override;

 private:
  TdxVisualObject* FTarget = nullptr;
};

enum TdxLightType { dxLightDirectional, dxLightPoint, dxLightSpot };
template <>
const TEnumNames& EnumNames<TdxLightType>();

class TdxLight : public TdxVisualObject {
  DECLARE_CLASS(TdxLight, TdxVisualObject)
  static void DescribeClass(TClassBuilder<TdxLight>& c);

 public:
  explicit TdxLight(TComponent* AOwner);

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value) { FEnabled = Value; }
  TdxLightType LightType() const { return FLightType; }
  void SetLightType(TdxLightType Value) { FLightType = Value; }

  // Its own Visible is not consulted: a hidden light still lights.
  void ApplyLights() override;
  bool RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) override;

 private:
  bool FEnabled = true;
  TdxLightType FLightType = dxLightDirectional;
};

class TdxDummy : public TdxVisualObject {
  DECLARE_CLASS(TdxDummy, TdxVisualObject)
  static void DescribeClass(TClassBuilder<TdxDummy>& c);

 public:
  explicit TdxDummy(TComponent* AOwner);

  bool RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) override;
};

class TdxProxyObject : public TdxVisualObject {
  DECLARE_CLASS(TdxProxyObject, TdxVisualObject)
  static void DescribeClass(TClassBuilder<TdxProxyObject>& c);

 public:
  explicit TdxProxyObject(TComponent* AOwner);

  // Cleared when the source is freed, whoever owns it.
  TdxVisualObject* SourceObject() const { return FSourceObject; }
  void SetSourceObject(TdxVisualObject* Value);

  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Draws the source with the proxy's matrix and size; draws nothing while already drawing (a source that is the
  // proxy or one of its ancestors would recurse without end).
  void Render() override;
  // Hit on its own box, the face turned towards the ray.
  bool RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) override;

 private:
  TdxVisualObject* FSourceObject = nullptr;
  bool FRendering = false;
};

// Publishes the alignment and physics properties a subclass offers.
template <class C>
void PublishAlignAndPhysics(TClassBuilder<C>& c) {
  c.Property("Align", &C::Align, &C::SetAlign).Default(dxNone);
  c.Property("Body", &C::Body);
  c.Property("Collider", &C::Collider, &C::SetCollider).Default(false);
  c.Property("ColliseTrack", &C::ColliseTrack, &C::SetColliseTrack).Default(false);
  c.Property("Dynamic", &C::Dynamic, &C::SetDynamic).Default(false);
  c.Property("Velocity", &C::Velocity, &C::SetVelocity);
  c.Property("Margins", &C::Margins, &C::SetMargins);
  c.Property("Padding", &C::Padding, &C::SetPadding);
}
