#include "Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "controls/BitmapButton.h"
#include "controls/Colors.h"
#include "controls/ImageListBox.h"
#include "controls/PathButton.h"
#include "controls/PopupBox.h"
#include "model/Registry.h"
#include "support/CpuClock.h"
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

// The engine's category rows, in the order it registers them, each with its classes in order.
struct TCategoryRow {
  const char* Category;
  std::vector<const char*> Classes;
};
const std::vector<TCategoryRow>& CategoryRows() {
  static const std::vector<TCategoryRow> Rows = {
      {"Resources", {"TvxBrushObject", "TvxPathObject", "TvxBitmapObject"}},
      {"Layout", {"TvxFrame"}},
      {"Popup", {"TvxPopup", "TvxMessagePopup"}},
      {"Animations",
       {"TvxColorAnimation", "TvxGradientAnimation", "TvxFloatAnimation", "TvxRectAnimation", "TvxBitmapAnimation",
        "TvxColorKeyAnimation", "TvxFloatKeyAnimation", "TvxPathAnimation", "TvxPathSwitcher"}},
      {"Effects",
       {"TvxShadowEffect", "TvxBlurEffect", "TvxGlowEffect", "TvxInnerGlowEffect", "TvxBevelEffect",
        "TvxReflectionEffect"}},
      {"Shapes",
       {"TvxLine", "TvxRectangle", "TvxSidesRectangle", "TvxBlurRectangle", "TvxRoundRect", "TvxBlurRoundRect",
        "TvxEllipse", "TvxCircle", "TvxArc", "TvxPie", "TvxText", "TvxPath", "TvxImage", "TvxPaintBox"}},
      {"Design", {"TvxSelection", "TvxSelectionPoint", "TvxDesignFrame"}},
      {"Windows", {"TvxBackground", "TvxSizeGrip", "TvxCloseButton"}},
      {"Boxes", {"TvxCheckBox", "TvxPathCheckBox", "TvxRadioButton", "TvxGroupBox", "TvxPopupBox"}},
      {"Controls",
       {"TvxPanel", "TvxLabel", "TvxValueLabel", "TvxImageControl", "TvxProgressBar", "TvxTrack", "TvxScrollBar",
        "TvxSmallScrollBar", "TvxAniIndicator", "TvxExpander", "TvxTrackBar", "TvxSplitter"}},
      {"Tool and Status", {"TvxStatusBar", "TvxToolBar", "TvxToolButton", "TvxToolPathButton"}},
      {"Buttons",
       {"TvxButton", "TvxRoundButton", "TvxCircleButton", "TvxBitmapButton", "TvxPathButton", "TvxSpeedButton",
        "TvxCornerButton", "TvxColorButton", "TvxAngleButton", "TvxBitmapStateButton", "TvxPopupButton"}},
      {"HUD",
       {"TvxHudPanel", "TvxHudWindow", "TvxHudButton", "TvxHudSpeedButton", "TvxHudAngleButton", "TvxHudTrack",
        "TvxHudTrackBar", "TvxHudScrollBar", "TvxHudPopupBox", "TvxHudLabel", "TvxHudCheckBox", "TvxHudRadioButton",
        "TvxHudGroupBox", "TvxHudCloseButton", "TvxHudStatusBar", "TvxHudSizeGrip", "TvxHudRoundButton",
        "TvxHudCornerButton", "TvxHudCircleButton"}},
      {"Layout", {"TvxLayout", "TvxScaledLayout", "TvxGridLayout", "TvxSplitLayout"}},
      {"Controls", {"TvxScrollBox", "TvxVertScrollBox", "TvxFramedScrollBox", "TvxFramedVertScrollBox"}},
      {"Lists", {"TvxListBox", "TvxComboBox", "TvxStringListBox", "TvxStringComboBox", "TvxHorzListBox"}},
      {"Items", {"TvxListBoxItem"}},
      {"HUD", {"TvxHudListBox", "TvxHudHorzListBox", "TvxHudComboBox", "TvxHudStringListBox", "TvxHudStringComboBox"}},
      {"Trees", {"TvxTreeView"}},
      {"Items", {"TvxTreeViewItem"}},
      {"Text Edits", {"TvxTextBox", "TvxRoundTextBox", "TvxNumberBox", "TvxSpinBox"}},
      {"HUD", {"TvxHudTextBox", "TvxHudNumberBox", "TvxHudRoundTextBox", "TvxHudSpinBox"}},
      {"Text Edits", {"TvxMemo"}},
      {"HUD", {"TvxHudMemo"}},
      {"Colors", {"TvxColorQuad", "TvxColorPicker", "TvxGradientEdit", "TvxColorBox"}},
      {"Controls", {"TvxTabControl"}},
      {"HUD", {"TvxHudTabControl"}},
      {"Items", {"TvxTabItem", "TvxHudTabItem"}},
      {"Ext. Controls",
       {"TvxIPhoneButton", "TvxImageListBox", "TvxHorzImageListBox", "TvxDropTarget", "TvxImageViewer"}},
      {"Math", {"TvxPlotGrid"}},
      {"HUD", {"TvxHudImageListBox", "TvxHudHorzImageListBox"}},
      {"Items", {"TvxImageListBoxItem"}},
      {"Compound",
       {"TvxCompoundTrackBar", "TvxCompoundAngleBar", "TvxCompoundTextBox", "TvxCompoundMemo", "TvxCompoundNumberBox",
        "TvxCompoundPopupBox", "TvxCompoundColorButton", "TvxCompoundImage"}},
      {"Design", {"TvxInspector"}},
  };
  return Rows;
}

// Each class goes in at the front of the list, which is then sorted by category without regard to case: within a
// category the class registered later, by a later row too, comes first.
TEST_F(Engine, EachClassIsListedUnderItsCategory_CategoriesSorted_LaterRegistrationsFirst) {
  std::vector<std::pair<std::string, std::string>> Expected;
  for (const TCategoryRow& Row : CategoryRows())
    for (const char* Class : Row.Classes) {
      Expected.insert(Expected.begin(), {Row.Category, Class});
      std::stable_sort(Expected.begin(), Expected.end(),
                       [](const auto& A, const auto& B) { return CompareText(A.first, B.first) < 0; });
    }
  std::vector<std::pair<std::string, std::string>> Listed;
  for (const auto& [Category, Info] : ObjectClassList()) Listed.emplace_back(Category, Info->Name());
  // The first place they part says which class is out of its place.
  const size_t Common = std::min(Listed.size(), Expected.size());
  for (size_t i = 0; i < Common; ++i)
    if (Listed[i] != Expected[i]) {
      ADD_FAILURE() << "at " << i << ": listed " << Listed[i].first << " " << Listed[i].second << ", the table has "
                    << Expected[i].first << " " << Expected[i].second;
      break;
    }
  EXPECT_EQ(Listed.size(), Expected.size());
  // Streams make each of them by its name.
  for (const auto& [Category, Class] : Expected) EXPECT_NE(FindClass(Class), nullptr) << Category << " " << Class;
  for (const char* ByNameOnly :
       {"TvxBitmap", "TvxGradientPoint", "TvxVisual", "TvxObject", "TvxControl", "TvxContent", "TvxCustomScene",
        "TvxThumb", "TvxExpanderButton", "TvxSelectionItem", "TvxWideStrings", "TvxWideStringList"})
    EXPECT_NE(FindClass(ByNameOnly), nullptr) << ByNameOnly;
  // A thumb lives only inside tracks, an expander button inside expanders and a selection item inside design
  // frames: they are no category's.
  for (const auto& [Category, Class] : Listed)
    for (const char* Part : {"TvxThumb", "TvxExpanderButton", "TvxSelectionItem"}) EXPECT_NE(Class, Part) << Category;
}

// Every class the program's window layouts and styles name (their roots aside: the program makes its windows
// itself; and the 3D engine's, which its own start-up registers), and every control class the engine publishes, is
// made by its name. The parts a control makes for itself and never writes are no stream's to name.
TEST_F(Engine, EveryClassTheLayoutsStylesAndControlsName_IsMadeByItsName) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> named;  // class, where it is named
  int layouts = 0;
  for (const auto& entry : fs::directory_iterator(testsupport::SourceDir() / "resources")) {
    if (entry.path().extension() != ".txt" || entry.path().filename() == "CMakeLists.txt") continue;
    ++layouts;
    std::ifstream in(entry.path());
    bool root = true;
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string word, cls;
      if (!(words >> word) || word != "object") continue;
      // "object Name: TClass" or "object TClass".
      while (words >> cls) {
      }
      if (std::exchange(root, false) || cls.rfind("Tdx", 0) == 0) continue;
      named.emplace(cls, entry.path().filename().string());
    }
  }
  EXPECT_GE(layouts, 5) << "the resources were found";
  const std::set<std::string> parts = {"TvxComboListBox", "TvxStringListBoxItem", "TvxSpinButton", "TvxScrollContent",
                                       "TvxTextView",     "TvxViewerPicture",     "TvxTabPage"};
  const std::regex published(R"re(ClassInfoOf<\w+>\("(\w+)"\))re");
  for (const auto& entry : fs::directory_iterator(testsupport::SourceDir() / "vector" / "controls")) {
    if (entry.path().extension() != ".cpp") continue;
    std::ifstream in(entry.path());
    const std::string code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::sregex_iterator m(code.begin(), code.end(), published), end; m != end; ++m)
      if (!parts.count((*m)[1])) named.emplace((*m)[1], entry.path().filename().string());
  }
  EXPECT_GT(named.size(), 100u);
  for (const auto& [name, where] : named) {
    SCOPED_TRACE(name + " of " + where);
    const TClassInfo* info = FindClass(name);
    ASSERT_NE(info, nullptr);
    // The form library's dialogs and menus need a display to be made; the engine's objects are made here.
    if (!info->InheritsFrom(TvxObject::StaticClassInfo())) continue;
    auto* made = dynamic_cast<TvxObject*>(info->Create(nullptr));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->ClassName(), name);
    made->Free();
  }
}

// The engine's classes are listed once, in its start-up: another list of them elsewhere would drift from it.
TEST(EngineLayout, OnlyTheStartUpRegistersTheEnginesClasses) {
  namespace fs = std::filesystem;
  const fs::path root = testsupport::SourceDir() / "vector";
  int read = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const fs::path rel = entry.path().lexically_relative(root);
    // The start-up's list, and the registry that takes it.
    if (!entry.is_regular_file() || rel == "Engine.cpp" || rel == "model/Registry.h" || rel == "model/Registry.cpp")
      continue;
    std::ifstream in(entry.path());
    ++read;
    int lineNo = 0;
    for (std::string line; std::getline(in, line);) {
      ++lineNo;
      for (const char* call : {"RegisterObjectClasses(", "RegisterClasses("})
        EXPECT_EQ(line.find(call), std::string::npos) << rel.string() << ":" << lineNo << ": " << line;
    }
  }
  EXPECT_GT(read, 100) << "the source tree was found";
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
      {"TvxMessagePopup",
       "  Text = 'Keep the changes?'\n  MessageType = mtConfirmation\n  Buttons = [mbYes, mbNo]\n",
       {}},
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
      {"TvxCompoundAngleBar",
       "  Text = 'Turn:'\n  Frequency = 45\n  Value = 90\n  DecimalDigits = 1\n  Suffix = 'deg'\n",
       {}},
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
        const std::string Named =
            Line.substr(Open + 1, Close == std::string::npos ? std::string::npos : Close - Open - 1);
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

// Shutdown waits a bounded while for the loads running, never for those still queued: the process's work while it
// shuts down (every thread's, which a busy machine does not add to) stays within the pictures being decoded, not
// the twenty, and the wall clock bounds only a hang.
TEST(EngineShutdown, EndsWithoutWaitingForTheQueuedLoads_WhileLoadersStillDecodeBigPictures) {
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
        // What one picture takes to decode, here.
        const auto DecodeStart = testsupport::ProcessCpuTime();
        TvxBitmap(0, 0).LoadFromFile(File);
        const auto OneDecode = testsupport::ProcessCpuTime() - DecodeStart;
        // Two loaders whatever the cores: the other eighteen loads wait in the queue.
        TvxImageThread::SetPoolSize(2);
        std::vector<TvxImage*> Images;
        for (int I = 0; I < 20; ++I) {
          Images.push_back(new TvxImage(nullptr));
          Images.back()->SetBounds(0, 0, 30, 30);
          TvxImageThread::Start(Images.back(), File, false);
        }
        // As clearing the list does: the pictures go while their loaders decode.
        for (TvxImage* I : Images) I->Free();
        const auto Start = std::chrono::steady_clock::now();
        const auto StartCpu = testsupport::ProcessCpuTime();
        FinalizeVectorEngine();
        const auto Took = std::chrono::steady_clock::now() - Start;
        const auto Worked = testsupport::ProcessCpuTime() - StartCpu;
        std::fprintf(stderr, "one decode %.0f ms; shutdown %.0f ms, the process's work meanwhile %.0f ms\n",
                     std::chrono::duration<double, std::milli>(OneDecode).count(),
                     std::chrono::duration<double, std::milli>(Took).count(),
                     std::chrono::duration<double, std::milli>(Worked).count());
        // The two pictures being decoded, twice over for loaders sharing the cores, and the rest of the shutdown.
        if (Worked > 8 * OneDecode) std::exit(1);
        std::exit(Took < std::chrono::seconds(30) ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
