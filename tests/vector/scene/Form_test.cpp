// Forms read from stored layouts in real windows: their properties, menus, timers and handlers bound by name,
// closing through their handlers and the window manager, and the application's run and end.
#include "scene/Form.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Engine.h"
#include "classlib/ComponentStream.h"
#include "foundation/CanvasQuartz.h"
#include "scene/Application.h"
#include "scene/Menus.h"
#include "scene/Scene.h"
#include "scene/Timer.h"
#include "support/Display.h"
#include "ui/EventLoop.h"
#include "ui/Window.h"
#include "visual/Layout.h"
#include "visual/PropertyAnimation.h"

namespace {

using testsupport::RunLoopFor;
using testsupport::RunLoopUntil;
using testsupport::Xdotool;

// Handlers append here and the tests read it. SetUp empties it before the form is built, so the
// entry OnCreate writes during ReadLayout is still there when a test begins.
std::vector<std::string> Log;

class TTestForm : public TForm {
  DECLARE_CLASS(TTestForm, TForm)
  static void DescribeClass(TClassBuilder<TTestForm>& c) {
    // The string is the name a layout uses for the handler: "OnCreate = FormCreate" binds through
    // this entry. Changing a string here means changing it in LayoutText and in the expected names
    // too.
    c.Method("FormCreate", &TTestForm::FormCreate);
    c.Method("FormCloseQuery", &TTestForm::FormCloseQuery);
    c.Method("FormClose", &TTestForm::FormClose);
    c.Method("FormResize", &TTestForm::FormResize);
    c.Method("AddClick", &TTestForm::AddClick);
    c.Method("AboutClick", &TTestForm::AboutClick);
    c.Method("UpdateTimerTimer", &TTestForm::UpdateTimerTimer);
  }

 public:
  using TForm::TForm;
  // Logs how many components the form holds at that moment, which tells whether OnCreate ran
  // before or after the layout's objects were read.
  void FormCreate(TPersistent*) { Log.push_back("create " + std::to_string(ComponentCount())); }
  // CanClose is the answer handed back to the closing form: false keeps the window, and FormClose
  // is then not called.
  void FormCloseQuery(TPersistent*, bool& CanClose) {
    Log.push_back("closequery");
    CanClose = AllowClose;
  }
  void FormClose(TPersistent*, TCloseAction&) { Log.push_back("close"); }
  void FormResize(TPersistent*) { ++Resizes; }
  void AddClick(TPersistent*) { Log.push_back("add"); }
  void AboutClick(TPersistent*) { Log.push_back("about"); }
  void UpdateTimerTimer(TPersistent*) { ++Ticks; }

  bool AllowClose = true;
  int Ticks = 0;
  int Resizes = 0;
};

const TClassInfo& TTestForm::StaticClassInfo() { return ClassInfoOf<TTestForm>("TTestForm"); }

// Width and Height (400 × 300) disagree with ClientWidth and ClientHeight (420 × 280), so a test
// can tell which pair wins: once shown, the client area is 420 × 280. Menu names MainMenu1 before
// that object appears, so the reference has to be resolved after the children are read.
const char* const LayoutText = R"(object frmTest: TTestForm
  Left = 200
  Height = 300
  Top = 150
  Width = 400
  Caption = 'Layout Test'
  ClientHeight = 280
  ClientWidth = 420
  Constraints.MaxHeight = 900
  Constraints.MaxWidth = 1000
  Constraints.MinHeight = 150
  Constraints.MinWidth = 200
  Menu = MainMenu1
  OnClose = FormClose
  OnCloseQuery = FormCloseQuery
  OnCreate = FormCreate
  OnResize = FormResize
  Position = poScreenCenter
  object vxScene1: TvxScene
    Left = 0
    Height = 280
    Top = 0
    Width = 420
    Align = alClient
    DesignSnapGridShow = False
    DesignSnapToGrid = False
    DesignSnapToLines = True
    object Root1: TvxLayout
      Width = 420
      Height = 280
    end
  end
  object MainMenu1: TMainMenu
    left = 16
    top = 8
    object MenuItem1: TMenuItem
      Caption = '&File'
      object MenuItem2: TMenuItem
        Caption = '&Add Images...'
        ShortCut = 16463
        OnClick = AddClick
      end
      object MenuItem3: TMenuItem
        Caption = '-'
      end
      object MenuItem4: TMenuItem
        Caption = 'E&xit'
      end
    end
    object MenuItem5: TMenuItem
      Caption = '&Help'
      object MenuItem6: TMenuItem
        Caption = '&About...'
        OnClick = AboutClick
      end
    end
  end
  object UpdateTimer: TTimer
    Interval = 40
    OnTimer = UpdateTimerTimer
    left = 48
    top = 8
  end
end
)";

// Turns layout text into the binary form that ReadLayout takes. Writing leaves the stream's
// position behind the last byte, so without the rewind a reader would start at the end.
TMemoryStream Binary(const std::string& Text) {
  TMemoryStream in(std::vector<uint8_t>(Text.begin(), Text.end())), out;
  ObjectTextToBinary(in, out);
  out.SetPosition(0);
  return out;
}

// The form has no owner, so the fixture frees it. A test begins with Alive.Reset(Form), because
// TearDown frees only while that weak reference is set: it starts empty, and it empties again if
// the form dies during the test.
class FormLayout : public ::testing::Test {
 protected:
  // Runs once for the suite, not once per test: the display, engine, canvas and application are
  // shared, and SetUp relies on them when it builds a form.
  static void SetUpTestSuite() {
    testsupport::OpenTestDisplayOrAbort();
    InitializeVectorEngine();
    InstallQuartzCanvas();
    Application().Initialize();
  }
  void SetUp() override {
    Log.clear();
    Form = new TTestForm(nullptr);
    TMemoryStream layout = Binary(LayoutText);
    Form->ReadLayout(layout);
  }
  void TearDown() override {
    // The application must not keep pointing at a form that is about to be freed. This matters
    // after the test that calls SetMainForm.
    if (Application().MainForm() == Form) Application().SetMainForm(nullptr);
    if (Alive) Form->Free();
  }
  void ShowAndSettle() {
    Form->Show();
    // The scene's handle and the native window may come into being only as events are handled, so
    // the loop has to run before a test uses them. A failed ASSERT leaves this helper, not the
    // test that called it.
    ASSERT_TRUE(RunLoopUntil([&] { return Scene()->HandleAllocated() && Form->Window().NativeId() != 0; }));
    RunLoopFor(100);
  }
  TvxScene* Scene() const { return Form->Component<TvxScene>("vxScene1"); }
  std::string Id() const { return std::to_string(Form->Window().NativeId()); }
  // Typed keys go to whatever holds the keyboard focus, so a test must wait here until the scene
  // has it before sending any.
  void Focus() {
    Xdotool({"windowfocus", "--sync", Id()});
    ASSERT_TRUE(RunLoopUntil([&] { return Scene()->Focused(); }));
  }

  TTestForm* Form = nullptr;
  TWeak<TTestForm> Alive{nullptr};
};

TEST_F(FormLayout, ReadsItsWindowMenuSceneAndTimer_WithHandlersBoundByName) {
  Alive.Reset(Form);
  // Ten is the scene, its root, the main menu, six menu items and the timer. An object added to
  // LayoutText changes this number here and in the test that runs the application.
  EXPECT_EQ(Log, (std::vector<std::string>{"create 10"}));  // after every component was read
  EXPECT_EQ(Form->Name(), "frmTest");
  EXPECT_EQ(Form->Caption(), "Layout Test");
  EXPECT_EQ(Form->Constraints().MinWidth(), 200);
  EXPECT_EQ(Form->Constraints().MaxHeight(), 900);
  EXPECT_EQ(Form->Window().MaxWidth(), 1000);
  // A bound event keeps the registration entry of its method, so its name can be compared with the
  // one stored in the layout.
  EXPECT_EQ(Form->OnCloseQuery.Method().Info->Name, "FormCloseQuery");

  TMainMenu* menu = Form->Menu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu, Form->Component<TMainMenu>("MainMenu1"));
  ASSERT_EQ(menu->Count(), 2);
  TMenuItem* file = menu->Items(0);
  EXPECT_EQ(file->Caption(), "&File");
  ASSERT_EQ(file->Count(), 3);
  EXPECT_EQ(file->Items(0)->OnClick.Method().Info->Name, "AddClick");
  // The stored 16463 is 16384 + 79: the Ctrl flag plus the code of the letter O.
  EXPECT_EQ(file->Items(0)->ShortCut(), ShortCut('O', {ssCtrl}));
  EXPECT_TRUE(file->Items(1)->IsLine());
  // The layout gives this item no OnClick, and an unbound event tests as false.
  EXPECT_FALSE(file->Items(2)->OnClick);
  EXPECT_EQ(menu->Items(1)->Items(0)->OnClick.Method().Info->Name, "AboutClick");

  auto* timer = Form->Component<TTimer>("UpdateTimer");
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->Interval(), 40);
  EXPECT_EQ(timer->OnTimer().Method().Info->Name, "UpdateTimerTimer");
  TvxScene* scene = Scene();
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->Align(), alClient);
  EXPECT_EQ(scene->ParentForm(), Form);
  ASSERT_NE(scene->GetRoot(), nullptr);

  ShowAndSettle();
  // The client area is the stored one, below the menu bar, and the client-aligned scene fills it.
  EXPECT_EQ(Form->ClientWidth(), 420);
  EXPECT_EQ(Form->ClientHeight(), 280);
  // Only a lower bound, so that the test does not depend on how tall the menu bar is.
  EXPECT_GT(Form->Height(), 280);
  EXPECT_EQ(scene->Width(), 420);
  EXPECT_EQ(scene->Height(), 280);
  EXPECT_EQ(scene->Left(), 0);
  EXPECT_EQ(scene->Top(), 0);
  // Centred on the 1600 × 1200 screen.
  EXPECT_NEAR(Form->Left(), (1600 - Form->Width()) / 2, 1);
  // One pixel of tolerance covers the halving of an odd remainder: a height of 305 leaves 895, and
  // half of that is 447 or 448.
  EXPECT_NEAR(Form->Top(), (1200 - Form->Height()) / 2, 1);
  EXPECT_TRUE(RunLoopUntil([&] { return Form->Ticks >= 3; }));

  // A resize reaches the scene and the form's handler.
  const int resizes = Form->Resizes;
  Form->SetClientWidth(500);
  ASSERT_TRUE(RunLoopUntil([&] { return scene->Width() == 500; }));
  // Compared with the count taken just before the resize, since showing the form may already have
  // called the handler.
  EXPECT_GT(Form->Resizes, resizes);
}

TEST_F(FormLayout, AMenuItemRunsByItsMnemonicAndByItsShortcutWhileTheSceneHasTheKeyboard) {
  Alive.Reset(Form);
  ShowAndSettle();
  Focus();
  ASSERT_EQ(Xdotool({"key", "alt+f"}), 0);
  // The File menu has to be open before the next key: "a" picks "&Add Images..." there, but would
  // go to the scene if it came too early.
  testsupport::RunLoopAfterInput(200);
  ASSERT_EQ(Xdotool({"key", "a"}), 0);
  ASSERT_TRUE(RunLoopUntil([] { return !Log.empty() && Log.back() == "add"; }));
  // The menu held the keyboard, so the scene must get it back before the shortcut is tried.
  Focus();
  Log.clear();
  ASSERT_EQ(Xdotool({"key", "ctrl+o"}), 0);
  // Comparing the whole log, not just its last entry, also shows that one key press gives one
  // click.
  ASSERT_TRUE(RunLoopUntil([] { return Log == std::vector<std::string>{"add"}; }));
  // A disabled item's shortcut does nothing.
  Form->Menu()->Items(0)->Items(0)->SetEnabled(false);
  ASSERT_EQ(Xdotool({"key", "ctrl+o"}), 0);
  testsupport::RunLoopAfterInput(200);
  EXPECT_EQ(Log, std::vector<std::string>{"add"});
}

// Has the signature of a GLib timeout so that it can be scheduled as well as called directly; Data
// must be the form. The helper program is started without waiting, because the close request can
// be handled only when this process returns to its loop. G_SOURCE_REMOVE makes a scheduled call
// happen once.
gboolean CloseAsTheWindowManager(gpointer Data) {
  const std::string Id = std::to_string(static_cast<TCustomForm*>(Data)->Window().NativeId());
  const gchar* Argv[] = {LUMI_X_PEER, "close", Id.c_str(), nullptr};
  g_spawn_async(nullptr, const_cast<gchar**>(Argv), nullptr, GSpawnFlags(0), nullptr, nullptr, nullptr, nullptr);
  return G_SOURCE_REMOVE;
}

TEST_F(FormLayout, TheWindowManagersCloseAsksOnCloseQuery_ARefusalKeepsTheWindow) {
  Alive.Reset(Form);
  ShowAndSettle();
  Form->AllowClose = false;
  CloseAsTheWindowManager(Form);
  // The first entry is "create 10", so two entries mean that the close was asked.
  ASSERT_TRUE(RunLoopUntil([] { return Log.size() >= 2 && Log.back() == "closequery"; }));
  // Time for a wrongly accepted close to hide the window before Visible is checked.
  RunLoopFor(100);
  EXPECT_TRUE(Form->Visible());
  Form->AllowClose = true;
  CloseAsTheWindowManager(Form);
  ASSERT_TRUE(RunLoopUntil([&] { return !Form->Visible(); }));
  EXPECT_EQ(Log.back(), "close");
  EXPECT_TRUE(Alive);  // closing hides; the form stays its owner's
}

TEST_F(FormLayout, ClosingTheMainFormEndsRun_AndAWaitingAnimationRunningThenEnds) {
  Alive.Reset(Form);
  // Owned by the form, so it is freed with the form and needs no cleanup of its own.
  auto* anim = new TvxFloatAnimation(Form);
  anim->SetPropertyName("Opacity");
  anim->SetStartValue(1);
  anim->SetStopValue(0);
  anim->SetDuration(60);
  // The name before "=" is what StartTriggerAnimationWait is given below. The call is made on the
  // root, so the animation is parented there.
  anim->SetTrigger("IsMouseOver=false");
  anim->SetParent(Scene()->GetRoot());
  Application().SetMainForm(Form);
  Form->AllowClose = false;
  // GLib callbacks are plain function pointers, so the lambdas cannot capture and get what they
  // need through this struct. It lives on the stack, which is enough because Run returns before it
  // goes out of scope.
  struct State {
    TTestForm* Form;
    TvxFloatAnimation* Anim;
    bool Waited = false;
  } state{Form, anim};
  // Once shown: a refused close, then a waiting animation during which the window manager closes the window.
  g_timeout_add(300, CloseAsTheWindowManager, Form);
  // Polls every 50 ms until the refused close has been logged, then allows closing and enters the
  // wait. Both returns are cast to gboolean so that the lambda has a single return type.
  g_timeout_add(50, [](gpointer Data) {
    auto* s = static_cast<State*>(Data);
    if (Log.empty() || Log.back() != "closequery") return gboolean(G_SOURCE_CONTINUE);
    s->Form->AllowClose = true;
    // Must be scheduled before the wait begins: the wait handles events while it blocks, and this
    // close is what ends it.
    g_timeout_add(300, CloseAsTheWindowManager, s->Form);
    TvxObject* root = s->Form->Component<TvxScene>("vxScene1")->GetRoot();
    root->StartTriggerAnimationWait(root, "IsMouseOver");
    s->Waited = true;
    return gboolean(G_SOURCE_REMOVE);
  }, &state);
  // Ends Run after 20 seconds if the close never comes, so that a failure shows up as failed
  // checks and not as a hang.
  const guint guard = g_timeout_add(20000, [](gpointer) {
    Application().Terminate();
    return gboolean(G_SOURCE_REMOVE);
  }, nullptr);
  Application().Run();
  // Otherwise the timeout would outlive this test and could terminate the application during a
  // later one.
  g_source_remove(guard);
  EXPECT_TRUE(state.Waited);
  EXPECT_TRUE(anim->Running());  // the wait ended with the application, not with the animation
  // The first query is refused and so has no "close" after it; the second is accepted and is
  // followed by one.
  EXPECT_EQ(Log, (std::vector<std::string>{"create 10", "closequery", "closequery", "close"}));
  EXPECT_FALSE(Form->Visible());
  EXPECT_FALSE(Application().Terminated());  // a later run starts afresh
  anim->Stop();
}

TEST_F(FormLayout, Stream_WritesTheSceneAlignAndTheMenuBackAsTheyWereRead) {
  Alive.Reset(Form);
  TMemoryStream bin, text;
  WriteComponentBinary(bin, *Form);
  bin.SetPosition(0);
  ObjectBinaryToText(bin, text);
  // Streams to binary and then to text, so the checks can look for single property lines without
  // fixing the order or the full set of what is written.
  const std::string t = text.AsString();
  EXPECT_NE(t.find("Align = alClient"), std::string::npos) << t;
  EXPECT_NE(t.find("OnClick = AddClick"), std::string::npos) << t;
  EXPECT_NE(t.find("ShortCut = 16463"), std::string::npos) << t;
  EXPECT_NE(t.find("Caption = 'Layout Test'"), std::string::npos) << t;
  EXPECT_NE(t.find("Menu = MainMenu1"), std::string::npos) << t;
  EXPECT_NE(t.find("Interval = 40"), std::string::npos) << t;
  // Menu items nest in their menu, the scene and its root in the form.
  EXPECT_LT(t.find("object MainMenu1"), t.find("object MenuItem1"));
  EXPECT_LT(t.find("object vxScene1"), t.find("object Root1"));
}

// Uses no fixture, so it opens the display itself and frees the ownerless timer at the end.
TEST(Timer, EnablingARunningTimerLeavesItsPeriodAlone) {
  testsupport::OpenTestDisplayOrAbort();
  TTimer* t = new TTimer(nullptr);
  int ticks = 0;
  TNotifyEvent e;
  e = [&](TPersistent*) { ++ticks; };
  t->SetInterval(30);
  t->SetOnTimer(e);
  // With an interval and a handler set the timer already runs; -1 is the reference of a stopped
  // one.
  const long ref = t->TimerRef();
  ASSERT_NE(ref, -1);
  // A restart would give a new reference and put off the next tick, so an unchanged reference
  // shows that the running period was kept.
  t->SetEnabled(true);
  EXPECT_EQ(t->TimerRef(), ref);
  ASSERT_TRUE(RunLoopUntil([&] { return ticks >= 2; }));
  t->SetEnabled(false);
  EXPECT_EQ(t->TimerRef(), -1);
  // The 100 ms that follow are more than three periods of 30 ms, so a timer still running would
  // raise the count.
  const int seen = ticks;
  RunLoopFor(100);
  EXPECT_EQ(ticks, seen);
  t->Free();
}

}  // namespace
