// Labels with the program's built-in style: what they are given reaches the text their style draws, the change
// event comes only with real changes, bindings feed them, and layouts stream them.
#include "controls/Labels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "BuiltInStyle.h"
#include "StyleFixtures.h"
#include "classlib/ComponentStream.h"
#include "classlib/StrUtils.h"
#include "classlib/StreamText.h"
#include "model/Registry.h"
#include "support/PaintScene.h"
#include "visual/Text.h"

namespace {

// Each test gets a 200 by 40 scene painted with the built-in style. Add puts a control into the
// scene and applies its style, so a test can read the text part through TextObject or measure the
// painted result with InkColumns. The scene is shared by these helpers and is freed before the
// style is dropped.
class LabelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::UseBuiltInStyle());
    Scene = new testsupport::TPaintScene(200, 40);
  }
  void TearDown() override {
    Scene->Free();
    testsupport::DropBuiltInStyle();
  }
  // The style is applied here rather than left to a first paint, because tests read TextObject
  // straight after Add without painting anything.
  template <class T>
  T* Add(float AWidth = 200, float AHeight = 40) {
    auto* l = new T(nullptr);
    l->SetBounds(0, 0, AWidth, AHeight);
    Scene->AddObject(l);
    l->ApplyResource();
    return l;
  }
  // Paints AControl on black; answers the left- and rightmost columns holding text pixels (-1, -1 without any).
  std::pair<int, int> InkColumns(TvxControl* AControl) {
    // A test may measure more than once on the same screen, so the pixels of the earlier paint
    // must go first or they would count as text.
    Scene->Screen.Clear(0xFF000000);
    Scene->PaintRoot(*AControl, {0, 0, 200, 40});
    int first = -1, last = -1;
    // Columns are walked left to right and each is left at its first lit pixel. The first hit
    // fixes the left edge, while the right edge is overwritten by every later hit and so ends at
    // the rightmost one.
    for (int x = 0; x < 200; ++x)
      for (int y = 0; y < 40; ++y)
        if ((Scene->At(x, y) & 0xFF) > 0x60) {
          if (first < 0) first = x;
          last = x;
          break;
        }
    return {first, last};
  }

  testsupport::TPaintScene* Scene = nullptr;
};

TEST_F(LabelTest, TextAndItsSettings_ReachTheStyleTextPart_AndOnChangeComesOnlyWithARealTextChange) {
  auto* l = Add<TvxLabel>();
  TvxText* part = l->TextObject();
  ASSERT_NE(part, nullptr) << "the label style has no text part";
  int changes = 0;
  l->OnChange = [&](TPersistent*) { ++changes; };

  // The steps build on one another, and Changes is the running total since the handler was set,
  // not the count for one step. The lambdas capture nothing, so they convert to plain function
  // pointers and take the label as their argument.
  const struct {
    const char* Step;
    void (*Do)(TvxLabel*);
    const char16_t* Shown;
    int Changes;
  } steps[] = {
      {"text", [](TvxLabel* x) { x->SetText(u"Shift+Mouse - Free Camera"); }, u"Shift+Mouse - Free Camera", 1},
      {"same text", [](TvxLabel* x) { x->SetText(u"Shift+Mouse - Free Camera"); }, u"Shift+Mouse - Free Camera", 1},
      {"bound data", [](TvxLabel* x) { x->SetData(TVariant(std::u16string(u"Version 2.20"))); }, u"Version 2.20", 2},
      {"font, alignment and wrapping",
       [](TvxLabel* x) {
         // None of these settings is a text change, so the total must stay at 2.
         x->Font().SetSize(28);
         x->Font().SetStyle(vgFontBold);
         x->SetTextAlign(vgTextAlignFar);
         x->SetVertTextAlign(vgTextAlignNear);
         x->SetWordWrap(true);
       },
       u"Version 2.20", 2},
      {"emptied", [](TvxLabel* x) { x->SetText(u""); }, u"", 3},
  };
  // The part was fetched once before the loop, so these checks also prove that the label updates
  // the existing part in place.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Step);
    s.Do(l);
    EXPECT_EQ(part->Text(), s.Shown);
    EXPECT_EQ(changes, s.Changes);
  }
  EXPECT_EQ(part->Font().Size(), 28);
  EXPECT_EQ(part->Font().Style(), vgFontBold);
  EXPECT_EQ(part->HorzTextAlign(), vgTextAlignFar);
  EXPECT_EQ(part->VertTextAlign(), vgTextAlignNear);
  EXPECT_TRUE(part->WordWrap());

  // A new copy of the style shows the same at once.
  l->SetText(u"again");
  // From here on the old part is only compared by address. What the label holds must be handed on
  // to the new part without being set again.
  l->SetResource("hudlabelstyle");
  ASSERT_NE(l->TextObject(), nullptr);
  EXPECT_NE(l->TextObject(), part);
  EXPECT_EQ(l->TextObject()->Text(), u"again");
  EXPECT_EQ(l->TextObject()->HorzTextAlign(), vgTextAlignFar);
  EXPECT_EQ(l->TextObject()->Font().Size(), 28);
}

TEST_F(LabelTest, Alignment_MovesTheDrawnText) {
  auto* l = Add<TvxLabel>();
  l->SetText(u"Label");
  const auto [nearLeft, nearRight] = InkColumns(l);
  ASSERT_GE(nearLeft, 0) << "no text drawn";
  EXPECT_LT(nearLeft, 10);  // a label starts on the left
  EXPECT_LT(nearRight, 100);
  l->SetTextAlign(vgTextAlignFar);
  const auto [farLeft, farRight] = InkColumns(l);
  EXPECT_GT(farLeft, 100);
  EXPECT_GT(farRight, 190);
  // The same text must cover the same width wherever it stands; two columns are allowed for edge
  // pixels that fall differently.
  EXPECT_NEAR(farRight - farLeft, nearRight - nearLeft, 2);
  testsupport::SaveForViewing(Scene->Screen, "label_far");
}

TEST_F(LabelTest, ValueLabel_ShowsTheValueWithItsDecimalsAndSuffix_AndChangesOnlyWithARealValueChange) {
  auto* v = Add<TvxValueLabel>();
  ASSERT_NE(v->TextObject(), nullptr);
  EXPECT_EQ(v->Text(), u"0.00");
  EXPECT_EQ(v->TextObject()->HorzTextAlign(), vgTextAlignFar);
  int changes = 0;
  v->OnChange = [&](TPersistent*) { ++changes; };
  // NaN is unequal even to itself, so a plain inequality test would report a change each time it
  // is set. The last two steps expect the count to go to 5 and stay there.
  const float nan = std::numeric_limits<float>::quiet_NaN();

  const struct {
    const char* Step;
    float Value;
    int Digits;
    const char16_t* Suffix;
    const char16_t* Shown;
    int Changes;
  } steps[] = {
      {"value", 22, 2, u"", u"22.00", 1},
      {"same value", 22, 2, u"", u"22.00", 1},
      {"suffix", 22, 2, u"pt", u"22.00pt", 1},
      {"no decimals, rounded", 100.6f, 0, u"%", u"101%", 2},
      {"a change the text does not show", 100.7f, 0, u"%", u"101%", 3},
      {"negative, one decimal", -0.25f, 1, u"", u"-0.2", 4},  // halves go to the even digit
      {"decimals kept within nine", -0.25f, 40, u"", u"-0.250000000", 4},
      {"nan", nan, 2, u"", u"nan", 5},
      {"nan again", nan, 2, u"", u"nan", 5},
  };
  // Only SetValue may raise the count. Going from 100.6 to 100.7 without decimals leaves "101%" on
  // show, yet the count goes from 2 to 3; asking for 40 decimals alters the text but leaves it at
  // 4.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Step);
    v->SetValue(s.Value);
    v->SetDecimalDigits(s.Digits);
    v->SetSuffix(s.Suffix);
    EXPECT_EQ(Utf16ToUtf8(v->TextObject()->Text()), Utf16ToUtf8(s.Shown));
    EXPECT_EQ(changes, s.Changes);
  }
}

TEST_F(LabelTest, BoundLabels_ShowTheirSourcesData_AndTellTheirOwnBoundControls) {
  RegisterClasses({&TvxProbeValue::StaticClassInfo()});
  auto* source = new TvxProbeValue(nullptr);
  Scene->AddObject(source);
  auto* value = Add<TvxValueLabel>();
  auto* text = Add<TvxLabel>();
  value->SetBindingSource(source);
  text->SetBindingSource(value);  // a chain: the label shows what the value label shows
  int changes = 0;
  // Set after the bindings, so the count covers only what the new source data causes.
  value->OnChange = [&](TPersistent*) { ++changes; };
  source->SetData(TVariant(3.5));
  EXPECT_FLOAT_EQ(value->Value(), 3.5f);
  EXPECT_EQ(value->TextObject()->Text(), u"3.50");
  EXPECT_EQ(changes, 1);
  // The value label passes on its value, not its formatted text: it draws "3.50" itself, while the
  // label bound to it gets "3.5".
  EXPECT_EQ(Utf16ToUtf8(text->Text()), "3.5");
}

TEST_F(LabelTest, Layouts_StreamWhatTheySetOnLabels_AndAValueLabelWritesItsValueNotItsText) {
  const char* layout =
      "object TvxLabel\n"
      "  Width = 301\n"
      "  Height = 19\n"
      "  HitTest = True\n"
      "  Font.Size = 12\n"
      "  Font.Style = vgFontBold\n"
      "  TextAlign = vgTextAlignFar\n"
      "  Text = 'Shift+Mouse - Free Camera'\n"
      "  WordWrap = True\n"
      "  object TvxValueLabel\n"
      "    Value = 100\n"
      "    DecimalDigits = 0\n"
      "    Suffix = '%'\n"
      "  end\n"
      "end\n";
  // The length leaves out the terminating zero, so the stream ends with the last line of the
  // layout.
  TMemoryStream in(std::vector<uint8_t>(layout, layout + std::char_traits<char>::length(layout)));
  TvxObject* read = CreateObjectFromTextStream(nullptr, in);
  auto* l = dynamic_cast<TvxLabel*>(read);
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(l->HitTest());
  EXPECT_EQ(l->Font().Style(), vgFontBold);
  EXPECT_EQ(l->Font().Size(), 12);
  EXPECT_EQ(l->TextAlign(), vgTextAlignFar);
  EXPECT_TRUE(l->WordWrap());
  EXPECT_EQ(l->Text(), u"Shift+Mouse - Free Camera");
  ASSERT_EQ(l->GetChildrenCount(), 1);
  auto* v = dynamic_cast<TvxValueLabel*>(l->GetChild(0));
  ASSERT_NE(v, nullptr);
  // The text is put together from the three streamed properties: 100 with 0 decimals and the
  // suffix "%".
  EXPECT_EQ(v->Text(), u"100%");

  TMemoryStream out;
  WriteComponentBinary(out, *l);
  const std::string text = plat::classlib::ObjectBinaryToText(out.Bytes());
  // "Value = " is looked for without its number, so the written form of the float is left open;
  // the number itself is checked on the copy read back below.
  for (const char* line : {"HitTest = True", "TextAlign = vgTextAlignFar", "Text = 'Shift+Mouse - Free Camera'",
                           "WordWrap = True", "Value = ", "DecimalDigits = 0", "Suffix = '%'"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " missing from\n" << text;
  // The quotes matter: the suffix is written as '%', so only a streamed text of the value label
  // could match '100%'.
  EXPECT_EQ(text.find("'100%'"), std::string::npos) << text;
  TMemoryStream again(out.Bytes());
  TvxObject* copy = CreateObjectFromStream(nullptr, again);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->GetChildrenCount(), 1);
  auto* v2 = dynamic_cast<TvxValueLabel*>(copy->GetChild(0));
  ASSERT_NE(v2, nullptr);
  EXPECT_EQ(v2->Value(), 100);
  EXPECT_EQ(v2->Text(), u"100%");
  copy->Free();
  read->Free();

  // Defaults are not written: a fresh label has no pointer and starts on the left.
  auto* fresh = new TvxLabel(nullptr);
  // The layout above had to set HitTest to True, which differs from this default and is why it was
  // written there.
  EXPECT_FALSE(fresh->HitTest());
  TMemoryStream out2;
  WriteComponentBinary(out2, *fresh);
  const std::string plain = plat::classlib::ObjectBinaryToText(out2.Bytes());
  for (const char* word : {"HitTest", "TextAlign", "WordWrap", "Text ="})
    EXPECT_EQ(plain.find(word), std::string::npos) << word << " in\n" << plain;
  fresh->Free();
}

}  // namespace
