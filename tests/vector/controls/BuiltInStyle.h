#pragma once
// The program's own built-in style for tests of the ready-made controls: every class its entries are made of
// registered, and the style read afresh, as the first lookup of a process would.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "foundation/Bitmap.h"
#include "foundation/Geometry.h"
#include "support/PaintScene.h"

// Points and rectangles read as numbers in failure messages.
inline void PrintTo(const TvxPoint& P, std::ostream* Os) { *Os << PointToString(P); }
inline void PrintTo(const TvxRect& R, std::ostream* Os) { *Os << RectToString(R); }

namespace testsupport {

// Registers the classes and reads the built-in style; false when it did not read.
bool UseBuiltInStyle();
void DropBuiltInStyle();

// Writes ABitmap as ANAME.png into the "controls" output folder for a person to look at; answers the file.
std::filesystem::path SaveForViewing(TvxBitmap& ABitmap, const std::string& AName);

// The whole engine started once, the built-in style read afresh for each test, and a 240 x 240 host that paints.
class TPaintedStyleTest : public ::testing::Test {
 public:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // A control of class T at (X, Y) of the given size, a root of Scene with its look applied.
  template <class T>
  T* AddRoot(float X, float Y, float AWidth, float AHeight) {
    auto* c = new T(nullptr);
    c->SetBounds(X, Y, AWidth, AHeight);
    Scene->AddObject(c);
    c->ApplyResource();
    return c;
  }
  // Takes a root off Scene and frees it.
  void FreeRoot(TvxVisualObject* ARoot) {
    Scene->RemoveObject(ARoot);
    ARoot->Free();
  }

  TPaintScene* Scene = nullptr;
};

}  // namespace testsupport
