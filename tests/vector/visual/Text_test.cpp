/*
 * Checks where a text shape puts its glyphs, how it sizes itself, and what it streams, stores and
 * repaints. Tests about drawing paint onto a stage, save the bitmap as a PNG, read it back and
 * measure the box of inked pixels; tests about sizing compare Width and Height instead. AddText
 * fixes font family and size because the numeric limits depend on them. Sizing needs the canvas of
 * the scene, which one test takes away and gives back.
 */
#include "visual/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ShapeTestUtil.h"
#include "foundation/Canvas.h"
#include "model/Registry.h"
#include "visual/Layout.h"

namespace {

using shapetest::TStage;

// The sides start inverted, so the first inked pixel sets all four, and a box that never met one
// reports Empty.
struct TInkBox {
  int32_t Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;  // Right and Bottom inclusive
  bool Empty() const { return Right < Left; }
  // The added 1 accounts for the inclusive right side: pixels 10 to 19 have their centre at (10 +
  // 19 + 1) / 2 = 15.
  float CentreX() const { return (Left + Right + 1) / 2.0f; }
  float CentreY() const { return (Top + Bottom + 1) / 2.0f; }
};

// Ink is a pixel with alpha above 64, so the faint rim of smoothed glyphs does not widen the box.
// This relies on a transparent background.
TInkBox InkOf(const shapetest::TPng& Png) {
  TInkBox box;
  for (int32_t y = 0; y < Png.Height; ++y)
    for (int32_t x = 0; x < Png.Width; ++x)
      if (Png.Alpha(x, y) > 64) {
        // Each side is tested separately since one pixel can be the outermost on several sides, as
        // the first one is.
        box.Left = std::min(box.Left, x);
        box.Right = std::max(box.Right, x);
        box.Top = std::min(box.Top, y);
        box.Bottom = std::max(box.Bottom, y);
      }
  return box;
}

TvxText* AddText(TStage& Stage, float W, float H, const std::u16string& AText, float Size = 20) {
  auto* t = Stage.Add<TvxText>(0, 0, W, H);
  t->Font().SetFamily("DejaVu Sans");
  t->Font().SetSize(Size);
  t->SetText(AText);
  return t;
}

std::string StreamText(TvxObject* AObject) {
  TMemoryStream out;
  AObject->SaveToStream(out);
  // Bytes is called twice here, so both calls have to refer to the same container for the range to
  // be valid.
  return std::string(out.Bytes().begin(), out.Bytes().end());
}

// Each alignment pair puts the ink of "Hello" against the matching sides of a 200 x 60 text, read from the PNG.
TEST(TextShape, Alignments_PlaceTheInkAgainstTheChosenSides) {
  constexpr int32_t W = 200, H = 60;
  const struct {
    TvxTextAlign Horz, Vert;
    const char* Name;
  } cases[] = {
      {vgTextAlignCenter, vgTextAlignCenter, "centre-centre"},
      {vgTextAlignNear, vgTextAlignNear, "near-near"},
      {vgTextAlignFar, vgTextAlignFar, "far-far"},
      {vgTextAlignNear, vgTextAlignFar, "near-far"},
      {vgTextAlignFar, vgTextAlignCenter, "far-centre"},
  };
  const auto dir = testsupport::OutputDir("shapes");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The stage has exactly the size of the text, so PNG pixels can be read as positions within
    // the text.
    TStage stage(W, H);
    TvxText* t = AddText(stage, W, H, u"Hello");
    t->SetHorzTextAlign(c.Horz);
    t->SetVertTextAlign(c.Vert);
    stage.Paint(t);
    const shapetest::TPng png = shapetest::SaveAndReadPng(stage.Bitmap, dir / (std::string("text-") + c.Name + ".png"));
    ASSERT_EQ(png.Width, W);
    const TInkBox ink = InkOf(png);
    // Without ink the box keeps its extreme starting values, and the comparisons below would only
    // confuse.
    ASSERT_FALSE(ink.Empty());
    EXPECT_GT(ink.Right - ink.Left, 40) << "a word 20 pixels high";
    EXPECT_LT(ink.Right - ink.Left, 80);
    switch (c.Horz) {
      case vgTextAlignCenter:
        EXPECT_NEAR(ink.CentreX(), W / 2.0f, 2);
        break;
      case vgTextAlignNear:
        EXPECT_LE(ink.Left, 4);
        break;
      case vgTextAlignFar:
        // The mirror of the near case: the last column is 199, so a right edge of 195 or more
        // leaves at most 4 empty columns.
        EXPECT_GE(ink.Right, W - 5);
        break;
    }
    switch (c.Vert) {
      // The ink of "Hello" sits above the descender room of its line, so its centre is a little high.
      case vgTextAlignCenter:
        EXPECT_NEAR(ink.CentreY(), H / 2.0f, 4);
        break;
      case vgTextAlignNear:
        EXPECT_LE(ink.Top, 8);
        break;
      case vgTextAlignFar:
        // Up to 9 empty rows are allowed below the ink, since the line keeps room for descenders
        // that "Hello" lacks.
        EXPECT_GE(ink.Bottom, H - 10);
        break;
    }
  }
}

TEST(TextShape, AutoSize_WithoutWrap_TakesTheMeasuredWidthPlusHalfTheSize_AndKeepsACentredHeight) {
  TStage stage(400, 200);
  TvxText* t = AddText(stage, 50, 40, u"Hello there");
  t->SetWordWrap(false);
  TvxRect measured = MakeRect(0, 0, 1000, 1000);
  // The canvas measures with its own font, so it must be given the text's font before MeasureText.
  stage.Canvas().Font().Assign(&t->Font());
  // The same rectangle goes in as generous room and comes back as the measured box. Near alignment
  // starts it at 0, which makes Right the width.
  stage.Canvas().MeasureText(measured, measured, t->Text(), false, vgTextAlignNear, vgTextAlignNear);
  // Makes sure that the text really is wider than its initial 50, so that the automatic size has
  // to grow it.
  ASSERT_GT(measured.Right, 60);

  t->SetAutoSize(true);
  EXPECT_FLOAT_EQ(t->Width(), measured.Right + 10);
  EXPECT_FLOAT_EQ(t->Height(), 40) << "a vertically centred text keeps its height";

  // A longer text grows it again; an empty one leaves it as it is.
  t->SetText(u"Hello there, and more");
  EXPECT_GT(t->Width(), measured.Right + 10);
  const float w = t->Width();
  t->SetText(u"");
  EXPECT_FLOAT_EQ(t->Width(), w);
}

TEST(TextShape, AutoSize_WithWrapAndNearAlignment_GrowsOnlyTheHeightToTheWrappedLines) {
  TStage stage(400, 300);
  TvxText* t = AddText(stage, 120, 20, u"one two three four five six seven eight nine ten", 16);
  t->SetVertTextAlign(vgTextAlignNear);
  t->SetAutoSize(true);
  EXPECT_FLOAT_EQ(t->Width(), 120);
  // Three line steps at size 16 are 3 * 1.33 * 16 = 63.84, well above the initial height of 20.
  EXPECT_GE(t->Height(), 3 * 1.33f * 16 - 1) << "several line steps";
  t->SetWordWrap(false);
  t->Realign();
  EXPECT_GT(t->Width(), 200) << "unwrapped, the width follows the one line";
  // One line step is 21.28, so the limit of 23.28 rules out a second line.
  EXPECT_LT(t->Height(), 1.33f * 16 + 2);
}

TEST(TextShape, AutoSize_WaitsForAHostCanvas_AndRealignsItsParent) {
  TStage stage(400, 200);
  auto* box = stage.Add<TvxLayout>(0, 0, 300, 100);
  auto* label = new TvxText(box);
  label->Font().SetFamily("DejaVu Sans");
  label->SetAlign(vaLeft);
  label->SetWordWrap(false);
  auto* rest = new TvxLayout(box);
  rest->SetAlign(vaClient);
  // Taken away before the text is set, so the text, the automatic size and the parent are all set
  // with nothing to measure on.
  stage.Scene->Canvas = nullptr;
  label->SetText(u"A caption");
  label->SetAutoSize(true);
  label->SetParent(box);
  rest->SetParent(box);
  EXPECT_FLOAT_EQ(label->Width(), 50) << "nothing is measured without a canvas";

  stage.Scene->Canvas = stage.Bitmap.Canvas();
  // Giving the canvas back is followed by a new text, and this is the call that has to measure and
  // then realign the box.
  label->SetText(u"A longer caption");
  EXPECT_GT(label->Width(), 60);
  EXPECT_FLOAT_EQ(rest->Position().X(), label->Width()) << "the sibling follows the new width";
  // The two share the 300 units of the box: a label 110 wide would leave the sibling 190.
  EXPECT_FLOAT_EQ(rest->Width(), 300 - label->Width());
}

TEST(TextShape, Stretch_ScalesTheTextOntoTheWholeRect_AndTurnsAutoSizeOff) {
  constexpr int32_t W = 300, H = 120;
  TStage stage(W, H);
  TvxText* t = AddText(stage, W, H, u"Wide", 12);
  // Switched on first, so that the check below shows SetStretch turning it off.
  t->SetAutoSize(true);
  t->SetStretch(true);
  EXPECT_FALSE(t->AutoSize());
  stage.Paint(t);
  const TInkBox ink =
      InkOf(shapetest::SaveAndReadPng(stage.Bitmap, testsupport::OutputDir("shapes") / "text-stretch.png"));
  ASSERT_FALSE(ink.Empty());
  // For this stage the limits are 270 columns of width, 60 rows of height, and a top edge within
  // the first 24 rows.
  EXPECT_GE(ink.Right - ink.Left + 1, 0.9f * W);
  // The measured box is a whole line: capitals without descenders fill a little more than half its height.
  EXPECT_GE(ink.Bottom - ink.Top + 1, 0.5f * H);
  EXPECT_LE(ink.Top, 0.2f * H);

  // Without text the scale stays the identity: nothing is drawn and nothing breaks.
  t->SetText(u"");
  // The ink of "Wide" is still on the bitmap and would make the empty text look drawn.
  stage.Clear();
  stage.Paint(t);
  EXPECT_TRUE(
      InkOf(shapetest::SaveAndReadPng(stage.Bitmap, testsupport::OutputDir("shapes") / "text-empty.png")).Empty());
}

TEST(TextShape, NewText_IsBlackWithoutOutline_AndStreamsOnlyWhatDiffers) {
  // The text names the class, so it has to be registered before CreateObjectFromTextStream can
  // build one from it.
  RegisterClass(TvxText::StaticClassInfo());
  TStage stage(10, 10);
  auto* t = stage.Add<TvxText>(0, 0, 10, 10);
  EXPECT_EQ(t->Fill().ColorValue(), 0xFF000000u);
  EXPECT_EQ(t->Stroke().Style(), vgBrushNone);
  std::string text = StreamText(t);
  // "TextAlign" is part of both HorzTextAlign and VertTextAlign, so one search covers the two.
  for (const char* name : {"Fill", "Stroke", "WordWrap", "AutoSize", "Stretch", "TextAlign"})
    EXPECT_EQ(text.find(name), std::string::npos) << name << " in " << text;

  t->SetWordWrap(false);
  t->SetAutoSize(true);
  t->SetHorzTextAlign(vgTextAlignFar);
  // The last letter lies outside ASCII, so the round trip also tests how characters are encoded
  // and decoded.
  t->SetText(u"Caf\u00e9");
  text = StreamText(t);
  EXPECT_NE(text.find("WordWrap = False"), std::string::npos) << text;
  EXPECT_NE(text.find("AutoSize = True"), std::string::npos) << text;
  EXPECT_NE(text.find("HorzTextAlign = vgTextAlignFar"), std::string::npos) << text;

  TMemoryStream in(std::vector<uint8_t>(text.begin(), text.end()));
  TvxObject* read = CreateObjectFromTextStream(nullptr, in);
  ASSERT_NE(read, nullptr);
  auto* back = dynamic_cast<TvxText*>(read);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Text(), u"Caf\u00e9");
  EXPECT_FALSE(back->WordWrap());
  EXPECT_EQ(back->HorzTextAlign(), vgTextAlignFar);
  // Created without an owner, so the test frees it; back is the same object under another type and
  // must not be freed as well.
  read->Free();
}

TEST(TextShape, Data_IsTheText_AndANumberIsStoredAsItsText) {
  TStage stage(10, 10);
  auto* t = stage.Add<TvxText>(0, 0, 10, 10);
  t->SetData(TVariant(u"caption"));
  EXPECT_EQ(t->GetData().AsWideString(), u"caption");
  t->SetData(TVariant(42));
  EXPECT_EQ(t->Text(), u"42");
  // A number becomes its shortest plain text, without the padding and four decimals of the stream
  // format.
  t->SetData(TVariant(2.5));
  EXPECT_EQ(t->Text(), u"2.5");
}

TEST(TextShape, Setters_RepaintOnAChange_AndAnEqualFontStillCounts) {
  TStage stage(10, 10);
  auto* t = stage.Add<TvxText>(0, 0, 20, 20);
  stage.Scene->UpdateRects.clear();
  // These three repeat what a new text already has: no text, wrapping on, centred horizontally.
  t->SetText(u"");
  t->SetWordWrap(true);
  t->SetHorzTextAlign(vgTextAlignCenter);
  EXPECT_TRUE(stage.Scene->UpdateRects.empty());
  // Equal to the font in place, yet expected to cause a repaint, unlike the equal values above.
  TvxFont same;
  same.Assign(&t->Font());
  t->SetFont(same);
  EXPECT_FALSE(stage.Scene->UpdateRects.empty()) << "a font assignment always reports a change";
}

}  // namespace
