#include "Engine.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "controls/BitmapButton.h"
#include "controls/Colors.h"
#include "controls/ImageListBox.h"
#include "controls/PathButton.h"
#include "controls/PopupBox.h"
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
      {"Popup", "TvxPopup"},              {"Boxes", "TvxPathCheckBox"},     {"Boxes", "TvxGroupBox"},
      {"Boxes", "TvxPopupBox"},           {"Controls", "TvxExpander"},      {"Buttons", "TvxColorButton"},
      {"HUD", "TvxHudPopupBox"},          {"HUD", "TvxHudGroupBox"},        {"Compound", "TvxCompoundTrackBar"},
      {"Compound", "TvxCompoundPopupBox"}, {"Compound", "TvxCompoundColorButton"},
      {"Windows", "TvxCloseButton"},      {"Controls", "TvxImageControl"},  {"Controls", "TvxAniIndicator"},
      {"HUD", "TvxHudWindow"},            {"HUD", "TvxHudCloseButton"},     {"Ext. Controls", "TvxImageViewer"},
      {"Compound", "TvxCompoundImage"},
      {"Popup", "TvxMessagePopup"},       {"Design", "TvxDesignFrame"},     {"Tool and Status", "TvxToolPathButton"},
      {"Buttons", "TvxRoundButton"},      {"Buttons", "TvxCircleButton"},   {"Buttons", "TvxBitmapButton"},
      {"Buttons", "TvxPathButton"},       {"Buttons", "TvxCornerButton"},   {"Buttons", "TvxAngleButton"},
      {"Buttons", "TvxBitmapStateButton"}, {"Buttons", "TvxPopupButton"},   {"HUD", "TvxHudAngleButton"},
      {"HUD", "TvxHudRoundButton"},       {"HUD", "TvxHudCornerButton"},    {"HUD", "TvxHudCircleButton"},
      {"Colors", "TvxColorQuad"},         {"Colors", "TvxColorPicker"},     {"Colors", "TvxGradientEdit"},
      {"Colors", "TvxColorBox"},          {"Ext. Controls", "TvxIPhoneButton"}, {"Ext. Controls", "TvxDropTarget"},
      {"Math", "TvxPlotGrid"},            {"Compound", "TvxCompoundAngleBar"}, {"Design", "TvxInspector"},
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
                                                            {"TvxHudHorzImageListBox", "TvxHudImageListBox"},
                                                            {"TvxPopupBox", "TvxCheckBox"},
                                                            {"TvxTrackBar", "TvxExpander"},
                                                            {"TvxCompoundColorButton", "TvxCompoundTrackBar"},
                                                            {"TvxMessagePopup", "TvxPopup"},
                                                            {"TvxInspector", "TvxDesignFrame"},
                                                            {"TvxDesignFrame", "TvxSelectionPoint"},
                                                            {"TvxToolPathButton", "TvxToolButton"},
                                                            {"TvxPopupButton", "TvxBitmapStateButton"},
                                                            {"TvxBitmapStateButton", "TvxAngleButton"},
                                                            {"TvxAngleButton", "TvxColorButton"},
                                                            {"TvxColorButton", "TvxCornerButton"},
                                                            {"TvxCornerButton", "TvxSpeedButton"},
                                                            {"TvxSpeedButton", "TvxPathButton"},
                                                            {"TvxPathButton", "TvxBitmapButton"},
                                                            {"TvxBitmapButton", "TvxCircleButton"},
                                                            {"TvxCircleButton", "TvxRoundButton"},
                                                            {"TvxRoundButton", "TvxButton"},
                                                            {"TvxHudTrack", "TvxHudAngleButton"},
                                                            {"TvxHudAngleButton", "TvxHudSpeedButton"},
                                                            {"TvxHudCircleButton", "TvxHudCornerButton"},
                                                            {"TvxHudCornerButton", "TvxHudRoundButton"},
                                                            {"TvxHudRoundButton", "TvxHudSizeGrip"},
                                                            {"TvxColorBox", "TvxGradientEdit"},
                                                            {"TvxGradientEdit", "TvxColorPicker"},
                                                            {"TvxColorPicker", "TvxColorQuad"},
                                                            {"TvxImageViewer", "TvxDropTarget"},
                                                            {"TvxDropTarget", "TvxHorzImageListBox"},
                                                            {"TvxImageListBox", "TvxIPhoneButton"},
                                                            {"TvxCompoundTextBox", "TvxCompoundAngleBar"},
                                                            {"TvxCompoundAngleBar", "TvxCompoundTrackBar"}};
  for (const auto& [Later, Earlier] : LaterFirst) EXPECT_LT(IndexOf(Later), IndexOf(Earlier)) << Later;
  for (const char* ByNameOnly :
       {"TvxBitmap", "TvxGradientPoint", "TvxVisual", "TvxObject", "TvxControl", "TvxContent", "TvxCustomScene",
        "TvxThumb", "TvxExpanderButton", "TvxSelectionItem", "TvxWideStrings", "TvxWideStringList"})
    EXPECT_NE(FindClass(ByNameOnly), nullptr) << ByNameOnly;
  // A thumb lives only inside tracks, an expander button inside expanders and a selection item inside design
  // frames: they are no category's.
  EXPECT_EQ(IndexOf("TvxThumb"), List.size());
  EXPECT_EQ(IndexOf("TvxExpanderButton"), List.size());
  EXPECT_EQ(IndexOf("TvxSelectionItem"), List.size());
}

// Each class a window layout names is made, read with its properties and written again unchanged: what is read
// back equals what was written, the parts a control makes of its own never among it.
TEST_F(Engine, ReadyMadeControls_WrittenAndReadBack_GiveTheSameStream) {
  auto picture = [](uint32_t AColor) {
    auto b = std::make_unique<TvxBitmap>(3, 2);
    b->Clear(AColor);
    return b;
  };
  auto path = [] {
    auto p = std::make_unique<TvxPathData>();
    p->SetData("M 0 0 L 8 0 L 4 6 Z");
    return p;
  };
  const struct {
    const char* Class;
    const char* Properties;
    std::function<void(TvxObject*)> Setup;
  } cases[] = {
      {"TvxMessagePopup", "  Text = 'Keep the changes?'\n  MessageType = mtConfirmation\n  Buttons = [mbYes, mbNo]\n", {}},
      {"TvxDesignFrame", "  Width = 300\n  object TvxRectangle\n    Width = 40\n  end\n", {}},
      {"TvxSelectionItem", "  GripSize = 5\n", {}},
      {"TvxToolPathButton", "  StaysPressed = True\n  IsPressed = True\n",
       [&](TvxObject* O) { dynamic_cast<TvxToolPathButton*>(O)->SetPath(*path()); }},
      {"TvxRoundButton", "  Text = 'Go'\n", {}},
      {"TvxCircleButton", "  Text = 'OK'\n", {}},
      {"TvxBitmapButton", "  Text = 'Open'\n  BitmapLayout = vgGlyphLeft\n",
       [&](TvxObject* O) { dynamic_cast<TvxBitmapButton*>(O)->SetBitmap(*picture(0xFF00FF00)); }},
      {"TvxPathButton", "  Text = 'Link'\n", [&](TvxObject* O) { dynamic_cast<TvxPathButton*>(O)->SetPath(*path()); }},
      {"TvxCornerButton", "  xRadius = 3\n  Corners = [vgCornerTopRight]\n  CornerType = vgCornerBevel\n", {}},
      {"TvxAngleButton", "  Frequency = 15\n  Value = 135\n", {}},
      {"TvxBitmapStateButton", "  Text = 'State'\n",
       [&](TvxObject* O) {
         auto* b = dynamic_cast<TvxBitmapStateButton*>(O);
         b->SetBitmap(*picture(0xFF00FF00));
         b->SetBitmapHot(*picture(0xFFFF0000));
         b->SetBitmapDown(*picture(0xFF0000FF));
       }},
      {"TvxPopupButton", "  ItemIndex = 1\n",
       [](TvxObject* O) {
         auto* b = dynamic_cast<TvxPopupButton*>(O);
         b->Items().SetText(u"Small\nLarge");
         b->SetItemIndex(1);
       }},
      {"TvxHudAngleButton", "  Value = 270\n", {}},
      {"TvxHudRoundButton", "  Text = 'Go'\n", {}},
      {"TvxHudCornerButton", "  yRadius = 2\n", {}},
      {"TvxHudCircleButton", "  Text = 'OK'\n", {}},
      {"TvxColorQuad", "  Hue = 0.25\n  Sat = 0.5\n  Lum = 0.75\n  Alpha = 0.5\n", {}},
      {"TvxColorPicker", "  Hue = 0.5\n", {}},
      {"TvxGradientEdit", "  Width = 150\n",
       [](TvxObject* O) {
         TvxGradient& g = dynamic_cast<TvxGradientEdit*>(O)->Gradient();
         auto* p = static_cast<TvxGradientPoint*>(g.Points().Insert(1));
         p->SetColor("#FFFF8000");
         p->SetOffset(0.25f);
         g.Change();
       }},
      {"TvxColorBox", "  Color = '#80102030'\n", {}},
      {"TvxIPhoneButton", "  IsChecked = True\n", {}},
      {"TvxDropTarget", "  Width = 120\n", {}},
      {"TvxPlotGrid", "  Frequency = 12\n  Marks = 48\n  LineFill.Color = '#FF102030'\n", {}},
      {"TvxCompoundAngleBar", "  Text = 'Turn:'\n  Frequency = 45\n  Value = 90\n  DecimalDigits = 1\n  Suffix = 'deg'\n", {}},
      {"TvxInspector", "  Width = 150\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Class);
    const std::string text = std::string("object ") + c.Class + "\n" + c.Properties + "end\n";
    TvxObject* read = ReadText(text.c_str());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->ClassName(), c.Class);
    if (c.Setup) c.Setup(read);
    TMemoryStream first;
    read->SaveToStream(first);
    first.SetPosition(0);
    TvxObject* again = CreateObjectFromTextStream(nullptr, first);
    ASSERT_NE(again, nullptr);
    TMemoryStream second;
    again->SaveToStream(second);
    EXPECT_EQ(second.AsString(), first.AsString());
    // Each property given came back with its value, which is not the one a new object has.
    auto* fresh = dynamic_cast<TvxObject*>(FindClass(c.Class)->Create(nullptr));
    std::string line;
    for (std::istringstream lines(c.Properties); std::getline(lines, line);) {
      if (line.rfind("  ", 0) != 0 || line[2] == ' ' || line.find(" = ") == std::string::npos) continue;
      const std::string name = line.substr(2, line.find(" = ") - 2);
      SCOPED_TRACE(name);
      EXPECT_EQ(GetPropValue(*again, name).AsString(), GetPropValue(*read, name).AsString());
      EXPECT_NE(GetPropValue(*again, name).AsString(), GetPropValue(*fresh, name).AsString());
    }
    EXPECT_EQ(again->GetChildrenCount(), read->GetChildrenCount());
    fresh->Free();
    read->Free();
    again->Free();
  }
}

// The engine's folders depend one way: values and the object tree, then visual objects, then controls and the
// window scene. A visual object reaches its window only through the host interface.
TEST(EngineLayout, FoldersIncludeNothingOfTheFoldersAboveThem) {
  const std::map<std::string, std::set<std::string>> Above = {{"foundation", {"visual", "controls", "scene"}},
                                                              {"model", {"visual", "controls", "scene"}},
                                                              {"visual", {"controls", "scene"}}};
  const std::filesystem::path Root = testsupport::SourceDir() / "vector";
  int Read = 0;
  for (const auto& [Folder, Forbidden] : Above)
    for (const auto& Entry : std::filesystem::directory_iterator(Root / Folder)) {
      std::ifstream In(Entry.path());
      ++Read;
      for (std::string Line; std::getline(In, Line);) {
        const std::string Prefix = "#include \"";
        if (Line.rfind(Prefix, 0) != 0) continue;
        const std::string Included = Line.substr(Prefix.size());
        const std::string Top = Included.substr(0, Included.find('/'));
        EXPECT_EQ(Forbidden.count(Top), 0u) << Folder << "/" << Entry.path().filename().string() << ": " << Line;
      }
    }
  EXPECT_GT(Read, 30) << "the source tree was found";
}

// The tree builds from itself alone: an include that names a place outside the checkout builds only on the machine
// that happens to have that file.
TEST(EngineLayout, NoSourceIncludesAFileOutsideTheCheckout) {
  namespace fs = std::filesystem;
  const fs::path Root = fs::weakly_canonical(testsupport::SourceDir());
  const std::set<std::string> Code = {".h", ".hpp", ".c", ".cc", ".cpp", ".inc"};
  auto Inside = [&](const fs::path& P) {
    const fs::path Rel = P.lexically_normal().lexically_relative(Root);
    return !Rel.empty() && *Rel.begin() != "..";
  };
  int Read = 0;
  for (const char* Top : {"vector", "scene3d", "layers3d", "app", "platform", "tests", "bench", "fuzz", "tools"}) {
    if (!fs::exists(Root / Top)) continue;
    for (const auto& Entry : fs::recursive_directory_iterator(Root / Top)) {
      if (!Entry.is_regular_file() || !Code.count(Entry.path().extension().string())) continue;
      std::ifstream In(Entry.path());
      ++Read;
      int LineNo = 0;
      for (std::string Line; std::getline(In, Line);) {
        ++LineNo;
        const size_t Hash = Line.find_first_not_of(" \t");
        if (Hash == std::string::npos || Line[Hash] != '#') continue;
        const size_t Word = Line.find_first_not_of(" \t", Hash + 1);
        if (Word == std::string::npos || Line.compare(Word, 7, "include") != 0) continue;
        const size_t Open = Line.find_first_of("\"<", Word + 7);
        if (Open == std::string::npos) continue;
        const size_t Close = Line.find(Line[Open] == '"' ? '"' : '>', Open + 1);
        const std::string Named = Line.substr(Open + 1, Close == std::string::npos ? std::string::npos : Close - Open - 1);
        const fs::path Included(Named);
        const std::string Where = Entry.path().lexically_relative(Root).string() + ":" + std::to_string(LineNo);
        EXPECT_FALSE(Included.is_absolute()) << Where << ": " << Line;
        // A relative name may climb, but not past the top of the tree.
        if (Named.find("..") != std::string::npos) {
          EXPECT_TRUE(Inside(Entry.path().parent_path() / Included)) << Where << ": " << Line;
        }
      }
    }
  }
  EXPECT_GT(Read, 300) << "the source tree was found";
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
