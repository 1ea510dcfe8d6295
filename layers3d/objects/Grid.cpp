#include "objects/Grid.h"

#include <cmath>

#include "canvas/Canvas.h"
#include "objects/Camera.h"
#include "values/Text3D.h"

const TClassInfo& TdxGrid::StaticClassInfo() { return ClassInfoOf<TdxGrid>("TdxGrid"); }

namespace {

constexpr float PinnedDepth = 0.01f;
constexpr float SmallestFrequency = 0.01f;
constexpr uint32_t MajorAlpha = 0xA0000000u;
// Lines per direction and side: far more than a window has pixels, and a bound on a frame's work whatever the
// sizes (steps too small to move the single-precision coordinate end the walk too).
constexpr int MaxLinesPerSide = 4096;

bool IsWhole(float V) { return std::isfinite(V) && V == std::trunc(V); }

}  // namespace

void TdxGrid::DescribeClass(TClassBuilder<TdxGrid>& c) {
  PublishAlignAndPhysics(c);
  c.Property("LineColor", &TdxGrid::LineColorText, &TdxGrid::SetLineColorText).NoDefault();
  c.Property("Frequency", &TdxGrid::Frequency, &TdxGrid::SetFrequency).Default(0.0f);
  c.Property("Marks", &TdxGrid::Marks, &TdxGrid::SetMarks).Default(0.0f);
}

TdxGrid::TdxGrid(TComponent* AOwner) : TdxVisualObject(AOwner) { SetDepth(PinnedDepth); }

std::string TdxGrid::LineColorText() const { return ColorToString3D(FLineColor); }

void TdxGrid::SetLineColorText(const std::string& Value) { SetLineColor(StringToColor3D(Value)); }

void TdxGrid::SetFrequency(float Value) {
  if (FFrequency == Value || std::isnan(Value)) return;
  FFrequency = Value > 0 ? Value : SmallestFrequency;
  Repaint();
}

void TdxGrid::SetMarks(float Value) {
  if (FMarks == Value || std::isnan(Value)) return;
  FMarks = Value;
  Repaint();
}

void TdxGrid::SetDepth(float /*Value*/) { inherited::SetDepth(PinnedDepth); }

uint32_t TdxGrid::ColorAt(float C, float Opacity) const {
  // Marks 0 makes every whole-numbered line major.
  const bool major = IsWhole(C) && (FMarks == 0 || IsWhole(C / FMarks));
  return ColorWithOpacity3D(major ? (FLineColor & 0x00FFFFFFu) | MajorAlpha : FLineColor, Opacity);
}

void TdxGrid::Render() {
  TdxCanvas* canvas = GetCanvas();
  if (!canvas) return;
  TdxMaterial& material = canvas->Material();
  material.SetLighting(false);
  material.SetBitmap("");
  const float opacity = GetAbsoluteOpacity();
  const float w = Width() / 2, h = Height() / 2;
  // Coordinates grow by repeated single-precision addition, as the whole-number tests expect.
  auto walk = [&](float Limit, auto Draw) {
    float c = 0;
    for (int n = 0; n < MaxLinesPerSide && c < Limit; ++n) {
      material.SetDiffuseColor(ColorAt(c, opacity));
      Draw(c);
      const float next = c + FFrequency;
      if (!(next > c)) break;
      c = next;
    }
  };
  walk(w, [&](float X) {
    canvas->DrawLine(Vector3D(X, -h, 0), Vector3D(X, h, 0), opacity);
    canvas->DrawLine(Vector3D(-X, -h, 0), Vector3D(-X, h, 0), opacity);
  });
  walk(h, [&](float Y) {
    canvas->DrawLine(Vector3D(-w, Y, 0), Vector3D(w, Y, 0), opacity);
    canvas->DrawLine(Vector3D(-w, -Y, 0), Vector3D(w, -Y, 0), opacity);
  });
}

bool TdxGrid::RayCastIntersect(const TdxVector& RayPos, const TdxVector& RayDir, TdxVector& Intersection) {
  TdxVector hit;
  if (!RayPlaneIntersect3D(RayPos, RayDir, Vector3D(0, 0, 0), Vector3D(0, 0, 1, 0), hit)) return false;
  hit.W = 1;
  // Set even when the hit lies beside the grid: only the answer tells.
  Intersection = LocalToAbsolute(hit);
  return std::fabs(hit.X) < Width() / 2 && std::fabs(hit.Y) < Height() / 2;
}
