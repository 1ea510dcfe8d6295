#pragma once
// Controls and a fixture for the style tests: the built-in style is the small test style embedded beside them,
// read again by each test as the first lookup of a process would.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "controls/Control.h"
#include "controls/Resources.h"
#include "support/TestScene.h"
#include "visual/Rectangle.h"

// Looks for "probestyle" by its class.
class TvxProbe : public TvxControl {
  DECLARE_CLASS(TvxProbe, TvxControl)

 public:
  explicit TvxProbe(TComponent* AOwner) : TvxControl(AOwner) {}
  int StylesApplied = 0;
  int StylesFreed = 0;
  bool ThrowInApplyStyle = false;
  bool ThrowInFreeStyle = false;

 protected:
  void ApplyStyle() override {
    ++StylesApplied;
    if (ThrowInApplyStyle) throw std::runtime_error("style part missing");
    TvxControl::ApplyStyle();
  }
  void FreeStyle() override {
    ++StylesFreed;
    if (ThrowInFreeStyle) throw std::runtime_error("style part busy");
  }
};

// No style of its own: "probechildstyle" is in no tree.
class TvxProbeChild : public TvxProbe {
  DECLARE_CLASS(TvxProbeChild, TvxProbe)

 public:
  explicit TvxProbeChild(TComponent* AOwner) : TvxProbe(AOwner) {}
};

// A value control: shows the data it is given and tells its own bound controls, as track bars and labels do.
class TvxProbeValue : public TvxControl {
  DECLARE_CLASS(TvxProbeValue, TvxControl)

 public:
  explicit TvxProbeValue(TComponent* AOwner) : TvxControl(AOwner) {}
  TVariant GetData() override { return Value; }
  void SetData(const TVariant& V) override {
    Value = V;
    ++Pushes;
    UpdateBoundControls();
  }
  TVariant Value;
  int Pushes = 0;
};

class StyleTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A probe of class T, Resource AResource, sized 100 x 40 and a root of Scene.
  template <class T = TvxProbe>
  T* AddProbe(const std::string& AResource, testsupport::TTestScene* AScene = nullptr) {
    auto* p = new T(nullptr);
    p->SetBounds(0, 0, 100, 40);
    (AScene ? AScene : Scene)->AddObject(p);
    p->SetResource(AResource);
    return p;
  }
  // The Tag of the installed copy: which entry of which tree it came from; -1 without a copy.
  static int64_t StyleTag(TvxControl* C) { return C->StyleObject() ? C->StyleObject()->Tag() : -1; }
  // A container whose tree is AText.
  TvxResources* MakeContainer(const std::string& AText);

  testsupport::TTestScene* Scene = nullptr;
};

// Component text of a style tree with one rectangle entry per (name, tag).
std::string StyleText(std::initializer_list<std::pair<const char*, int>> Entries);
