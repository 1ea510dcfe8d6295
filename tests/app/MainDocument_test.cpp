// Project documents of the main window read from the program's own layout: the start-up document line for line,
// a changed look written, read back into a fresh window and written again unchanged, the load order the switches
// need, and hand-broken documents stopping at their first bad value with the values before it applied.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "DocumentText.h"
#include "ExportForm.h"
#include "MainForm.h"
#include "MainLayout.h"
#include "PreviewObjects.h"
#include "classlib/Component_p.h"
#include "classlib/Properties.h"
#include "classlib/Stream.h"
#include "classlib/StreamText.h"
#include "classlib/StringList.h"
#include "controls/Buttons.h"
#include "controls/Compound.h"
#include "controls/ImageControl.h"
#include "controls/ImageListBox.h"
#include "controls/Memo.h"
#include "foundation/FilterQuartz.h"
#include "image/Image.h"
#include "lumi_resources.h"
#include "objects/VisualObject.h"
#include "scene/Scene3D.h"
#include "ui/EventLoop.h"
#include "file/File.h"
#include "support/CpuClock.h"
#include "support/Display.h"
#include "support/FileSizeLimit.h"
#include "support/ImageTestUtil.h"
#include "support/LargePng.h"
#include "support/PipeWriter.h"
#include "support/TempDir.h"
#include "text/Text.h"
#include "text/Text_p.h"
#include "vglayer/ObjectLayer.h"
#include "visual/Effects.h"
#include "visual/Image.h"
#include "visual/Rectangle.h"
#include "visual/Text.h"

namespace {

using plat::classlib::detail::ListenerVisits;
using testsupport::Xdotool;

std::string Repeated(const std::string& Text, size_t Times) {
  std::string r;
  for (size_t i = 0; i < Times; ++i) r += Text;
  return r;
}

// The document of a window just started, exactly.
const char* const StartDocument =
    "background=True\ntransparent=True\nbackcolor=#FF000000\n3d=True\n3drotate=0\n3dcurve=0\n3dscalex=100\n"
    "corners=True\ncornerradius=30\ncornertype=0\ncornertl=-1\ncornertr=0\ncornerbl=0\ncornerbr=-1\nshadow=True\n"
    "shadowblur=5\nshadowcolor=#FF202020\n3dshadow=True\n3dshadowrotate=0\n3dshadowopacity=50\n3dshadowblur=8\n"
    "3dshadowcolor=#FF202020\nstroke=True\nstrokewidth=10\nstrokecolor=#FF333333\nreflect=True\nreflectlen=50\n"
    "reflectop=50\nreflectoff=0\ncameraz=0\ncamerax=0\ncamerapos=(0,-10,0)\n";

// Every value changed from the start, each within its control's range and in the form the document writes it.
const char* const ChangedDocument =
    "background=True\ntransparent=False\nbackcolor=#FF2050C0\n3d=True\n3drotate=20\n3dcurve=-35\n3dscalex=120\n"
    "corners=True\ncornerradius=12.3457\ncornertype=2\ncornertl=0\ncornertr=-1\ncornerbl=-1\ncornerbr=0\n"
    "shadow=False\nshadowblur=7.5\nshadowcolor=#FF102030\n3dshadow=False\n3dshadowrotate=-12\n3dshadowopacity=70\n"
    "3dshadowblur=3\n3dshadowcolor=#FF405060\nstroke=False\nstrokewidth=22\nstrokecolor=#FFA0B0C0\nreflect=False\n"
    "reflectlen=80\nreflectop=20\nreflectoff=-10\ncameraz=33.5\ncamerax=-12.25\ncamerapos=(0,-7.5,0.5)\n";

// Document written to Path and loaded into Form is refused within 3 s and 300 MB with the message "In "Path", Why",
// and adds no comment to the card.
void ExpectRefused(TfrmMain& Form, const std::string& Path, const std::string& Document, const char* What,
                   const std::string& Why) {
  std::ofstream(Path, std::ios::binary) << Document;
  auto& card = *Form.Component<TvxRectangle>("Preview");
  const int before = card.GetChildrenCount();
  std::string message = "loaded";
  const auto start = testsupport::ProcessCpuTime();
  const std::int64_t taken = imagetest::BytesAllocatedDuring([&] {
    try {
      Form.LoadDocument(Path);
    } catch (const EReadError& e) {
      message = e.what();
    }
  });
  const auto spent = testsupport::ProcessCpuTime() - start;
  std::printf("%s: refused in %.0f ms, %lld bytes allocated\n", What,
              std::chrono::duration<double, std::milli>(spent).count(), static_cast<long long>(taken));
  EXPECT_EQ(message, "In \"" + Path + "\", " + Why);
  EXPECT_LT(spent, std::chrono::seconds(3) * testsupport::SanitizedSlowdown);
  if (taken >= 0) {
    EXPECT_LT(taken, std::int64_t(300) << 20);
  }
  EXPECT_EQ(card.GetChildrenCount(), before);
}

// A grey photo of Width x Height written to Path as a PNG; its path.
std::string GreyPhoto(const std::filesystem::path& Path, int Width, int Height) {
  plat::image::Picture photo;
  photo.Width = Width;
  photo.Height = Height;
  photo.Pixels.resize(size_t(photo.Width) * size_t(photo.Height), 0xFF808080);
  EXPECT_TRUE(plat::image::EncodeFile(photo, plat::image::Format::Png, std::nullopt, Path.string()));
  return Path.string();
}

// The pixels of a layer's buffer.
std::vector<uint32_t> LayerPixels(TdxCustomObjectLayer& ALayer) {
  uint32_t* bits = nullptr;
  TdxBitmap& buffer = ALayer.Buffer();
  EXPECT_TRUE(buffer.MapBits(bits, false));
  return bits ? std::vector<uint32_t>(bits, bits + size_t(buffer.Width()) * size_t(buffer.Height()))
              : std::vector<uint32_t>();
}

// A document of Count texts of Length characters, each its own, in boxes (ABox: size and font size) over the card.
std::string TextsDocument(int Count, const char* ABox, size_t Length) {
  const std::string words =
      " lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore";
  std::string document = StartDocument + std::string("count=") + std::to_string(Count) + "\n";
  for (int i = 0; i < Count; ++i) {
    std::string text = std::to_string(i);
    while (text.size() < Length) text += words;
    text.resize(Length);
    char head[200];
    std::snprintf(head, sizeof head, "object TvxText\n  Position.Point = '(%d,%d)'\n  %s\n  Text = '", i % 30 * 20,
                  i / 30 % 25 * 20, ABox);
    document += "item" + std::to_string(i) + "=" + HexEncode(head + text + "'\nend\n") + "\n";
  }
  return document;
}

class MainDocument : public ::testing::Test {
 public:
  void SetUp() override { Form = Read(); }
  void TearDown() override {
    for (TfrmMain* f : Forms) f->Free();
  }
  TfrmMain* Read() {
    TfrmMain* form = ReadMainForm();
    if (form) Forms.push_back(form);
    return form;
  }
  // The window's scene made and drawn with a grey photo of 400 x 300 on the card.
  Tdx3DScene& ShowAPhoto() {
    auto& scene = *Form->Component<Tdx3DScene>("dx3DScene1");
    scene.SetSize(640, 480);
    scene.CreateWnd();
    scene.RenderScene();
    Form->Component<TvxImageListBox>("ImageList")->AddFile(GreyPhoto(Dir / "photo.png", 400, 300));
    EXPECT_TRUE(Form->WaitForPictures(60000));
    scene.RenderScene();
    return scene;
  }
  static std::string Written(TfrmMain& F) {
    TStringList lines;
    F.WriteDocument(lines);
    return lines.Text();
  }
  static void Load(TfrmMain& F, const std::string& Text) {
    TStringList lines;
    lines.SetText(Text);
    F.ReadDocument(lines);
  }
  // The document text with one key's value replaced.
  static std::string With(std::string Text, const std::string& Key, const std::string& Value) {
    const size_t at = Text.find("\n" + Key + "=") + 1;
    const size_t end = Text.find('\n', at);
    return Text.replace(at, end - at, Key + "=" + Value);
  }
  float Value(const char* Control) { return float(GetPropValue(*Form->Component<TComponent>(Control), "Value").AsFloat()); }
  TdxVisualObject& Object3D(const char* Name) { return *Form->Component<TdxVisualObject>(Name); }

  bool Opened = testsupport::OpenTestDisplayOrAbort();
  std::vector<TfrmMain*> Forms;
  TfrmMain* Form = nullptr;
  testsupport::TempDir Dir;
};

TEST_F(MainDocument, AFreshWindow_WritesExactlyTheStartLines_AndReadingThemChangesNothing) {
  ASSERT_TRUE(Form);
  EXPECT_EQ(Written(*Form), StartDocument);
  const std::string path = (Dir / "start.lmtp").string();
  Form->SaveDocument(path);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), StartDocument);

  // Equal values fire nothing: the layer keeps its stored curve (Curving 0 would make it 0.1).
  Form->LoadDocument(path);
  EXPECT_FLOAT_EQ(Object3D("PreviewLayer").Scale().Y(), 1);
  EXPECT_EQ(Written(*Form), StartDocument);
}

// A document saved before the colours were touched, loaded after they were changed, brings back the card that was
// on screen when it was saved: the swatches show the card's own colours from the start.
TEST_F(MainDocument, ADocumentSavedAtStart_BringsBackTheCardThatWasShown) {
  auto& card = *Form->Component<TvxRectangle>("Preview");
  const std::string stroke = card.Stroke().GetColor(), glow = Form->GlowEffect()->GlowColor();
  const std::string path = (Dir / "start.lmtp").string();
  Form->SaveDocument(path);
  for (const char* swatch : {"strokeColor", "glowColorBtn"})
    SetPropValue(*Form->Component<TComponent>(swatch), "Color", std::string("#FF10A040"));
  ASSERT_NE(card.Stroke().GetColor(), stroke);
  ASSERT_NE(Form->GlowEffect()->GlowColor(), glow);
  Form->LoadDocument(path);
  EXPECT_EQ(card.Stroke().GetColor(), stroke);
  EXPECT_EQ(Form->GlowEffect()->GlowColor(), glow);
}

TEST_F(MainDocument, AChangedLook_ComesBackInAFreshWindow_EveryControlAndTheCamera) {
  Load(*Form, ChangedDocument);
  ASSERT_EQ(Written(*Form), ChangedDocument);
  const std::string path = (Dir / "look.lmtp").string();
  Form->SaveDocument(path);

  TfrmMain* fresh = Read();
  fresh->LoadDocument(path);
  EXPECT_EQ(Written(*fresh), ChangedDocument);
  // The controls' handlers applied the values to the scene.
  auto& layer = *fresh->Component<TdxVisualObject>("PreviewLayer");
  EXPECT_FLOAT_EQ(layer.RotateAngle().Z(), 20);
  EXPECT_FLOAT_EQ(layer.Scale().X(), 1.2f);
  EXPECT_FLOAT_EQ(layer.Scale().Y(), 700);
  EXPECT_EQ(fresh->Component<Tdx3DScene>("dx3DScene1")->FillColorText(), "#FF2050C0");
  auto& card = *fresh->Component<TvxRectangle>("Preview");
  EXPECT_EQ(card.Corners(), (TvxCorners{vgCornerTopRight, vgCornerBottomLeft}));
  EXPECT_EQ(card.CornerType(), vgCornerInnerRound);
  EXPECT_FLOAT_EQ(card.xRadius(), 12.3457f);
  EXPECT_EQ(card.Stroke().Style(), vgBrushNone);
  EXPECT_FALSE(fresh->GlowRect()->Visible());
  EXPECT_FLOAT_EQ(fresh->Component<TdxVisualObject>("lightz")->RotateAngle().Z(), -12);
  EXPECT_FLOAT_EQ(fresh->Component<TdxVisualObject>("cameraz")->RotateAngle().Z(), 33.5f);
  EXPECT_FLOAT_EQ(fresh->Component<TdxVisualObject>("camerax")->RotateAngle().X(), -12.25f);
  const TdxPoint camera = fresh->Component<TdxVisualObject>("Camera1")->Position().GetPoint();
  EXPECT_FLOAT_EQ(camera.Y, -7.5f);
  EXPECT_FLOAT_EQ(camera.Z, 0.5f);
}

TEST_F(MainDocument, LoadOrder_TheSwitchesComeBeforeTheirControls) {
  // The 3D switch turning off resets the sliders; the slider keys after it still win.
  Load(*Form, With(With(StartDocument, "3d", "False"), "3drotate", "20"));
  EXPECT_FLOAT_EQ(Value("trackRotate"), 20);
  EXPECT_FLOAT_EQ(Object3D("PreviewLayer").RotateAngle().Z(), 20);
  // The corner switch sets all four boxes; the boxes' own keys after it win.
  Load(*Form, With(With(StartDocument, "corners", "False"), "cornertr", "-1"));
  EXPECT_EQ(Form->Component<TvxRectangle>("Preview")->Corners(), (TvxCorners{vgCornerTopLeft, vgCornerTopRight,
                                                                             vgCornerBottomRight}));
}

TEST_F(MainDocument, ABadValue_StopsTheLoadThere_WithTheValuesBeforeItApplied) {
  struct {
    const char* Key;
    const char* Bad;
    const char* Message;
    const char* AppliedKey;     // a key before the bad one, changed in the document: applied
    const char* NotAppliedKey;  // a key after it, changed too: not applied
  } const cases[] = {
      {"transparent", "yes", "\"yes\" is not a valid boolean value for \"transparent\"", "backcolor", "3drotate"},
      {"3dcurve", "1,5", "\"1,5\" is an invalid float for \"3dcurve\"", "3drotate", "3dscalex"},
      {"cornertype", "2.5", "\"2.5\" is not a valid integer value for \"cornertype\"", "cornerradius", "cornertr"},
      {"reflectop", "", "\"\" is an invalid float for \"reflectop\"", "reflectlen", "reflectoff"},
      {"camerax", "-", "\"-\" is an invalid float for \"camerax\"", "cameraz", "camerapos"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Key);
    TfrmMain* form = Read();
    std::string document = With(ChangedDocument, c.Key, c.Bad);
    try {
      Load(*form, document);
      ADD_FAILURE() << "loaded";
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
    TStringList now, changed, start;
    form->WriteDocument(now);
    changed.SetText(ChangedDocument);
    start.SetText(StartDocument);
    EXPECT_EQ(now.Values(c.AppliedKey), changed.Values(c.AppliedKey));
    EXPECT_EQ(now.Values(c.NotAppliedKey), start.Values(c.NotAppliedKey));
  }
  // "transparent=yes" stops after the colour, which chose the solid background in it.
  TfrmMain* form = Read();
  EXPECT_THROW(Load(*form, With(ChangedDocument, "transparent", "yes")), EConvertError);
  EXPECT_EQ(form->Component<Tdx3DScene>("dx3DScene1")->FillColorText(), "#FF2050C0");
  EXPECT_FALSE(form->Component<TdxVisualObject>("ImageBack")->Visible());
  // A document without its first key changes nothing at all.
  form = Read();
  EXPECT_THROW(Load(*form, "cameraz=1\n"), EConvertError);
  EXPECT_EQ(Written(*form), StartDocument);
}

TEST_F(MainDocument, FilesThatCannotBeWrittenOrRead_RaiseAndChangeNothing) {
  EXPECT_THROW(Form->SaveDocument((Dir / "no-folder" / "look.lmtp").string()), EStreamError);
  EXPECT_THROW(Form->SaveDocument("/dev/full"), EStreamError);
  EXPECT_THROW(Form->LoadDocument((Dir / "missing.lmtp").string()), EStreamError);
  EXPECT_EQ(Written(*Form), StartDocument);
}

// Saving over a document on a disk with no room for the new one: the user is told, and the old document is still
// there byte for byte, with nothing half written beside it.
TEST_F(MainDocument, SavingOverADocumentOnAFullDisk_KeepsTheOldOneByteForByte) {
  const std::string path = (Dir / "look.lmtp").string();
  Form->SaveDocument(path);
  // The new look is larger than the old one: a comment travels with it.
  Load(*Form, ChangedDocument);
  Form->AddImageComment();
  ASSERT_GT(Written(*Form).size(), std::string(StartDocument).size() + 4096);
  try {
    testsupport::FileSizeLimit full(4096);
    Form->SaveDocument(path);
    ADD_FAILURE() << "saved";
  } catch (const EWriteError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Unable to write file \"" + path + "\": ", 0), 0u) << e.what();
  }
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), StartDocument);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path()), {}), 1);
}

// What is no project document is refused before any control changes, saying which file and why, and before more
// than its start is read; a document with a bad value names the file and the key, with the values before it applied.
TEST_F(MainDocument, Loading_RefusesWhatIsNoDocument_AndNamesTheFileAndTheKey) {
  const auto file = [&](const std::string& Name, const std::string& Text) {
    const std::string path = (Dir / Name).string();
    std::ofstream(path, std::ios::binary) << Text;
    return path;
  };
  const std::string pipe = (Dir / "pipe.lmtp").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Larger than any document (a sparse file: nothing of it is on the disk).
  const std::string huge = file("huge.lmtp", "background=True\n");
  std::filesystem::resize_file(huge, (size_t(64) << 20) + 1);
  // Within the bound, and nothing like a document from its first byte.
  const std::string zeros = file("zeros.lmtp", "");
  std::filesystem::resize_file(zeros, size_t(63) << 20);
  struct {
    std::string Path;
    std::string Message;
  } const cases[] = {
      {file("empty.lmtp", ""), "\"" + (Dir / "empty.lmtp").string() + "\" is not a project document"},
      {file("blank.lmtp", "\n  \n"), "\"" + (Dir / "blank.lmtp").string() + "\" is not a project document"},
      {file("picture.lmtp", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)),
       "\"" + (Dir / "picture.lmtp").string() + "\" is not a project document"},
      {file("notes.lmtp", "Shopping:\nmilk=2\n"), "\"" + (Dir / "notes.lmtp").string() + "\" is not a project document"},
      {zeros, "\"" + zeros + "\" is not a project document"},
      {pipe, "Unable to open file \"" + pipe + "\": not a plain file"},
      {"/dev/zero", "Unable to open file \"/dev/zero\": not a plain file"},
      {huge, "Unable to open file \"" + huge + "\": larger than 64 MB"},
      {file("cut.lmtp", "background=True\nbackcolor=#FF2050C0\n"),
       "In \"" + (Dir / "cut.lmtp").string() + "\", \"\" is not a valid boolean value for \"transparent\""},
  };
  for (const auto& c : cases) {
    TfrmMain* form = Read();
    std::string message = "loaded";
    // A load that waited on the pipe would be let go by this writer with a line that is no document.
    const testsupport::LatePipeWriter writer(pipe, std::chrono::seconds(3));
    const std::int64_t taken = imagetest::BytesAllocatedDuring([&] {
      try {
        form->LoadDocument(c.Path);
      } catch (const Exception& e) {
        message = e.what();
      }
    });
    EXPECT_EQ(message, c.Message);
    // Only the document with a bad value got as far as its colour.
    if (c.Path == (Dir / "cut.lmtp").string()) {
      EXPECT_EQ(With(Written(*form), "backcolor", "#FF000000"), With(StartDocument, "transparent", "False"));
    } else {
      EXPECT_EQ(Written(*form), StartDocument);
      EXPECT_LT(taken, std::int64_t(1) << 20) << c.Path;
    }
  }
}

// Comments travel as hexadecimal component text: they come back on the card where they were, unselected, and a
// second load adds them again.
TEST_F(MainDocument, Comments_TravelAsHexComponentText_AndComeBackOnTheCardUnselected) {
  Form->AddTextComment();
  auto* text = dynamic_cast<TvxText*>(Form->SelectedComment());
  ASSERT_TRUE(text);
  text->SetText(u"Hello card");
  text->Position().SetPoint({100, 120});
  Form->AddImageComment();
  ASSERT_TRUE(dynamic_cast<TvxImage*>(Form->SelectedComment()));

  TStringList lines;
  Form->WriteDocument(lines);
  ASSERT_EQ(lines.Count(), 32 + 3);
  EXPECT_EQ(lines.Strings(32), "count=2");
  const struct {
    const char* Key;
    const char* Class;
    const char* Binding;
  } items[] = {{"item0", "object TvxText", "BindingName = 'text'"}, {"item1", "object TvxImage", "BindingName = 'image'"}};
  for (const auto& item : items) {
    const std::string hex = lines.Values(item.Key);
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << item.Key;
    const std::string decoded = HexDecode(hex);
    EXPECT_EQ(decoded.rfind(item.Class, 0), 0u) << decoded.substr(0, 40);
    EXPECT_NE(decoded.find(item.Binding), std::string::npos);
  }
  const std::string path = (Dir / "comments.lmtp").string();
  Form->SaveDocument(path);

  TfrmMain* fresh = Read();
  auto comments = [&] {
    std::vector<TvxVisualObject*> found;
    auto& card = *fresh->Component<TvxObject>("Preview");
    for (int i = 0; i < card.GetChildrenCount(); ++i)
      if (dynamic_cast<TvxText*>(card.GetChild(i)) || dynamic_cast<TvxImage*>(card.GetChild(i)))
        found.push_back(static_cast<TvxVisualObject*>(card.GetChild(i)));
    return found;
  };
  fresh->LoadDocument(path);
  auto loaded = comments();
  ASSERT_EQ(loaded.size(), 2u);
  auto* back = dynamic_cast<TvxText*>(loaded[0]);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Text(), u"Hello card");
  EXPECT_FLOAT_EQ(back->Position().X(), 100);
  EXPECT_FLOAT_EQ(back->Position().Y(), 120);
  EXPECT_EQ(back->Owner(), fresh);
  EXPECT_EQ(back->OnMouseDown.Method().Info->Name, "CommentMouseDown");
  auto* picture = dynamic_cast<TvxImage*>(loaded[1]);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Bitmap().Width(), fresh->Component<TvxImage>("DefaultBitmap")->Bitmap().Width());
  EXPECT_EQ(fresh->SelectedComment(), nullptr);
  ASSERT_TRUE(fresh->Selection());
  EXPECT_FALSE(fresh->Selection()->Visible());
  EXPECT_FALSE(fresh->Component<TdxVisualObject>("PropEdit")->Visible());
  // Written again, the document is the same but for the picture's file bytes (its semi-transparent edge pixels
  // may round differently once premultiplied and back); loaded again, the comments double.
  TStringList again;
  fresh->WriteDocument(again);
  ASSERT_EQ(again.Count(), lines.Count());
  for (int i = 0; i < lines.Count(); ++i)
    if (lines.Names(i) != "item1") {
      EXPECT_EQ(again.Strings(i), lines.Strings(i));
    }
  fresh->LoadDocument(path);
  EXPECT_EQ(comments().size(), 4u);
}

// Hand-broken comment parts: the count and the items agree as the program writes them, or the document is refused
// naming the item (an item past the count would be dropped by the next save; one missing below it is a document cut
// short), and none of its comments is added, nor any of its values applied. Hexadecimal that is not, and a count
// that is no number, raise the conversion error at their key.
TEST_F(MainDocument, HandBrokenCommentParts_LoadWholeOrAreRefusedNamingTheItem_ChangingNothing) {
  const std::string text = HexEncode("object TvxText\n  Text = 'kept'\nend\n");
  const std::string image = HexEncode("object TvxImage\n  Width = 30\nend\n");
  struct {
    const char* What;
    std::string Part;
    size_t Comments;
    const char* Raises;  // the class of what is raised, nil for nothing
    std::string Message;
  } const cases[] = {
      {"two items counted", "count=2\nitem0=" + text + "\nitem1=" + image, 2, nullptr, ""},
      {"a count of none", "count=0", 0, nullptr, ""},
      {"no count and no items", "", 0, nullptr, ""},
      {"a count of two billion with two items", "count=2000000000\nitem0=" + text + "\nitem1=" + image, 0,
       "EReadError", "the document counts 2000000000 comments, more than the 10000 a project keeps"},
      {"a gap", "count=3\nitem0=" + text + "\nitem2=" + image, 0, "EReadError",
       "item1 is missing, of the 3 comments the document counts"},
      {"only the last item of the count", "count=3\nitem2=" + image, 0, "EReadError",
       "item0 is missing, of the 3 comments the document counts"},
      {"an item past the count", "count=2\nitem0=" + text + "\nitem1=" + text + "\nitem2=" + image, 0,
       "EReadError", "item2 lies past the 2 comments the document counts"},
      {"items without a count", "item0=" + text, 0, "EReadError", "item0 is given, but the document has no count"},
      {"a negative count", "count=-4\nitem0=" + text, 0, "EReadError",
       "item0 lies past the -4 comments the document counts"},
      {"an item given twice", "count=1\nitem0=" + text + "\nITEM0=" + image, 0, "EReadError",
       "ITEM0 is given twice"},
      {"a count given twice", "count=1\nitem0=" + text + "\ncount=2", 0, "EReadError", "count is given twice"},
      {"an unknown class, before a good item", "count=2\nitem0=" + HexEncode("object TvxNoSuchThing\nend\n") +
       "\nitem1=" + text, 0, "EReadError",
       "item0 is not a comment the program writes: it is a TvxNoSuchThing, not a text or a picture"},
      {"text that is no component, after a good item", "count=2\nitem0=" + text + "\nitem1=" +
       HexEncode("object\n  ((((\n"), 0, "EReadError", "item1 does not read as a comment: "},
      {"a style that is no style", "count=1\nitem0=" + HexEncode("object TvxText\n  Font.Style = vgFontHuge\nend\n"),
       0, "EReadError", "item0 does not read as a comment: "},
      {"a class that is no comment, after a good item",
       "count=2\nitem0=" + image + "\nitem1=" + HexEncode("object TvxRectangle\n  Width = 5000\nend\n"), 0,
       "EReadError", "item1 is not a comment the program writes: it is a TvxRectangle, not a text or a picture"},
      {"hexadecimal that is not, after a good item", "count=2\nitem0=" + text + "\nitem1=4G41", 0, "EConvertError",
       "\"$4G\" is not a valid integer value for \"item1\""},
      {"a count that is no number", "count=two\nitem0=" + text, 0, "EConvertError",
       "\"two\" is not a valid integer value for \"count\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TfrmMain* form = Read();
    auto& card = *form->Component<TvxRectangle>("Preview");
    const int owned = form->ComponentCount();
    std::string raised, message;
    try {
      Load(*form, ChangedDocument + c.Part + "\n");
    } catch (const EConvertError& e) {
      raised = "EConvertError";
      message = e.what();
    } catch (const EReadError& e) {
      raised = "EReadError";
      message = e.what();
    }
    EXPECT_EQ(raised, c.Raises ? c.Raises : "");
    // Messages that quote the reader's own words are checked as far as they are the load's.
    EXPECT_EQ(message.substr(0, c.Message.size()), c.Message);
    if (c.Message.empty()) EXPECT_EQ(message, "");
    size_t comments = 0;
    for (int i = 0; i < card.GetChildrenCount(); ++i)
      comments += dynamic_cast<TvxText*>(card.GetChild(i)) || dynamic_cast<TvxImage*>(card.GetChild(i));
    EXPECT_EQ(comments, c.Comments);
    const std::string look = Written(*form).substr(0, std::string(ChangedDocument).size());
    EXPECT_EQ(look, c.Raises ? StartDocument : ChangedDocument);
    // The comments and the frame, nothing else: what a refused load made is gone again.
    const bool framed = !c.Raises && c.Part.rfind("count=", 0) == 0;
    EXPECT_EQ(form->ComponentCount(), owned + int(c.Comments) + int(framed));
  }
}

// A comment is what the program writes: an unnamed text or picture with nothing under it, setting only what the
// editor sets, to values the editor gives, bound to the card's press handler alone and to no resource at any depth.
// Anything else is refused before an object is made, saying which document and which item, and nothing of the
// document is added: a text carrying a tab control of 10,000 tabs (which took seconds and hundreds of megabytes to
// make) is refused at once, by its size before it is decoded.
TEST_F(MainDocument, ItemsThatAreNoComment_AreRefusedNamingTheFileAndTheItem_BeforeAnythingIsMade) {
  std::string tabs = "object TvxText\n  Text = 'tabs'\n  object TvxTabControl\n";
  for (int i = 0; i < 10000; ++i)
    tabs += "    object TvxTabItem\n      Text = 'Tab " + std::to_string(i) + "'\n    end\n";
  tabs += "  end\nend\n";
  const std::string good = HexEncode("object TvxText\n  Text = 'kept'\n  OnMouseDown = CommentMouseDown\nend\n");
  struct {
    const char* What;
    std::string Item;
    const char* Why;
  } const cases[] = {
      {"a text carrying a tab control of many tabs", tabs,
       "it holds more than 65536 characters besides its strings and its picture"},
      {"a text carrying a tab control", "object TvxText\n  object TvxTabControl\n  end\nend\n",
       "its TvxText holds a TvxTabControl"},
      {"a control", "object TvxTabControl\nend\n", "it is a TvxTabControl, not a text or a picture"},
      {"a picture holding an effect", "object TvxImage\n  object TvxGlowEffect\n  end\nend\n",
       "its TvxImage holds a TvxGlowEffect"},
      {"a text bound to another handler", "object TvxText\n  OnClick = btnLoadClick\nend\n",
       "its OnClick is bound to a handler of the window"},
      {"a press bound to another handler", "object TvxText\n  OnMouseDown = btnDeleteClick\nend\n",
       "its OnMouseDown is bound to a handler of the window"},
      {"a picture naming the window's menu", "object TvxImage\n  PopupMenu = PopupMenu1\nend\n",
       "its PopupMenu names another component"},
      {"a text naming a parent", "object TvxText\n  Parent = btnSave\nend\n", "its Parent names another component"},
      {"a text offered as a style", "object TvxText\n  ResourceName = 'buttonstyle'\nend\n",
       "it names itself as a style"},
      {"an inherited text", "inherited TvxText\nend\n", "its TvxText is marked as inherited or inline"},
      {"a picture drawn from a style's picture", "object TvxImage\n  Bitmap.ResourceName = 'ListBoxStyle'\nend\n",
       "its Bitmap.ResourceName names a resource"},
      {"a text filled from a style", "object TvxText\n  Fill.Resource.ResourceName = 'buttonstyle'\nend\n",
       "its Fill.Resource.ResourceName names a resource"},
      {"a text filled in another way", "object TvxText\n  Fill.Style = vgBrushResource\nend\n",
       "its Fill.Style is set, which the program never writes"},
      {"a picture tiled", "object TvxImage\n  WrapMode = vgImageTile\nend\n",
       "its WrapMode is set, which the program never writes"},
      {"a picture holding a text's property", "object TvxImage\n  Font.Size = 30\nend\n",
       "its Font.Size is set, which the program never writes"},
      {"a property the classes do not have", "object TvxText\n  Foo.Bar = 1\nend\n",
       "its Foo.Bar is set, which the program never writes"},
      {"a text bound as the picture", "object TvxText\n  BindingName = 'image'\nend\n",
       "its BindingName is not 'text'"},
      {"a text bound in other letters", "object TvxText\n  BindingName = 'Text'\nend\n",
       "its BindingName is not 'text'"},
      {"a picture bound as the font size", "object TvxImage\n  BindingName = 'fontsize'\nend\n",
       "its BindingName is not 'image'"},
      {"a binding that is no string", "object TvxImage\n  BindingName = image\nend\n",
       "its BindingName is not 'image'"},
      {"a text named", "object Comment1: TvxText\nend\n", "its TvxText is named Comment1"},
      {"a picture named as the card", "object preview: TvxImage\nend\n", "its TvxImage is named preview"},
      {"a text of more characters than the bound",
       "object TvxText\n  BindingName = 'text'\n  Text = '" + std::string((1 << 20) + 1, 'x') + "'\nend\n",
       "its Text holds more than 1048576 characters"},
      {"a picture carrying a long string", "object TvxImage\n  Hint = '" + std::string(1 << 21, 'x') + "'\nend\n",
       "its Hint holds more than 4096 characters"},
      {"a font of a long name", "object TvxText\n  Font.Family = '" + std::string(5000, 'F') + "'\nend\n",
       "its Font.Family holds more than 4096 characters"},
      {"a picture of many properties", "object TvxImage\n" + Repeated("  Width = 30\n", 10000) + "end\n",
       "it holds more than 65536 characters besides its strings and its picture"},
      // Numbers no editor gives, which would load as infinity and never save, or only make work.
      {"a width past a float's range", "object TvxText\n  Width = 1e39\nend\n",
       "its Width is not a size from 0 to 1000000"},
      {"a negative height", "object TvxImage\n  Height = -5\nend\n", "its Height is not a size from 0 to 1000000"},
      {"a width of binary data", "object TvxText\n  Width = {00112233}\nend\n",
       "its Width is not a size from 0 to 1000000"},
      {"a place far off the card", "object TvxText\n  Position.Point = '(0,-1e30)'\nend\n",
       "its Position.Point lies more than 1000000 pixels from the card"},
      {"a place that is no point", "object TvxText\n  Position.Point = 'far'\nend\n",
       "its Position.Point does not read as a point"},
      {"a place past a float's range", "object TvxImage\n  Position.Point = '(1e39,0)'\nend\n",
       "its Position.Point does not read as a point"},
      {"a font of no size", "object TvxText\n  Font.Size = 0\nend\n",
       "its Font.Size is not a size above 0 and at most 10000"},
      {"a font past a float's range", "object TvxText\n  Font.Size = 1e39\nend\n",
       "its Font.Size is not a size above 0 and at most 10000"},
      {"a text that is a number", "object TvxText\n  Text = 5\nend\n", "its Text is not a string"},
      {"a style given as a string", "object TvxText\n  Font.Style = 'vgFontBold'\nend\n",
       "its Font.Style is not a name"},
      {"a picture given as a string", "object TvxImage\n  Bitmap.PNG = 'x'\nend\n",
       "its Bitmap.PNG is not a picture's data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TfrmMain* form = Read();
    auto& card = *form->Component<TvxRectangle>("Preview");
    const int before = card.GetChildrenCount();
    const std::string path = (Dir / "refused.lmtp").string();
    std::ofstream(path, std::ios::binary)
        << StartDocument << "count=3\nitem0=" << good << "\nitem1=" << HexEncode(c.Item) << "\nitem2=" << good << "\n";
    const auto start = testsupport::ThreadCpuTime();
    try {
      form->LoadDocument(path);
      ADD_FAILURE() << "loaded";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.what(), "In \"" + path + "\", item1 is not a comment the program writes: " + c.Why);
    }
    EXPECT_LT(testsupport::ThreadCpuTime() - start, std::chrono::seconds(5));
    // Nothing of the document: not the good comment before it, nor the one after it.
    EXPECT_EQ(card.GetChildrenCount(), before);
  }
}

// The program never names a comment: a named one, loaded, would take its name under the window, and one named as
// the export dialog, in any letter case, kept the dialog (made for each export) from opening until a restart.
TEST_F(MainDocument, ANamedComment_IsRefused_AndTheExportDialogStillOpens) {
  const auto layout = resources::FindResource("frmexport");
  ASSERT_TRUE(layout);
  for (const std::string name : {"frmExport", "FRMEXPORT", "frmexport"}) {
    for (const std::string cls : {"TvxText", "TvxImage"}) {
      // Named in its head, or through its Name property.
      const struct {
        std::string Item, Why;
      } forms[] = {
          {"object " + name + ": " + cls + "\n  Width = 40\nend\n", "its " + cls + " is named " + name},
          {"object " + cls + "\n  Name = '" + name + "'\nend\n", "its Name is set, which the program never writes"}};
      for (const auto& f : forms) {
        SCOPED_TRACE(f.Item);
        const std::string path = (Dir / "named.lmtp").string();
        std::ofstream(path, std::ios::binary) << StartDocument << "count=1\nitem0=" << HexEncode(f.Item) << "\n";
        try {
          Form->LoadDocument(path);
          ADD_FAILURE() << "loaded";
        } catch (const EReadError& e) {
          EXPECT_EQ(e.what(), "In \"" + path + "\", item0 is not a comment the program writes: " + f.Why);
        }
        EXPECT_EQ(Form->FindComponent(name), nullptr);
        // The dialog as "Render..." makes it.
        auto* dialog = new TfrmExport(Form);
        TMemoryStream stream(std::vector<uint8_t>(layout->begin(), layout->end()));
        EXPECT_NO_THROW(dialog->ReadLayout(stream));
        EXPECT_EQ(Form->FindComponent("frmExport"), dialog);
        dialog->Free();
      }
    }
  }
}

// A comment of 100 MB of text took 25 s and 1.1 GB to be made: one past the bound is refused before its text is
// decoded, at a cost that does not grow with it, whether the text is a comment's own, any other string, or binary
// data given to a property that takes none (200 MB of it took 549 MB, and the value was then dropped). (Reading a
// file's 200 MB of lines comes before and is the document's own bound's matter.)
TEST_F(MainDocument, AHugeComment_IsRefusedBeforeItIsDecoded_InLittleTimeAndMemory) {
  const size_t Huge = size_t(100) << 20;
  const struct {
    const char* What;
    std::string Head, Repeat, Tail;
    const char* Why;
  } cases[] = {
      {"a text of 100 MB", "object TvxText\n  BindingName = 'text'\n  Text = '", "x", "'\nend\n",
       "its Text holds more than 1048576 characters"},
      {"a text of 100 MB of codes", "object TvxText\n  Text = ", "#128512", "\nend\n",
       "its Text holds more than 1048576 characters"},
      {"a picture's string of 100 MB", "object TvxImage\n  Hint = '", "x", "'\nend\n",
       "its Hint holds more than 4096 characters"},
      {"a picture of 100 MB of properties", "object TvxImage\n", "  Width = 30\n", "end\n",
       "it holds more than 65536 characters besides its strings and its picture"},
      {"a width of 100 MB of binary data", "object TvxImage\n  Width = {", "00", "}\nend\n",
       "it holds more than 65536 characters besides its strings and its picture"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    std::string item = "item0=" + HexEncode(c.Head);
    std::string chunk;
    while (chunk.size() < (size_t(1) << 20)) chunk += HexEncode(c.Repeat);
    item.reserve(2 * Huge + chunk.size() + 1024);
    while (item.size() < 2 * Huge) item += chunk;
    item += HexEncode(c.Tail);
    TStringList lines;
    lines.SetText(StartDocument + std::string("count=1\n"));
    lines.Add(item);
    item = std::string();
    TfrmMain* form = Read();
    const auto start = testsupport::ThreadCpuTime();
    const std::int64_t taken = imagetest::BytesAllocatedDuring([&] {
      try {
        form->ReadDocument(lines);
        ADD_FAILURE() << "loaded";
      } catch (const EReadError& e) {
        EXPECT_EQ(std::string(e.what()), std::string("item0 is not a comment the program writes: ") + c.Why);
      }
    });
    const auto spent = testsupport::ThreadCpuTime() - start;
    std::printf("%s: refused in %.0f ms, %lld bytes allocated\n", c.What, double(spent.count()) / 1e6,
                static_cast<long long>(taken));
    EXPECT_LT(spent, std::chrono::seconds(1));
    if (taken >= 0) {
      EXPECT_LT(taken, std::int64_t(16) << 20);
    }
  }
}

// A document is bounded as a whole, far above what the editor makes: 100,000 comments (a 4.9 MB file that took 6.4 s
// and 839 MB) are refused at once, and so are texts of millions of characters together, before any is decoded;
// the message names the file and the bound, and nothing of the document is applied.
TEST_F(MainDocument, ADocumentPastAProjectsBounds_IsRefusedAtOnce_NamingTheFileAndTheBound) {
  const std::string small = HexEncode("object TvxText\n  Position.Point = '(100,100)'\n  Width = 40\n  Height = 20\n"
                                      "  Text = 'x'\nend\n");
  const std::string wordy = HexEncode("object TvxText\n  Text = '" + std::string(size_t(1) << 20, 'x') + "'\nend\n");
  const auto comments = [](size_t N, const std::string& Item) {
    std::string d = ChangedDocument + std::string("count=") + std::to_string(N) + "\n";
    for (size_t i = 0; i < N; ++i) d += "item" + std::to_string(i) + "=" + Item + "\n";
    return d;
  };
  const struct {
    const char* What;
    std::string Document;
    const char* Why;
  } cases[] = {
      {"100,000 comments", comments(100000, small),
       "the document counts 100000 comments, more than the 10000 a project keeps"},
      {"nine texts of a million characters", comments(9, wordy),
       "the comments up to item1 hold more than 1048576 characters of text together, more than a project keeps"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TfrmMain* form = Read();
    ExpectRefused(*form, (Dir / "large.lmtp").string(), c.Document, c.What, c.Why);
    EXPECT_EQ(Written(*form), StartDocument);
  }
}

// Each bound of a project's document the README states, at its edge: a document holding the figure itself loads
// and saves again, and one holding one more is refused naming what is too large, with nothing of it applied. Where
// the editor can take a project one past the figure, its save is refused too, naming the bound, and writes nothing.
TEST_F(MainDocument, EachBound_TheFigureLoadsAndSaves_OnePastIsRefusedNamingIt) {
  const auto& layer = *Form->Component<TdxCustomBufferLayer>("PreviewLayer");
  const int64_t side = std::max(layer.BufferWidth(), layer.BufferHeight());
  ASSERT_GE(side, 1024);
  const auto text = [](const std::string& Properties) {
    return "object TvxText\n  BindingName = 'text'\n  Width = 40\n  Height = 20\n" + Properties + "end\n";
  };
  const auto picture = [](int Width, int Height) {
    const std::vector<uint8_t> png = testsupport::QuarteredPng(Width, Height, 0xFF0000, 0x0000FF, false);
    return "object TvxImage\n  BindingName = 'image'\n  Width = 40\n  Height = 20\n  Bitmap.PNG = {" +
           HexEncode(std::string(png.begin(), png.end())) + "}\nend\n";
  };
  const auto document = [](const std::vector<std::string>& Items) {
    std::string d = StartDocument + std::string("count=") + std::to_string(Items.size()) + "\n";
    for (size_t i = 0; i < Items.size(); ++i) d += "item" + std::to_string(i) + "=" + HexEncode(Items[i]) + "\n";
    return d;
  };
  const auto many = [](size_t N, const std::string& Item) { return std::vector<std::string>(N, Item); };
  const auto with = [](std::vector<std::string> Items, const std::string& Item) {
    Items.push_back(Item);
    return Items;
  };
  // The comment a load put last on the card.
  const auto last = [](TfrmMain& F) -> TvxVisualObject& {
    auto& card = *F.Component<TvxRectangle>("Preview");
    for (int i = card.GetChildrenCount() - 1; i >= 0; --i)
      if (auto* c = dynamic_cast<TvxVisualObject*>(card.GetChild(i));
          c && (dynamic_cast<TvxText*>(c) || dynamic_cast<TvxImage*>(c)))
        return *c;
    throw Exception("no comment");
  };
  const auto lastText = [&](TfrmMain& F) -> TvxText& { return dynamic_cast<TvxText&>(last(F)); };
  const std::string refused = "item0 is not a comment the program writes: ";
  // A picture reading 64 of its pixels for each it keeps, not cheap: 8 times the fit across and 8 times its kept
  // rows down; one column more reads more than that for as many kept.
  const int64_t rows = (int64_t(1) << 24) / (64 * side) + 1;
  const auto kept = [&](int64_t Width, int64_t Height) {
    const plat::image::Size k = plat::image::ThumbnailSize({int(Width), int(Height)}, int(side));
    return std::to_string(k.Width) + " x " + std::to_string(k.Height);
  };
  const int64_t maxDocument = int64_t(64) << 20;
  const struct {
    const char* Bound;
    std::function<std::string(int)> Document;
    std::string Why;
    // An edit taking the loaded figure one past it, and what its save says; none where the editor cannot.
    std::function<void(TfrmMain&)> Beyond;
    std::string SaveWhy;
  } rows_[] = {
      {"comments", [&](int More) { return document(many(10000 + size_t(More), text(""))); },
       "the document counts 10001 comments, more than the 10000 a project keeps",
       [](TfrmMain& F) { F.AddTextComment(); },
       "The card holds 10001 comments, more than the 10000 a project keeps: delete some to save"},
      {"text of a comment",
       [&](int More) { return document({text("  Text = '" + std::string((1u << 20) + size_t(More), 'x') + "'\n")}); },
       refused + "its Text holds more than 1048576 characters",
       [&](TfrmMain& F) { lastText(F).SetText(lastText(F).Text() + u"x"); },
       "A comment cannot be saved: its Text holds more than 1048576 characters"},
      {"text together",
       [&](int More) {
         return document({text("  Text = '" + std::string(1u << 19, 'x') + "'\n"),
                          text("  Text = '" + std::string((1u << 19) + size_t(More), 'y') + "'\n")});
       },
       "the comments up to item1 hold more than 1048576 characters of text together, more than a project keeps",
       [&](TfrmMain& F) { lastText(F).SetText(lastText(F).Text() + u"y"); },
       "The comments hold more than 1048576 characters of text together, more than a project keeps: shorten them to "
       "save"},
      {"any other string",
       [&](int More) { return document({text("  Font.Family = '" + std::string(4096 + size_t(More), 'f') + "'\n")}); },
       refused + "its Font.Family holds more than 4096 characters",
       [&](TfrmMain& F) { lastText(F).Font().SetFamily(lastText(F).Font().Family() + "f"); },
       "A comment cannot be saved: its Font.Family holds more than 4096 characters"},
      {"the rest of a comment",
       [&](int More) {
         // No strings and no data: every character counts.
         const std::string head = "object TvxText\n  Width = 40\n", tail = "\nend\n";
         return document({head + std::string(65536 + size_t(More) - head.size() - tail.size(), ' ') + tail});
       },
       refused + "it holds more than 65536 characters besides its strings and its picture", nullptr, ""},
      {"pixels a picture reads for each it keeps",
       [&](int More) { return document({picture(int(8 * side) + More, int(8 * rows))}); },
       refused + "its picture of " + std::to_string(8 * side + 1) + " x " + std::to_string(8 * rows) +
           " pixels has more than 64 times the " + kept(8 * side + 1, 8 * rows) + " the card keeps of it",
       nullptr, ""},
      // One pixel past: 2^24 + 1 = 24929 x 673, which keeps too few for the rate to allow it.
      {"pixels a picture reads whatever it keeps",
       [&](int More) { return document({More ? picture(24929, 673) : picture(32768, 512)}); },
       refused + "its picture of 24929 x 673 pixels has more than 64 times the " + kept(24929, 673) +
           " the card keeps of it",
       nullptr, ""},
      {"pixels the pictures read together",
       [&](int More) {
         const auto four = many(4, picture(4096, 4096));
         return document(More ? with(four, picture(1, 1)) : four);
       },
       "the pictures of the comments up to item4 hold more than 67108864 pixels together, more than a project keeps",
       [](TfrmMain& F) { F.AddImageComment(); },
       "The comments' pictures hold more than 67108864 pixels together, more than a project keeps: choose smaller "
       "pictures to save"},
      {"pixels the pictures keep together",
       [&](int More) {
         const auto all = many(32, picture(1024, 1024));
         return document(More ? with(all, picture(1, 1)) : all);
       },
       "the pictures of the comments up to item32 keep more than 33554432 pixels together once fitted, more than a "
       "project keeps",
       [](TfrmMain& F) { F.AddImageComment(); },
       "The comments' pictures keep more than 33554432 pixels together once fitted, more than a project keeps: choose "
       "smaller pictures to save"},
      {"place",
       [&](int More) {
         return document({text("  Position.Point = '(" + std::to_string(1000000 + More) + ",-1000000)'\n")});
       },
       refused + "its Position.Point lies more than 1000000 pixels from the card",
       [&](TfrmMain& F) { last(F).Position().SetX(1000001); },
       "A comment cannot be saved: its Position.Point lies more than 1000000 pixels from the card"},
      {"size", [&](int More) { return document({text("  Width = " + std::to_string(1000000 + More) + "\n")}); },
       refused + "its Width is not a size from 0 to 1000000", [&](TfrmMain& F) { last(F).SetWidth(1000001); },
       "A comment cannot be saved: its Width is not a size from 0 to 1000000"},
      {"font size",
       [&](int More) { return document({text("  Font.Size = " + std::to_string(10000 + More) + "\n")}); },
       refused + "its Font.Size is not a size above 0 and at most 10000",
       [&](TfrmMain& F) { lastText(F).Font().SetSize(10001); },
       "A comment cannot be saved: its Font.Size is not a size above 0 and at most 10000"},
      {"cover of the card's layer",
       [&](int More) {
         const auto layers = many(16, "object TvxText\n  BindingName = 'text'\n  Position.Point = '(-500000,-500000)'\n"
                                      "  Width = 1000000\n  Height = 1000000\nend\n");
         return document(More ? with(layers, text("")) : layers);
       },
       "the comments up to item16 cover more than 16 times the card's layer, more than a project keeps",
       [](TfrmMain& F) { F.AddTextComment(); },
       "The comments cover more than 16 times the card's layer together, more than a project keeps: make them smaller "
       "to save"},
      {"the document's size",
       [&](int More) {
         std::string d = StartDocument;
         const std::string line = std::string(1 << 20, '#') + "\n";
         while (int64_t(d.size() + line.size()) <= maxDocument) d += line;
         return d + std::string(size_t(maxDocument - int64_t(d.size()) - 1 + More), '#') + "\n";
       },
       "larger than 64 MB", nullptr, ""},
  };
  const std::string path = (Dir / "bound.lmtp").string(), saved = (Dir / "saved.lmtp").string();
  for (const auto& row : rows_) {
    for (const int more : {0, 1}) {
      SCOPED_TRACE(std::string(row.Bound) + (more ? ", one past" : ", at the figure"));
      {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << row.Document(more);
      }
      auto* form = ReadMainForm();
      ASSERT_TRUE(form);
      std::string message = "loaded";
      try {
        form->LoadDocument(path);
        EXPECT_FALSE(more) << "loaded";
        form->SaveDocument(saved);
      } catch (const Exception& e) {
        message = e.what();
      }
      if (more) {
        EXPECT_NE(message.find(row.Why), std::string::npos) << message;
        // Refused by its contents, or by its size before it is read.
        const bool bySize = row.Bound == std::string("the document's size");
        EXPECT_EQ(message.rfind(bySize ? "Unable to open file \"" + path + "\": " : "In \"" + path + "\", ", 0), 0u)
            << message;
        EXPECT_EQ(Written(*form), StartDocument);
      } else {
        EXPECT_EQ(message, "loaded");
        if (row.Beyond && message == "loaded") {
          // The figure saved again: an edit one past it is refused, the document saved left as it was.
          const auto before = std::filesystem::file_size(saved);
          row.Beyond(*form);
          std::string why = "saved";
          try {
            form->SaveDocument(saved);
          } catch (const EWriteError& e) {
            why = e.what();
          }
          EXPECT_EQ(why, row.SaveWhy);
          EXPECT_EQ(std::filesystem::file_size(saved), before);
        }
      }
      form->Free();
    }
  }
}

// What is saved opens again. Pictures a project was loaded with are written back as the files they came in while
// their comments show them unchanged (fine grain written back as PNG came out three times larger, 587 MB from a 218 MB
// document, which then no longer loaded), and a picture given since is written fitted as a load keeps it. A save
// whose document would be larger than a load takes is refused naming the bound, the file already there left as it
// was: a project saving to exactly as many bytes saves and loads again, one byte more does not save.
TEST_F(MainDocument, WhatIsSavedOpensAgain_PicturesAsTheyCame_NoDocumentLargerThanALoadTakes) {
  const size_t maxDocument = size_t(64) << 20;
  const int width = 1400;
  const auto item = [](const std::vector<uint8_t>& Png) {
    return HexEncode("object TvxImage\n  BindingName = 'image'\n  Position.Point = '(10,10)'\n  Width = 300\n"
                     "  Height = 300\n  Bitmap.PNG = {" + HexEncode(std::string(Png.begin(), Png.end())) + "}\nend\n");
  };
  // Two pictures of grain; the second one's rows bring the document near the bound.
  std::vector<std::vector<uint8_t>> pngs{testsupport::StoredPng(width, 1300, 0)};
  const auto loaded = [&](int LastRows) {
    pngs.resize(1);
    pngs.push_back(testsupport::StoredPng(width, LastRows, 1));
    std::string d = StartDocument + std::string("count=2\n");
    for (size_t i = 0; i < pngs.size(); ++i) d += "item" + std::to_string(i) + "=" + item(pngs[i]) + "\n";
    TfrmMain* form = Read();
    Load(*form, d);
    return form;
  };
  const auto size = [](TfrmMain& F) {
    TStringList lines;
    F.WriteDocument(lines);
    size_t bytes = 0;
    for (const std::string& line : lines.Items()) bytes += line.size() + 1;
    return std::pair{bytes, lines.Values("item1")};
  };
  TfrmMain* form = loaded(1300);
  const auto [first, firstItem] = size(*form);
  // The picture as it came.
  const plat::classlib::StreamNode tree = plat::classlib::TextToTree(HexDecode(firstItem));
  const plat::classlib::StreamProperty* data = tree.FindProperty("Bitmap.PNG");
  ASSERT_TRUE(data);
  EXPECT_TRUE(data->Value.BinaryData() == pngs[1]);
  // About 600 KB below the bound, from what a row of the last picture adds.
  const size_t perRow = (1 + 4 * size_t(width)) * 138 / 32;
  ASSERT_LT(first, maxDocument - 600000);
  form = loaded(1300 + int((maxDocument - 600000 - first) / perRow));
  const size_t near = size(*form).first;
  ASSERT_LE(near, maxDocument - 100000);
  // A text makes up the rest: two bytes a character, and the rotation's digits one more where it is odd.
  form->AddTextComment();
  auto& text = dynamic_cast<TvxText&>(*form->SelectedComment());
  text.SetText(u"x");
  const size_t withText = size(*form).first;
  text.SetText(std::u16string(1 + (maxDocument - withText) / 2, u'x'));
  auto& rotate = *form->Component<TComponent>("trackRotate");
  SetPropValue(rotate, "Value", (maxDocument - withText) % 2 ? 10.0f : 0.0f);
  ASSERT_EQ(size(*form).first, maxDocument);
  const std::string path = (Dir / "full.lmtp").string();
  form->SaveDocument(path);
  EXPECT_EQ(std::filesystem::file_size(path), maxDocument);
  TfrmMain* again = Read();
  EXPECT_NO_THROW(again->LoadDocument(path));
  // One byte more.
  SetPropValue(rotate, "Value", (maxDocument - withText) % 2 ? 100.0f : 10.0f);
  std::string message = "saved";
  try {
    form->SaveDocument(path);
  } catch (const EWriteError& e) {
    message = e.what();
  }
  EXPECT_EQ(message, "The project's document would be larger than 67108864 bytes, more than a project may be: choose "
                     "smaller pictures or fewer comments to save");
  EXPECT_EQ(std::filesystem::file_size(path), maxDocument);
  // A picture given since is written fitted as a load keeps it, not as it came.
  auto& card = *form->Component<TvxRectangle>("Preview");
  TvxImage* picture = nullptr;
  for (int i = 0; i < card.GetChildrenCount(); ++i)
    if (auto* image = dynamic_cast<TvxImage*>(card.GetChild(i))) picture = image;
  ASSERT_TRUE(picture);
  TvxBitmap given(3000, 2000);
  given.Clear(0x80204060);
  picture->SetBitmap(given);
  const auto [changed, changedItem] = size(*form);
  EXPECT_LT(changed, maxDocument);
  const plat::classlib::StreamNode written = plat::classlib::TextToTree(HexDecode(changedItem));
  const auto& layer = *form->Component<TdxCustomBufferLayer>("PreviewLayer");
  const int side = std::max(layer.BufferWidth(), layer.BufferHeight());
  const std::vector<uint8_t>& file = written.FindProperty("Bitmap.PNG")->Value.BinaryData();
  EXPECT_EQ(plat::image::DecodeSize(file), plat::image::ThumbnailSize({3000, 2000}, side));
}

// A comment's picture is a PNG or a one-scan sequential JPEG, as the program writes them, decoded fitted to the card
// as its rows come. Any other kind is refused, however small (a 69 KB JPEG 2000 took 7.7 s and 2 GB, TIFF, GIF and
// BMP about 1 GB each, a progressive JPEG 1.6 GB); so is a picture whose decoding would read more than 64 of its
// pixels for each it keeps (a PNG of zeros 16384 pixels a side took 3.3 s), one that does not decode (half a PNG
// loaded as a picture of one pixel), and pictures that together keep more than the bound. Each is refused within
// 3 s and 300 MB, naming the file and the item, and nothing of the document is added.
TEST_F(MainDocument, ACommentsPictureOfAnotherKindTooCostlyOrBroken_IsRefusedInLittleTimeAndMemory) {
  using plat::image::Format;
  const auto encoded = [](Format Type) {
    plat::image::Picture p;
    p.Width = 64;
    p.Height = 48;
    p.Pixels.resize(64 * 48, 0xFF2040C0);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(plat::image::Encode(p, Type, std::nullopt, bytes));
    return bytes;
  };
  const auto picture = [](const std::vector<uint8_t>& Bytes) {
    return HexEncode("object TvxImage\n  Width = 300\n  Height = 300\n  Bitmap.PNG = {" +
                     HexEncode(std::string(Bytes.begin(), Bytes.end())) + "}\nend\n");
  };
  const auto one = [&](const std::vector<uint8_t>& Bytes) {
    return StartDocument + std::string("count=1\nitem0=") + picture(Bytes) + "\n";
  };
  std::vector<uint8_t> halfPng = encoded(Format::Png);
  halfPng.resize(halfPng.size() / 2);
  // Pictures each filling the card's layer, one more than the bound keeps together.
  TfrmMain* form = Read();
  const auto& layer = *form->Component<TdxCustomBufferLayer>("PreviewLayer");
  const int32_t side = std::max(layer.BufferWidth(), layer.BufferHeight());
  const size_t filling = size_t((int64_t(1) << 25) / (int64_t(side) * side)) + 1;
  std::string many = StartDocument + std::string("count=") + std::to_string(filling) + "\n";
  const std::string full = picture(testsupport::QuarteredPng(side, side, 0xFF0000, 0x0000FF, false));
  for (size_t i = 0; i < filling; ++i) many += "item" + std::to_string(i) + "=" + full + "\n";
  const std::string last = "item" + std::to_string(filling - 1);
  const struct {
    const char* What;
    std::string Document;
    std::string Why;
  } cases[] = {
      {"a JPEG 2000", one(encoded(Format::Jpeg2000)),
       "item0 is not a comment the program writes: its picture is a JPEG 2000, not a PNG or a JPEG"},
      {"a TIFF", one(encoded(Format::Tiff)),
       "item0 is not a comment the program writes: its picture is a TIFF, not a PNG or a JPEG"},
      {"a GIF", one(encoded(Format::Gif)),
       "item0 is not a comment the program writes: its picture is a GIF, not a PNG or a JPEG"},
      {"a BMP", one(encoded(Format::Bmp)),
       "item0 is not a comment the program writes: its picture is a BMP, not a PNG or a JPEG"},
      {"no picture at all", one({1, 2, 3, 4}),
       "item0 is not a comment the program writes: its picture is not a PNG or a JPEG"},
      {"a progressive JPEG 16000 pixels a side", one(testsupport::GreyJpeg(16000, 16000, true)),
       "item0 is not a comment the program writes: its picture is a progressive or multi-scan JPEG, which the "
       "program never writes"},
      {"a PNG 16384 pixels a side", one(testsupport::QuarteredPng(16384, 16384, 0xFF0000, 0x0000FF, false)),
       "item0 is not a comment the program writes: its picture of 16384 x 16384 pixels has more than 64 times the " +
           std::to_string(side) + " x " + std::to_string(side) + " the card keeps of it"},
      {"half a PNG", one(halfPng),
       "item0 does not read as a comment: its picture does not decode (the PNG data is damaged or truncated)"},
      {"pictures that keep too much together", many,
       "the pictures of the comments up to " + last + " keep more than 33554432 pixels together once fitted, more "
       "than a project keeps"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    ExpectRefused(*form, (Dir / "picture.lmtp").string(), c.Document, c.What, c.Why);
  }
}

// A document cut short, wherever the cut falls among its comments, is refused naming the file and the item, and
// adds nothing: the comments before the cut loaded and the cut one was skipped without a word, so that the next save
// dropped it.
TEST_F(MainDocument, ADocumentCutShort_IsRefusedNamingTheItem_AndAddsNothing) {
  for (int i = 0; i < 3; ++i) {
    if (i == 1) {
      Form->AddImageComment();
    } else {
      Form->AddTextComment();
      dynamic_cast<TvxText&>(*Form->SelectedComment()).SetText(u"Comment " + std::u16string(1, char16_t(u'0' + i)));
    }
  }
  const std::string whole = Written(*Form);
  const size_t item1 = whole.find("\nitem1=") + 7, item2 = whole.find("\nitem2=") + 7;
  const struct {
    const char* What;
    size_t Cut;
    const char* Why;
  } cases[] = {
      {"inside the picture", item1 + (item2 - item1) / 2, "item2 is missing, of the 3 comments the document counts"},
      {"after a whole line", item2 - 6, "item2 is missing, of the 3 comments the document counts"},
      {"inside the last comment", item2 + (whole.size() - item2) / 2, "item2 does not read as a comment: "},
      {"inside the last comment, at an odd digit", item2 + (whole.size() - item2) / 2 + 1,
       "item2 does not read as a comment: "},
      {"before the last comment's end", whole.size() - 10, "item2 does not read as a comment: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string path = (Dir / "cut.lmtp").string();
    std::ofstream(path, std::ios::binary) << whole.substr(0, c.Cut);
    TfrmMain* fresh = Read();
    auto& card = *fresh->Component<TvxRectangle>("Preview");
    const int before = card.GetChildrenCount();
    std::string message = "loaded";
    try {
      fresh->LoadDocument(path);
    } catch (const EReadError& e) {
      message = e.what();
    }
    const std::string expected = "In \"" + path + "\", " + c.Why;
    EXPECT_EQ(message.substr(0, expected.size()), expected);
    EXPECT_EQ(card.GetChildrenCount(), before);
    EXPECT_EQ(Written(*fresh), StartDocument);
  }
}

// A document a save cut short midway (a kill, a power cut) is refused naming the whole copy of its bytes that save
// left beside it, which loads as the document did before.
TEST_F(MainDocument, ADocumentASaveCutShort_IsRefusedNamingTheWholeCopyBesideIt) {
  Form->AddTextComment();
  const std::string old = Written(*Form);
  Form->AddImageComment();
  const std::string newer = Written(*Form);
  const std::string path = (Dir / "cut.lmtp").string();
  std::ofstream(path, std::ios::binary) << old;
  // A second name: the file is written where it is.
  std::filesystem::create_hard_link(path, Dir / "second.lmtp");
  // The save stops at a size limit past the old document's bytes, as if killed there.
  const rlim_t cutAt = (old.size() / 4096 + 1) * 4096;
  ASSERT_GT(newer.size(), cutAt + 4096);
  const pid_t saver = ::fork();
  if (saver == 0) {
    const rlimit limit{cutAt, cutAt};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, [](int) { ::_exit(9); });
    plat::file::ReplaceFile(path, std::span(reinterpret_cast<const uint8_t*>(newer.data()), newer.size()));
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(saver, &status, 0), saver);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << "the save was not cut short: " << status;
  std::vector<std::string> beside;
  for (const auto& e : std::filesystem::directory_iterator(Dir.Path()))
    if (e.path().filename() != "cut.lmtp" && e.path().filename() != "second.lmtp") beside.push_back(e.path().string());
  ASSERT_EQ(beside.size(), 1u) << "the cut save left no copy";

  TfrmMain* fresh = Read();
  std::string message = "loaded";
  try {
    fresh->LoadDocument(path);
  } catch (const Exception& e) {
    message = e.what();
  }
  const std::string note = "; a save of it was cut short, and its whole bytes from before that save are in \"" +
                           beside.front() + "\"";
  EXPECT_TRUE(message.starts_with("In \"" + path + "\", ")) << message;
  EXPECT_TRUE(message.ends_with(note)) << message;
  TfrmMain* restored = Read();
  restored->LoadDocument(beside.front());
  EXPECT_EQ(Written(*restored), old);
}

// While a save waits for a program that reads the file to let go of its lock, the window's loop runs: its timers
// fire during the save.
TEST_F(MainDocument, ASaveWaitingForALock_LeavesTheWindowAnswering) {
  const std::string path = (Dir / "look.lmtp").string();
  std::ofstream(path, std::ios::binary) << StartDocument;
  std::filesystem::create_hard_link(path, Dir / "second.lmtp");
  const int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(reader, F_OFD_SETLK, &lock), 0);
  static int ticks;
  ticks = 0;
  const unsigned timer = plat::ui::InstallTimer(10, [](unsigned) {
    ++ticks;
    return true;
  });
  Load(*Form, ChangedDocument);
  Form->SaveDocument(path);
  plat::ui::RemoveTimer(timer);
  ::close(reader);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), ChangedDocument);
  // The save waits about a second for the reader.
  EXPECT_GE(ticks, 10);
}

// A document of pictures that take their decoder a while (four of 4096 x 4096, all the pixels a document's pictures
// may read) is read off the main thread: the window's timers fire during the load. What the user asks for meanwhile:
// a second load and a save are refused, saying what is under way, and a comment added to the card stays, the
// document's joining after it.
TEST_F(MainDocument, ASlowLoad_LeavesTheWindowAnswering_RefusingAnotherLoadOrSave) {
  const std::vector<uint8_t> png =
      testsupport::RowsPng(4096, 4096, 8, 0, [](uint32_t, std::vector<uint8_t>& R) { R.assign(4097, 0); });
  const std::string picture = HexEncode(
      "object TvxImage\n  BindingName = 'image'\n  Width = 100\n  Height = 100\n  Bitmap.PNG = {" +
      HexEncode(std::string_view(reinterpret_cast<const char*>(png.data()), png.size())) + "}\nend\n");
  std::string document = StartDocument + std::string("count=4\n");
  for (int i = 0; i < 4; ++i) document += "item" + std::to_string(i) + "=" + picture + "\n";
  const std::string path = (Dir / "slow.lmtp").string();
  std::ofstream(path, std::ios::binary) << document;
  std::ofstream(Dir / "other.lmtp", std::ios::binary) << ChangedDocument;

  static struct {
    TfrmMain* Form;
    std::string Other, Saved;
    int Ticks;
    std::string LoadRefused, SaveRefused;
  } during;
  during = {Form, (Dir / "other.lmtp").string(), (Dir / "saved.lmtp").string(), 0, {}, {}};
  const unsigned timer = plat::ui::InstallTimer(10, [](unsigned) {
    if (++during.Ticks > 1) return true;
    try {
      during.Form->LoadDocument(during.Other);
    } catch (const EReadError& e) {
      during.LoadRefused = e.what();
    }
    try {
      during.Form->SaveDocument(during.Saved);
    } catch (const EWriteError& e) {
      during.SaveRefused = e.what();
    }
    during.Form->AddTextComment();
    return true;
  });
  Form->LoadDocument(path);
  plat::ui::RemoveTimer(timer);
  const std::string underWay = "A project is still being loaded from \"" + path + "\": try again once it has loaded";
  EXPECT_EQ(during.LoadRefused, underWay);
  EXPECT_EQ(during.SaveRefused, underWay);
  EXPECT_FALSE(std::filesystem::exists(during.Saved));
  EXPECT_GE(during.Ticks, 10);
  // The settings are the document's, not the other's; the text added during the load comes first.
  auto& card = *Form->Component<TvxRectangle>("Preview");
  std::vector<TvxObject*> comments;
  for (int i = 0; i < card.GetChildrenCount(); ++i)
    if (dynamic_cast<TvxText*>(card.GetChild(i)) || dynamic_cast<TvxImage*>(card.GetChild(i)))
      comments.push_back(card.GetChild(i));
  ASSERT_EQ(comments.size(), 5u);
  EXPECT_TRUE(dynamic_cast<TvxText*>(comments[0]));
  for (size_t i = 1; i < comments.size(); ++i) {
    auto* image = dynamic_cast<TvxImage*>(comments[i]);
    ASSERT_TRUE(image) << i;
    EXPECT_EQ(image->Bitmap().Width(), image->Bitmap().Height());
    EXPECT_EQ(image->Bitmap().ConstBits()[0], 0xFF000000u);
  }
  EXPECT_EQ(Written(*Form).substr(0, std::string_view(StartDocument).size()), StartDocument);
  // Once loaded, another may be.
  EXPECT_NO_THROW(Form->LoadDocument(during.Other));
}

// The program's codec, each picture it encodes into a stream first waiting while HeldEncodes is set (a minute at
// most: a test that fails to let it go is not left waiting for ever).
std::atomic<bool> HeldEncodes = false;
class THeldEncodeCodec : public TvxFilterQuartz {
  DECLARE_CLASS(THeldEncodeCodec, TvxFilterQuartz)

 public:
  bool SaveToStream(TStream& AStream, TvxBitmap& ABitmap, const std::string& AType,
                    const std::string& AParams) override {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (HeldEncodes && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return TvxFilterQuartz::SaveToStream(AStream, ABitmap, AType, AParams);
  }
};
const TClassInfo& THeldEncodeCodec::StaticClassInfo() { return ClassInfoOf<THeldEncodeCodec>("THeldEncodeCodec"); }

// A save makes its document off the main thread from what the card held when it was asked for: while the editor's
// picture is encoded (held here) the window's timers fire, a load asked for meanwhile is refused, and a comment
// deleted meanwhile is still in the saved document, which is what the card wrote before.
TEST_F(MainDocument, ASlowSave_LeavesTheWindowAnswering_WritingTheCardAsItWasAskedFor) {
  Form->AddTextComment();
  Form->AddImageComment();
  const std::string before = Written(*Form);
  ASSERT_NE(before.find("count=2\n"), std::string::npos);
  const TClassInfo* codec = DefaultFilterClass();
  SetDefaultFilterClass(&THeldEncodeCodec::StaticClassInfo());
  HeldEncodes = true;
  static struct {
    TfrmMain* Form;
    std::string Other;
    int Ticks;
    std::string LoadRefused;
  } during;
  during = {Form, (Dir / "other.lmtp").string(), 0, {}};
  std::ofstream(during.Other, std::ios::binary) << ChangedDocument;
  const unsigned timer = plat::ui::InstallTimer(10, [](unsigned) {
    if (++during.Ticks == 1) {
      try {
        during.Form->LoadDocument(during.Other);
      } catch (const EReadError& e) {
        during.LoadRefused = e.what();
      }
      auto& card = *during.Form->Component<TvxRectangle>("Preview");
      for (int i = card.GetChildrenCount() - 1; i >= 0; --i)
        if (auto* text = dynamic_cast<TvxText*>(card.GetChild(i))) {
          during.Form->DeselectComment();
          text->Free();
          break;
        }
    }
    if (during.Ticks == 20) HeldEncodes = false;
    return true;
  });
  const std::string path = (Dir / "look.lmtp").string();
  Form->SaveDocument(path);
  plat::ui::RemoveTimer(timer);
  HeldEncodes = false;
  SetDefaultFilterClass(codec);
  EXPECT_GE(during.Ticks, 20);
  EXPECT_EQ(during.LoadRefused, "A project is still being saved to \"" + path + "\": try again once it is saved");
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
  EXPECT_NE(Written(*Form).find("count=1\n"), std::string::npos);
}

// A comment far off the card costs a render of a photo's card no more than one on it, even one placed farther than
// a document may put it (at -1e30 it added 8-13 s to every preview, export and batch picture): the layer paints its
// bands from its buffer's top, not through every empty row above it. Each render is a fresh window's first, as an
// export's is at its detail; measured in the process's own time, at most twice the near one's with room to spare.
TEST_F(MainDocument, ACommentFarOffTheCard_CostsARenderNoMoreThanOneOnIt) {
  const std::string file = GreyPhoto(Dir / "photo.png", 3200, 2400);
  const auto render = [&](float Y) {
    TfrmMain* form = Read();
    auto& scene = *form->Component<Tdx3DScene>("dx3DScene1");
    scene.SetSize(640, 480);
    scene.CreateWnd();
    scene.RenderScene();
    form->Component<TvxImageListBox>("ImageList")->AddFile(file);
    EXPECT_TRUE(form->WaitForPictures(60000));
    Load(*form, StartDocument + std::string("count=1\nitem0=") +
                    HexEncode("object TvxText\n  Position.Point = '(40,40)'\n  Width = 200\n  Height = 90\n"
                              "  Text = 'far'\nend\n") +
                    "\n");
    auto& card = *form->Component<TvxRectangle>("Preview");
    dynamic_cast<TvxText&>(*card.GetChild(card.GetChildrenCount() - 1)).Position().SetPoint({40, Y});
    TvxBitmap out(1, 1);
    const auto start = testsupport::ProcessCpuTime();
    EXPECT_TRUE(form->RenderPicture(1600, 1200, out, false));
    return std::chrono::duration<double, std::milli>(testsupport::ProcessCpuTime() - start).count();
  };
  render(40);
  const double near = render(40), far = render(-1e30f);
  std::printf("a render with the comment on the card: %.0f ms; far above it: %.0f ms\n", near, far);
  EXPECT_LT(far, 2 * near + 500);
}

// Documents of texts on the card, many short ones and one long one: the load lays them out, the window answering
// between texts and between the steps of a long text's layout, and the first frame then draws them without laying one
// out, in the pixels it draws when it lays them out itself.
TEST_F(MainDocument, Texts_AreLaidOutWhileTheyLoad_WithTheWindowAnswering_AndTheFirstFrameDrawsThemAsItWould) {
  Tdx3DScene& scene = ShowAPhoto();
  auto& layer = *Form->Component<TdxCustomObjectLayer>("PreviewLayer");
  const auto pixels = [&] { return LayerPixels(layer); };
  const std::vector<uint32_t> bare = pixels();
  const struct {
    const char* What;
    int Count;
    const char* Box;  // its size and font size
    size_t Length;
  } cases[] = {
      {"1000 texts of 104 characters", 1000, "Width = 44\n  Height = 44\n  Font.Size = 6", 104},
      {"one text of 400,000 characters", 1, "Width = 600\n  Height = 500\n  Font.Size = 1", 400000},
  };
  auto& card = *Form->Component<TvxRectangle>("Preview");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // A project's comments join those on the card: the last case's go first.
    Form->DeselectComment();
    for (int i = card.GetChildrenCount() - 1; i >= 0; --i)
      if (auto* text = dynamic_cast<TvxText*>(card.GetChild(i))) text->Free();
    const std::string path = (Dir / "texts.lmtp").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << TextsDocument(c.Count, c.Box, c.Length);

    // What the text layer has handed the shaper on this thread at each tick of a timer running through the load.
    static std::vector<uint64_t> shapedAtTicks;
    shapedAtTicks.clear();
    const unsigned timer = plat::ui::InstallTimer(10, [](unsigned) {
      shapedAtTicks.push_back(plat::text::detail::BytesShaped());
      return true;
    });
    const uint64_t before = plat::text::detail::LayoutsMade(), shapedBefore = plat::text::detail::BytesShaped();
    Form->LoadDocument(path);
    plat::ui::RemoveTimer(timer);
    const uint64_t loaded = plat::text::detail::LayoutsMade(), shaped = plat::text::detail::BytesShaped();
    EXPECT_GE(loaded - before, uint64_t(c.Count));
    EXPECT_GE(shaped - shapedBefore, uint64_t(c.Count) * c.Length);
    // The window answered while they were laid out, not only before or after.
    const auto between = std::count_if(shapedAtTicks.begin(), shapedAtTicks.end(),
                                       [&](uint64_t Shaped) { return Shaped > shapedBefore && Shaped < shaped; });
    std::printf("%s: %zu ticks, %lld while they were laid out\n", c.What, shapedAtTicks.size(),
                static_cast<long long>(between));
    EXPECT_GE(between, 3);

    scene.RenderScene();
    const uint64_t drawn = plat::text::detail::LayoutsMade();
    EXPECT_LT(drawn - loaded, uint64_t(c.Count / 50 + 1)) << "texts laid out by the first frame";
    const std::vector<uint32_t> first = pixels();
    // The frame laying each out itself: the kept layouts pushed out by one more kept under a bound they all exceed.
    plat::text::detail::KeepLayoutBytes(4096);
    plat::text::MeasureText(plat::text::Font{}, plat::text::TextBox{{0, 0, 100, 20}},
                            std::u16string(1, char16_t(u'a' + (&c - cases))));
    plat::text::detail::KeepLayoutBytes(size_t(128) << 20);
    int texts = 0;
    for (int i = 0; i < card.GetChildrenCount(); ++i)
      if (auto* text = dynamic_cast<TvxText*>(card.GetChild(i))) {
        text->Repaint();
        ++texts;
      }
    ASSERT_EQ(texts, c.Count);
    card.InvalidateUpdateRect();
    scene.RenderScene();
    EXPECT_GE(plat::text::detail::LayoutsMade() - drawn, uint64_t(c.Count));
    const std::vector<uint32_t> laidByTheFrame = pixels();
    ASSERT_EQ(first.size(), laidByTheFrame.size());
    EXPECT_TRUE(first == laidByTheFrame);
    EXPECT_TRUE(first != bare) << "the texts drawn";
  }
}

// A card dense with texts is painted at the screen's detail in bands with the window answering between, while the
// window shows its last frame: after a load (whose next frame then has nothing left to paint) and for an export's
// probe that plans its fit. Either in one band held the loop for 0.3 s with ten thousand texts. The bands make the
// pixels a frame makes in one go.
TEST_F(MainDocument, ACardDenseWithTexts_IsPaintedInBandsWithTheWindowAnswering_AfterALoadAndForAnExport) {
  Tdx3DScene& scene = ShowAPhoto();
  const std::string path = (Dir / "texts.lmtp").string();
  std::ofstream(path, std::ios::binary) << TextsDocument(2000, "Width = 44\n  Height = 44\n  Font.Size = 6", 104);
  // Until the card is painted at an export's detail: the ticks that find the top of the layer painted and the rest
  // still queued (and whether the window showed its last frame meanwhile), and the pixels once none is.
  static struct {
    TdxCustomObjectLayer* Layer;
    Tdx3DScene* Scene;
    std::vector<uint32_t> Banded;
    int Partway, Shown;
    bool AtDetail;
  } seen;
  seen = {Form->Component<TdxCustomObjectLayer>("PreviewLayer"), &scene, {}, 0, 0, false};
  const auto watch = [] {
    return plat::ui::InstallTimer(10, [](unsigned) {
      TdxCustomObjectLayer& layer = *seen.Layer;
      seen.AtDetail = seen.AtDetail || layer.GetDetail() > 1;
      if (seen.AtDetail || !seen.Banded.empty()) return true;
      float top = float(layer.BufferHeight());
      for (int32_t i = 0; i < layer.GetUpdateRectsCount(); ++i) top = std::min(top, layer.GetUpdateRects(i).Top);
      if (layer.GetUpdateRectsCount() > 0 && top > 0) {
        ++seen.Partway;
        seen.Shown += !seen.Scene->Held();
      }
      if (layer.GetUpdateRectsCount() == 0 && seen.Partway > 0) seen.Banded = LayerPixels(layer);
      return true;
    });
  };

  unsigned timer = watch();
  Form->LoadDocument(path);
  plat::ui::RemoveTimer(timer);
  std::printf("ticks while the loaded card was painted partway: %d\n", seen.Partway);
  EXPECT_GE(seen.Partway, 1);
  EXPECT_EQ(seen.Shown, 0) << "ticks that let the window show a part-painted card";
  EXPECT_EQ(seen.Layer->GetUpdateRectsCount(), 0) << "left to the next frame";
  const std::vector<uint32_t> loaded = LayerPixels(*seen.Layer);
  // The frame painting all of it at once.
  auto& card = *Form->Component<TvxRectangle>("Preview");
  card.UpdateEffects();
  card.Repaint();
  scene.RenderScene();
  const std::vector<uint32_t> frame = LayerPixels(*seen.Layer);
  ASSERT_EQ(loaded.size(), frame.size());
  EXPECT_TRUE(loaded == frame);

  seen.Partway = 0;
  seen.Banded.clear();
  timer = watch();
  TvxBitmap out(1, 1);
  EXPECT_TRUE(Form->RenderPicture(800, 600, out, false));
  plat::ui::RemoveTimer(timer);
  std::printf("ticks while an export's card was painted partway at the screen's detail: %d\n", seen.Partway);
  EXPECT_GE(seen.Partway, 1);
  EXPECT_EQ(seen.Shown, 0) << "ticks that let the window show a part-painted card";
  ASSERT_EQ(seen.Banded.size(), frame.size());
  EXPECT_TRUE(seen.Banded == frame);
}

// The program's own comments, with every value the editor and the frame can give them, come back as they were.
TEST_F(MainDocument, TheProgramsOwnComments_WithEveryValueTheEditorSets_LoadBack) {
  Form->AddTextComment();
  auto* text = dynamic_cast<TvxText*>(Form->SelectedComment());
  ASSERT_TRUE(text);
  text->SetBinding("text", TVariant(std::u16string(u"Two\nlines")));
  text->Font().SetSize(31);
  text->Font().SetStyle(vgFontBoldItalic);
  text->Font().SetFamily("Serif");
  text->Fill().SetColor("#FF10A040");
  text->SetBounds(12, 34, 321, 123);
  Form->AddImageComment();
  auto* image = dynamic_cast<TvxImage*>(Form->SelectedComment());
  ASSERT_TRUE(image);
  TvxBitmap picture(7, 5);
  picture.Clear(0xFF2040C0);
  image->SetBitmap(picture);
  image->SetBounds(50, 60, 70, 80);
  const std::string path = (Dir / "own.lmtp").string();
  Form->SaveDocument(path);

  TfrmMain* fresh = Read();
  fresh->LoadDocument(path);
  auto& card = *fresh->Component<TvxRectangle>("Preview");
  TvxText* back = nullptr;
  TvxImage* shown = nullptr;
  for (int i = 0; i < card.GetChildrenCount(); ++i) {
    if (auto* t = dynamic_cast<TvxText*>(card.GetChild(i))) back = t;
    if (auto* m = dynamic_cast<TvxImage*>(card.GetChild(i))) shown = m;
  }
  ASSERT_TRUE(back && shown);
  EXPECT_EQ(back->Text(), u"Two\nlines");
  EXPECT_FLOAT_EQ(back->Font().Size(), 31);
  EXPECT_EQ(back->Font().Style(), vgFontBoldItalic);
  EXPECT_EQ(back->Font().Family(), "Serif");
  EXPECT_EQ(back->Fill().GetColor(), "#FF10A040");
  EXPECT_EQ(back->GetParentedRect(), MakeRect(12, 34, 12 + 321, 34 + 123));
  EXPECT_EQ(back->BindingName(), "text");
  EXPECT_EQ(shown->Bitmap().Width(), 7);
  // The picture travels as PNG: each channel comes back within a step.
  const uint32_t pixel = shown->Bitmap().GetScanline(2)[3];
  for (int shift : {0, 8, 16, 24})
    EXPECT_NEAR(int((pixel >> shift) & 0xFF), int((0xFF2040C0u >> shift) & 0xFF), 1) << std::hex << pixel;
  EXPECT_EQ(shown->GetParentedRect(), MakeRect(50, 60, 120, 140));
  EXPECT_EQ(shown->BindingName(), "image");
  TStringList again, first;
  fresh->WriteDocument(again);
  Form->WriteDocument(first);
  EXPECT_EQ(again.Values("item0"), first.Values("item0"));
}

// A comment's text is bounded in characters, counted alike when saved and when loaded: a text of exactly the bound
// saves and loads back, and so does one of more than half the bound in characters beyond the basic plane (two UTF-16
// units each, written as two codes, which the save counted twice), whether saved from the editor or loaded from codes
// written by hand. One character past the bound is refused at the save, naming what is too long, the document
// already there left as it was.
TEST_F(MainDocument, ACommentsTextUpToItsBound_SavesAndLoadsBack_OnePastIsRefusedAtTheSave) {
  const auto ReadAll = [](const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const auto beyond = [](size_t N) {
    std::u16string t;
    for (size_t i = 0; i < N; ++i) t += u"\U0001F600";
    return t;
  };
  const struct {
    const char* What;
    std::u16string Text;
    bool Saves;
  } cases[] = {
      {"exactly the bound", std::u16string(size_t(1) << 20, u'w'), true},
      {"540,000 characters beyond the basic plane", beyond(540000), true},
      {"one past the bound", std::u16string((size_t(1) << 20) + 1, u'w'), false},
      {"one past the bound beyond the basic plane", beyond((size_t(1) << 20) + 1), false},
  };
  const std::string path = (Dir / "long.lmtp").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TfrmMain* form = Read();
    form->SaveDocument(path);
    const std::string before = ReadAll(path);
    form->AddTextComment();
    dynamic_cast<TvxText&>(*form->SelectedComment()).SetText(c.Text);
    try {
      form->SaveDocument(path);
      EXPECT_TRUE(c.Saves) << "saved";
    } catch (const EWriteError& e) {
      EXPECT_FALSE(c.Saves) << e.what();
      EXPECT_STREQ(e.what(), "A comment cannot be saved: its Text holds more than 1048576 characters");
      EXPECT_EQ(ReadAll(path), before);
      continue;
    }
    TfrmMain* fresh = Read();
    fresh->LoadDocument(path);
    auto& card = *fresh->Component<TvxRectangle>("Preview");
    auto* back = dynamic_cast<TvxText*>(card.GetChild(card.GetChildrenCount() - 1));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->Text() == c.Text);
  }
  // As many codes above the basic plane written by hand load, and save again.
  std::string codes;
  for (int i = 0; i < 540000; ++i) codes += "#128512";
  TfrmMain* form = Read();
  Load(*form, StartDocument + std::string("count=1\nitem0=") +
                  HexEncode("object TvxText\n  BindingName = 'text'\n  Text = " + codes + "\nend\n") + "\n");
  EXPECT_NO_THROW(form->SaveDocument(path));
  TfrmMain* fresh = Read();
  fresh->LoadDocument(path);
  auto& card = *fresh->Component<TvxRectangle>("Preview");
  auto* back = dynamic_cast<TvxText*>(card.GetChild(card.GetChildrenCount() - 1));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->Text() == beyond(540000));
}

// Comments made through the editor's own controls: each style its B and I buttons give, sizes, colours, typed text
// of every kind (quotes, line breaks, accents, a character beyond the basic plane), a pasted text of a million
// characters, bounds from the frame and a picture from a file. Saved and loaded into a fresh window, they come back
// as they were, and the texts are written again the same.
TEST_F(MainDocument, CommentsMadeThroughTheEditor_LoadBackAsTheyWere) {
  const struct {
    std::u16string Text;
    bool Bold, Italic;
    TvxFontStyle Style;
    float Size;
    const char* Color;
  } texts[] = {
      {u"It's a \"card\"\nwith 'lines'", false, false, vgFontRegular, 12, "#FF102030"},
      {u"\u00e9t\u00e9 \u4e2d\u6587 \U0001F600\ttab", true, false, vgFontBold, 40, "#80FFFFFF"},
      {std::u16string(1000000, u'w'), false, true, vgFontItalic, 6, "#FF000000"},
      {u"", true, true, vgFontBoldItalic, 72, "#00E0E0E0"},
  };
  auto& memo = *Form->Component<TvxCompoundMemo>("textComment")->Memo();
  auto& bold = *Form->Component<TvxSpeedButton>("textFontBold");
  auto& italic = *Form->Component<TvxSpeedButton>("textFontItalic");
  const auto frameTo = [&](float X, float Y, float W, float H) {
    Form->Selection()->SetBounds(X, Y, W, H);
    Form->SelectionTrack(Form->Selection());
  };
  for (size_t i = 0; i < std::size(texts); ++i) {
    const auto& t = texts[i];
    Form->AddTextComment();
    memo.SetText(t.Text);
    Form->Component<TvxCompoundTrackBar>("textFontSize")->SetValue(t.Size);
    Form->Component<TvxCompoundColorButton>("textFontColor")->SetColor(t.Color);
    bold.SetIsPressed(t.Bold);
    italic.SetIsPressed(t.Italic);
    Form->textFontBoldClick(&bold);
    frameTo(10 + float(i), 20.5f, 150, 60 + float(i));
  }
  Form->AddImageComment();
  TvxBitmap file(33, 21);
  file.Clear(0xFF20C040);
  const std::string picturePath = (Dir / "clip.png").string();
  file.SaveToFile(picturePath);
  Form->Component<TvxCompoundImage>("imageEdit")->Image()->Bitmap().LoadFromFile(picturePath, 0);
  frameTo(5, 6, 77, 88);
  const std::string path = (Dir / "edited.lmtp").string();
  Form->SaveDocument(path);

  TfrmMain* fresh = Read();
  fresh->LoadDocument(path);
  auto& card = *fresh->Component<TvxRectangle>("Preview");
  std::vector<TvxText*> back;
  TvxImage* picture = nullptr;
  for (int i = 0; i < card.GetChildrenCount(); ++i) {
    if (auto* t = dynamic_cast<TvxText*>(card.GetChild(i))) back.push_back(t);
    if (auto* m = dynamic_cast<TvxImage*>(card.GetChild(i))) picture = m;
  }
  ASSERT_EQ(back.size(), std::size(texts));
  for (size_t i = 0; i < std::size(texts); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back[i]->Text(), texts[i].Text);
    EXPECT_EQ(back[i]->Font().Style(), texts[i].Style);
    EXPECT_FLOAT_EQ(back[i]->Font().Size(), texts[i].Size);
    EXPECT_EQ(back[i]->Fill().GetColor(), texts[i].Color);
    EXPECT_EQ(back[i]->GetParentedRect(), MakeRect(10 + float(i), 20.5f, 160 + float(i), 80.5f + float(i)));
  }
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->Bitmap().Width(), 33);
  // The picture travels as PNG: each channel comes back within a step.
  const uint32_t pixel = picture->Bitmap().GetScanline(10)[16];
  for (int shift : {0, 8, 16, 24})
    EXPECT_NEAR(int((pixel >> shift) & 0xFF), int((0xFF20C040u >> shift) & 0xFF), 1) << std::hex << pixel;
  EXPECT_EQ(picture->GetParentedRect(), MakeRect(5, 6, 82, 94));
  TStringList first, again;
  Form->WriteDocument(first);
  fresh->WriteDocument(again);
  for (size_t i = 0; i < std::size(texts); ++i) {
    const std::string key = "item" + std::to_string(i);
    EXPECT_EQ(again.Values(key), first.Values(key)) << key;
  }
}

// Picture comments holding valid pictures of 128 MB of pixels each, in a few kilobytes of document: they
// load reduced to what the card's layer can show, without ever holding a whole picture, and show their pictures.
TEST_F(MainDocument, CommentsHoldingHugePictures_LoadReducedToTheCard_InLittleMemory) {
  // One plain picture and one interlaced, each 5792 x 5792 (together as many pixels as a document's pictures may
  // read), left and right, top and bottom halves red and blue.
  std::string document = StartDocument + std::string("count=2\n");
  for (int i = 0; i < 2; ++i) {
    const std::vector<uint8_t> png = testsupport::QuarteredPng(5792, 5792, 0xFF0000, 0x0000FF, i == 1);
    const std::string text = "object TvxImage\n  Position.Point = '(10,10)'\n  Width = 300\n  Height = 300\n"
                             "  Bitmap.PNG = {" + HexEncode(std::string(png.begin(), png.end())) + "}\nend\n";
    document += "item" + std::to_string(i) + "=" + HexEncode(text) + "\n";
  }
  ASSERT_LT(document.size(), 1u << 20);
  TfrmMain* form = Read();
  auto& card = *form->Component<TvxRectangle>("Preview");
  const int before = card.GetChildrenCount();
  // The process's own work, its threads' included, which a busy machine does not add to: a whole picture decoded
  // and drawn took a minute.
  const auto start = testsupport::ProcessCpuTime();
  const std::int64_t taken = imagetest::BytesAllocatedDuring([&] { Load(*form, document); });
  const auto spent = testsupport::ProcessCpuTime() - start;
  std::printf("two pictures of 5792 x 5792 loaded in %.0f ms of the process's work\n",
              std::chrono::duration<double, std::milli>(spent).count());
  EXPECT_LT(spent, std::chrono::seconds(3) * testsupport::SanitizedSlowdown);
  if (taken >= 0) {
    EXPECT_LT(taken, std::int64_t(96) << 20);
  }
  ASSERT_EQ(card.GetChildrenCount(), before + 1 + 2);
  const auto& layer = *form->Component<TdxCustomBufferLayer>("PreviewLayer");
  const int32_t side = std::max(layer.BufferWidth(), layer.BufferHeight());
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    auto* image = dynamic_cast<TvxImage*>(card.GetChild(before + 1 + i));
    ASSERT_TRUE(image);
    const TvxBitmap& b = image->Bitmap();
    ASSERT_EQ(b.Width(), side);
    ASSERT_EQ(b.Height(), side);
    const int q = side / 4;
    EXPECT_EQ(b.GetScanline(q)[q], 0xFFFF0000u);
    EXPECT_EQ(b.GetScanline(q)[3 * q], 0xFF0000FFu);
    EXPECT_EQ(b.GetScanline(3 * q)[q], 0xFF0000FFu);
    EXPECT_EQ(b.GetScanline(3 * q)[3 * q], 0xFFFF0000u);
  }
}

// A document of many comments loads in work linear in their number (eight times as many take about eight times as
// long; a repaint of the card for each comment, and its owner telling every comment of each new one, made it thirty):
// the card takes them under one update lock and is repainted once, and the owner's walks visit each comment a
// bounded number of times. Both are counted, not timed, so a busy machine cannot fail the test; the thread's own
// time is printed beside them.
TEST_F(MainDocument, ManyComments_LoadInTimeLinearInTheirNumber_AndTheCardShowsThemAll) {
  const std::string comment = HexEncode("object TvxText\n  Position.Point = '(100,100)'\n  Width = 40\n  Height = 20\n"
                                        "  Text = 'x'\nend\n");
  struct TWork {
    uint64_t Visits = 0;
    double CpuMs = 0;
  };
  const auto load = [&](int ACount) {
    std::string document = StartDocument + std::string("count=") + std::to_string(ACount) + "\n";
    for (int i = 0; i < ACount; ++i) document += "item" + std::to_string(i) + "=" + comment + "\n";
    TStringList lines;
    lines.SetText(document);
    TfrmMain* form = Read();
    auto& card = *form->Component<TvxRectangle>("Preview");
    auto& layer = *form->Component<TdxCustomObjectLayer>("PreviewLayer");
    // A document with one comment first: the card has its frame, which only hides in the load measured.
    Load(*form, StartDocument + std::string("count=1\nitem0=") + comment + "\n");
    const int children = card.GetChildrenCount();
    layer.PaintScene();
    const size_t queuedBefore = layer.QueuedRects().size();
    TWork work;
    const uint64_t visitsBefore = ListenerVisits();
    const auto start = testsupport::ThreadCpuTime();
    form->ReadDocument(lines);
    work.CpuMs = std::chrono::duration<double, std::milli>(testsupport::ThreadCpuTime() - start).count();
    work.Visits = ListenerVisits() - visitsBefore;
    EXPECT_EQ(card.GetChildrenCount(), children + ACount);
    // A few repaints of the card, not some for each comment, and they cover the comments (taken before anything
    // else is asked of them).
    const std::vector<TvxRect> queued(layer.QueuedRects().begin() + std::ptrdiff_t(queuedBefore),
                                      layer.QueuedRects().end());
    EXPECT_LT(queued.size(), 20u);
    const TvxRect last = static_cast<TvxVisualObject*>(card.GetChild(card.GetChildrenCount() - 1))->GetAbsoluteRect();
    EXPECT_TRUE(std::any_of(queued.begin(), queued.end(), [&](const TvxRect& R) {
      return R.Left <= last.Left && R.Top <= last.Top && R.Right >= last.Right && R.Bottom >= last.Bottom;
    }));
    return work;
  };
  const TWork small = load(1000), large = load(8000);
  std::printf("1000 comments: %llu visits, %.0f ms; 8000: %llu visits, %.0f ms\n",
              static_cast<unsigned long long>(small.Visits), small.CpuMs,
              static_cast<unsigned long long>(large.Visits), large.CpuMs);
  EXPECT_LT(large.Visits, 10 * small.Visits);
}

// The program itself: "Save..." asks for a name in the desktop's chooser and writes the document there, the
// extension added to a name typed without one.
TEST(MainDocumentProgram, Save_WritesTheStartDocumentUnderTheNameTyped) {
  testsupport::OpenTestDisplayOrAbort();
  testsupport::TempDir dir;
  testsupport::Background program({LUMITROPE_PATH});
  ASSERT_TRUE(program.Started());
  auto windows = [] {
    std::string found;
    testsupport::RunProgram({"xdotool", "search", "--onlyvisible", "--class", "lumitrope"}, &found);
    std::vector<std::string> ids;
    for (size_t at = 0, end; (end = found.find('\n', at)) != std::string::npos; at = end + 1)
      ids.push_back(found.substr(at, end - at));
    return ids;
  };
  std::string main;
  ASSERT_TRUE(testsupport::RunLoopUntil(
      [&] {
        std::string found;
        testsupport::RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^Lumitrope$"}, &found);
        main = found.substr(0, found.find('\n'));
        return !main.empty();
      },
      60000));
  // The tool bar's "Save..." button: 64 wide, next to "About" at the right edge of the 1079-pixel scene.
  std::string geometry;
  testsupport::RunProgram({"xdotool", "getwindowgeometry", "--shell", main}, &geometry);
  auto number = [&](const std::string& Key) {
    const size_t at = geometry.find(Key + "=") + Key.size() + 1;
    return std::stoi(geometry.substr(at, geometry.find('\n', at) - at));
  };
  const int menu = number("HEIGHT") - 659;
  // The button answers once the tool bar's layer is drawn: its icons show.
  testsupport::GrabWindowUntilPasses(std::stoull(main), [&](const testsupport::Screenshot& S) {
    int dark = 0, light = 0;
    for (int y = 5; y < 50; ++y)
      for (int x = 1079 - 96 - 20; x < 1079 - 96 + 20; ++x) {
        const uint32_t blue = S.Pixels[size_t(y + menu) * S.Width + x] & 0xFF;
        dark += blue < 100;
        light += blue > 200;
      }
    EXPECT_GT(dark, 50);
    EXPECT_GT(light, 50);
  }, 60000);
  Xdotool({"mousemove", std::to_string(number("X") + 1079 - 64 - 64 / 2),
           std::to_string(number("Y") + menu + 32)});
  Xdotool({"click", "1"});
  std::string chooser;
  ASSERT_TRUE(testsupport::RunLoopUntil(
      [&] {
        for (const std::string& id : windows())
          if (id != main && testsupport::TakesFocus(std::stoull(id))) chooser = id;
        return !chooser.empty();
      },
      30000))
      << "no chooser";
  std::string why;
  ASSERT_TRUE(testsupport::TypeIntoChooser(std::stoull(chooser), (dir / "look").string(), &why)) << why;
  ASSERT_TRUE(testsupport::RunLoopUntil([&] { return !testsupport::Shows(std::stoull(chooser)); }, 30000))
      << "the chooser took Return without answering";
  const auto written = dir / "look.lmtp";
  ASSERT_TRUE(testsupport::RunLoopUntil([&] { return std::filesystem::exists(written); }, 15000));
  ASSERT_TRUE(testsupport::RunLoopUntil([&] {
    std::ifstream in(written, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {}) == StartDocument;
  }));
}

}  // namespace
