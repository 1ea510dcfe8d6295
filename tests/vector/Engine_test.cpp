#include "Engine.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "controls/ImageListBox.h"
#include "model/Registry.h"
#include "support/TempDir.h"
#include "ui/EventLoop.h"
#include "visual/Image.h"
#include "visual/PropertyAnimation.h"
#include "visual/Rectangle.h"

namespace {

TvxObject* ReadText(const char* Text) {
  TMemoryStream In(std::vector<uint8_t>(Text, Text + strlen(Text)));
  return CreateObjectFromTextStream(nullptr, In);
}

class Engine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitializeVectorEngine(); }
  static void TearDownTestSuite() { FinalizeVectorEngine(); }
};

TEST_F(Engine, StreamsMakeRegisteredClassesByNameAndNothingForAnUnknownName) {
  TvxObject* Read = ReadText(
      "object TvxRectangle\n  Width = 20\n  object TvxColorAnimation\n    PropertyName = 'Fill.Color'\n  end\nend\n");
  ASSERT_NE(Read, nullptr);
  EXPECT_NE(dynamic_cast<TvxRectangle*>(Read), nullptr);
  ASSERT_EQ(Read->GetChildrenCount(), 1);
  EXPECT_NE(dynamic_cast<TvxColorAnimation*>(Read->GetChild(0)), nullptr);
  Read->Free();
  EXPECT_EQ(ReadText("object TvxNoSuchShape\nend\n"), nullptr);
}

TEST_F(Engine, EachClassIsListedUnderItsCategory_CategoriesSorted_LaterRegistrationsFirst) {
  const struct {
    const char* Category;
    const char* Class;
  } Rows[] = {
      {"Resources", "TvxBrushObject"},     {"Resources", "TvxBitmapObject"}, {"Layout", "TvxFrame"},
      {"Layout", "TvxLayout"},             {"Animations", "TvxPathSwitcher"}, {"Effects", "TvxReflectionEffect"},
      {"Shapes", "TvxLine"},               {"Shapes", "TvxText"},            {"Shapes", "TvxImage"},
      {"Shapes", "TvxPaintBox"},           {"Design", "TvxSelection"},       {"Design", "TvxSelectionPoint"},
      {"Windows", "TvxBackground"},       {"Boxes", "TvxCheckBox"},         {"Boxes", "TvxRadioButton"},
      {"Buttons", "TvxButton"},           {"Lists", "TvxListBox"},          {"Items", "TvxListBoxItem"},
      {"Ext. Controls", "TvxImageListBox"}, {"Items", "TvxImageListBoxItem"},
      {"Windows", "TvxSizeGrip"},         {"Controls", "TvxPanel"},         {"Controls", "TvxLabel"},
      {"Controls", "TvxValueLabel"},      {"Tool and Status", "TvxStatusBar"}, {"Tool and Status", "TvxToolBar"},
      {"Tool and Status", "TvxToolButton"}, {"Buttons", "TvxSpeedButton"},  {"HUD", "TvxHudPanel"},
      {"HUD", "TvxHudButton"},            {"HUD", "TvxHudSpeedButton"},     {"HUD", "TvxHudLabel"},
      {"HUD", "TvxHudCheckBox"},          {"HUD", "TvxHudRadioButton"},     {"HUD", "TvxHudStatusBar"},
      {"HUD", "TvxHudSizeGrip"},
      {"Controls", "TvxTrack"},           {"Controls", "TvxScrollBar"},     {"Controls", "TvxSmallScrollBar"},
      {"Controls", "TvxTrackBar"},        {"HUD", "TvxHudTrack"},           {"HUD", "TvxHudTrackBar"},
      {"HUD", "TvxHudScrollBar"},
      {"Ext. Controls", "TvxHorzImageListBox"}, {"HUD", "TvxHudImageListBox"}, {"HUD", "TvxHudHorzImageListBox"},
      {"Controls", "TvxScrollBox"},       {"Controls", "TvxVertScrollBox"}, {"Controls", "TvxFramedScrollBox"},
      {"Controls", "TvxFramedVertScrollBox"}, {"Lists", "TvxHorzListBox"}, {"HUD", "TvxHudListBox"},
      {"HUD", "TvxHudHorzListBox"},
      {"Windows", "TvxCloseButton"},      {"Controls", "TvxImageControl"},  {"Controls", "TvxAniIndicator"},
      {"HUD", "TvxHudWindow"},            {"HUD", "TvxHudCloseButton"},     {"Ext. Controls", "TvxImageViewer"},
      {"Compound", "TvxCompoundImage"},
  };
  const auto& List = ObjectClassList();
  auto IndexOf = [&](const char* Class) {
    for (size_t i = 0; i < List.size(); ++i)
      if (List[i].second->Name() == Class) return i;
    return List.size();
  };
  for (const auto& R : Rows) {
    SCOPED_TRACE(R.Class);
    EXPECT_NE(FindClass(R.Class), nullptr);
    const size_t At = IndexOf(R.Class);
    ASSERT_LT(At, List.size());
    EXPECT_EQ(List[At].first, R.Category);
  }
  for (size_t i = 1; i < List.size(); ++i) EXPECT_LE(CompareText(List[i - 1].first, List[i].first), 0) << i;
  // Within a category the class registered later, by a later row too, comes first.
  const std::pair<const char*, const char*> LaterFirst[] = {{"TvxPathSwitcher", "TvxColorAnimation"},
                                                            {"TvxLayout", "TvxFrame"},
                                                            {"TvxImageListBoxItem", "TvxListBoxItem"},
                                                            {"TvxHorzListBox", "TvxListBox"},
                                                            {"TvxFramedVertScrollBox", "TvxScrollBox"},
                                                            {"TvxHudHorzListBox", "TvxHudListBox"},
                                                            {"TvxScrollBox", "TvxScrollBar"},
                                                            {"TvxRadioButton", "TvxCheckBox"},
                                                            {"TvxSizeGrip", "TvxBackground"},
                                                            {"TvxValueLabel", "TvxPanel"},
                                                            {"TvxToolButton", "TvxStatusBar"},
                                                            {"TvxSpeedButton", "TvxButton"},
                                                            {"TvxHudSizeGrip", "TvxHudPanel"},
                                                            {"TvxTrackBar", "TvxTrack"},
                                                            {"TvxHudScrollBar", "TvxHudTrack"},
                                                            {"TvxHorzImageListBox", "TvxImageListBox"},
                                                            {"TvxHudHorzImageListBox", "TvxHudImageListBox"}};
  for (const auto& [Later, Earlier] : LaterFirst) EXPECT_LT(IndexOf(Later), IndexOf(Earlier)) << Later;
  for (const char* ByNameOnly :
       {"TvxBitmap", "TvxGradientPoint", "TvxVisual", "TvxObject", "TvxControl", "TvxContent", "TvxCustomScene",
        "TvxThumb"})
    EXPECT_NE(FindClass(ByNameOnly), nullptr) << ByNameOnly;
  // A thumb lives only inside tracks: it is no category's.
  EXPECT_EQ(IndexOf("TvxThumb"), List.size());
}

TEST(EngineStartUp, TurnsFloatingPointTrapsOff) {
  EXPECT_EXIT(
      {
        feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
        InitializeVectorEngine();
        volatile float Zero = 0;
        const float R = 1.0f / Zero;
        FinalizeVectorEngine();
        std::exit(std::isinf(R) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(EngineShutdown, EndsCleanlyWithARunningAnimationAndLoadersWaitingForTheLoop) {
  testsupport::TempDir Dir;
  const std::string File = (Dir / "p.png").string();
  EXPECT_EXIT(
      {
        InitializeVectorEngine();
        {
          TvxBitmap B(24, 16);
          B.Clear(0xFF336699);
          B.SaveToFile(File);
        }
        auto* Shape = new TvxRectangle(nullptr);
        auto* Ani = new TvxFloatAnimation(Shape);
        Ani->SetParent(Shape);
        Ani->SetPropertyName("Opacity");
        Ani->SetStartValue(0);
        Ani->SetStopValue(1);
        Ani->SetLoop(true);
        Ani->Start();
        for (int I = 0; I < 10; ++I) plat::ui::IterateMainLoop(false);
        std::vector<TvxImage*> Images;
        for (int I = 0; I < 20; ++I) {
          Images.push_back(new TvxImage(nullptr));
          Images.back()->SetBounds(0, 0, 30, 30);
          TvxImageThread::Start(Images.back(), File, true);
        }
        // The window goes with its objects while the loaders still wait; the loop never runs again.
        for (TvxImage* I : Images) I->Free();
        Shape->Free();
        FinalizeVectorEngine();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(EngineShutdown, EndsWithinASecondWhileTwentyLoadersStillDecodeBigPictures) {
  testsupport::TempDir Dir;
  const std::string File = (Dir / "big.jpg").string();
  EXPECT_EXIT(
      {
        InitializeVectorEngine();
        {
          TvxBitmap B(4000, 3000);
          B.Clear(0xFF808040);
          B.SaveToFile(File);
        }
        std::vector<TvxImage*> Images;
        for (int I = 0; I < 20; ++I) {
          Images.push_back(new TvxImage(nullptr));
          Images.back()->SetBounds(0, 0, 30, 30);
          TvxImageThread::Start(Images.back(), File, false);
        }
        // As clearing the list does: the pictures go while their loaders decode.
        for (TvxImage* I : Images) I->Free();
        const auto Start = std::chrono::steady_clock::now();
        FinalizeVectorEngine();
        const auto Took = std::chrono::steady_clock::now() - Start;
        std::exit(Took < std::chrono::milliseconds(1500) ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
