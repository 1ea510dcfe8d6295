// The value classes inside real component streams, as layouts and styles carry them.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ValueFixtures.h"
#include "classlib/ComponentStream.h"
#include "model/Registry.h"
#include "support/TestFilter.h"

namespace {

using testsupport::TTestFilter;
using testsupport::TTestFilterScope;

// Registers the value shape's class and gives the tests two helpers that turn an object into
// stream text and back.
class ValueStreams : public ::testing::Test {
 protected:
  // The reader creates the root from the class name it finds in the stream, so the class has to be
  // known before a test reads one.
  void SetUp() override { RegisterClass(TTestValueShape::StaticClassInfo()); }

  static std::string Text(TvxObject& Obj) {
    TMemoryStream text;
    Obj.SaveToStream(text);
    return text.AsString();
  }

  // Copies the characters into a stream of their own and creates the object without an owner, so
  // the returned holder is what keeps it. Obj is null when the text cannot be read, which is why
  // callers check the cast result.
  static TFreeLater<TvxObject> ReadText(const std::string& Text) {
    TMemoryStream in(std::vector<uint8_t>(Text.begin(), Text.end()));
    return TFreeLater<TvxObject>(CreateObjectFromTextStream(nullptr, in));
  }
};

TEST_F(ValueStreams, DefaultValuesWriteNothingButTheBitmapsPixel) {
  TTestFilterScope codec;
  TFreeLater<TTestValueShape> shape(new TTestValueShape(nullptr));
  // A bitmap always has pixels: its one transparent pixel travels as a PNG.
  EXPECT_EQ(Text(*shape.Obj),
            "object TTestValueShape\n"
            "  Bitmap.PNG = {\n"
            "    89504E470D0A1A0A010000000100000000000000\n"
            "  }\n"
            "end\n");
}

TEST_F(ValueStreams, TextFormCarriesEveryValueClassAndReadsBackTheSame) {
  TTestFilterScope codec;
  TFreeLater<TTestValueShape> shape(new TTestValueShape(nullptr));
  shape->Margins().SetRect({1, 0, 0, 0});
  // The default shape writes no Padding line but this one does, so zeros are not its default
  // padding. Reading them back as zeros therefore shows the value was really carried.
  shape->Padding().SetRect({0, 0, 0, 0});
  shape->Position().SetPoint({4, 4});
  TvxBrush& fill = shape->Fill();
  fill.SetStyle(vgBrushGradient);
  fill.Gradient().Points().GetPoint(0)->SetColorValue(0xFFFF0000);
  // Index 1 lies between the two points a gradient starts with. The text then holds three items
  // with offsets 0 (left out), 0.5 and 1.
  auto* mid = static_cast<TvxGradientPoint*>(fill.Gradient().Points().Insert(1));
  mid->SetColor("#8000FF00");
  mid->SetOffset(0.5f);
  fill.Gradient().StopPosition().SetPoint({1, 0.5f});
  // A colour given by name is written as its number, here '#FF0000FF'.
  shape->Stroke().SetColor("Blue");
  shape->Font().SetFamily("DejaVu Sans");
  shape->Font().SetStyle(vgFontBold);

  const std::string text = Text(*shape.Obj);
  EXPECT_EQ(text,
            "object TTestValueShape\n"
            "  Margins.Rect = '(1,0,0,0)'\n"
            "  Padding.Rect = '(0,0,0,0)'\n"
            "  Position.Point = '(4,4)'\n"
            "  Fill.Style = vgBrushGradient\n"
            "  Fill.Gradient.Style = vgLinearGradient\n"
            "  Fill.Gradient.Points = <  \n"
            "    item\n"
            "      Color = '#FFFF0000'\n"
            "    end  \n"
            "    item\n"
            "      Color = '#8000FF00'\n"
            "      Offset =  5.0000000000000000E-0001\n"
            "    end  \n"
            "    item\n"
            "      Color = '#FFFFFFFF'\n"
            "      Offset =  1.0000000000000000E+0000\n"
            "    end>\n"
            "  Fill.Gradient.StopPosition.Point = '(1,0.500)'\n"
            "  Stroke.Color = '#FF0000FF'\n"
            "  Font.Family = 'DejaVu Sans'\n"
            "  Font.Style = vgFontBold\n"
            "  Bitmap.PNG = {\n"
            "    89504E470D0A1A0A010000000100000000000000\n"
            "  }\n"
            "end\n");

  auto back = ReadText(text);
  ASSERT_NE(back.Obj, nullptr);
  auto* read = dynamic_cast<TTestValueShape*>(back.Obj);
  ASSERT_NE(read, nullptr);
  // Writing the read object again compares all written values at once.
  EXPECT_EQ(Text(*read), text);
  // 0.25 is halfway between the points at 0 and 0.5, so the answer depends on both colours and
  // both offsets having been read.
  EXPECT_EQ(read->Fill().Gradient().GetColorAt(0.25f), fill.Gradient().GetColorAt(0.25f));
  EXPECT_EQ(read->Padding().GetRect(), MakeRect(0, 0, 0, 0));
}

TEST_F(ValueStreams, MalformedRectAndPointTextReadsAsZeros) {
  // The bad texts raise nothing, and the Padding line after them is still read. '(1,' gives (0,0):
  // its readable 1 is not kept.
  auto back = ReadText(
      "object TTestValueShape\n"
      "  Margins.Rect = 'not a rect'\n"
      "  Position.Point = '(1,'\n"
      "  Padding.Rect = '(3,3,3,3)'\n"
      "end\n");
  auto* read = dynamic_cast<TTestValueShape*>(back.Obj);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Margins().GetRect(), MakeRect(0, 0, 0, 0));
  EXPECT_EQ(read->Position().GetPoint(), MakePoint(0, 0));
  EXPECT_EQ(read->Padding().GetRect(), MakeRect(3, 3, 3, 3));
}

TEST_F(ValueStreams, BitmapTravelsAsACompletePictureInsideTheBinaryValue) {
  TTestFilterScope codec;
  struct Case {
    std::vector<uint32_t> Pixels;
    std::vector<uint8_t> Starts;
  };
  // The cases differ in the last pixel alone: its alpha is FE in the first and FF in the second.
  // One pixel that is not opaque is enough to change how the stored picture begins, though the
  // property keeps its name.
  const Case cases[] = {
      {{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFEFE0000}, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}},
      {{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}, {0xFF, 0xD8, 0xFF}},
  };
  for (const Case& c : cases) {
    TFreeLater<TTestValueShape> shape(new TTestValueShape(nullptr));
    shape->Bitmap().SetSize(2, 2);
    // SetSize comes first because a new bitmap holds a single pixel, and four are copied here.
    std::copy(c.Pixels.begin(), c.Pixels.end(), shape->Bitmap().Bits());
    TMemoryStream bin;
    shape->SaveToBinStream(bin);
    const std::vector<uint8_t> picture = BinaryValueOf(bin.Bytes(), "Bitmap.PNG");
    // std::equal takes its length from Starts, so a shorter picture would be read past its end.
    ASSERT_GE(picture.size(), c.Starts.size());
    EXPECT_TRUE(std::equal(c.Starts.begin(), c.Starts.end(), picture.begin()));

    bin.SetPosition(0);
    TFreeLater<TvxObject> back(CreateObjectFromStream(nullptr, bin));
    auto* read = dynamic_cast<TTestValueShape*>(back.Obj);
    ASSERT_NE(read, nullptr);
    // Stops here if the bitmap kept its default single pixel, before four pixels are read from it.
    ASSERT_EQ(read->Bitmap().Width(), 2);
    EXPECT_TRUE(std::equal(c.Pixels.begin(), c.Pixels.end(), read->Bitmap().Bits()));
  }
}

}  // namespace
