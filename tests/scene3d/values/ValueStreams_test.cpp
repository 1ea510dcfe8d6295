// The 3D value classes inside real component streams, as window layouts carry them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "values/MeshData.h"
#include "values/Position.h"

namespace {

// Owns one of each value class as published properties, as 3D objects and materials do.
class TTestSolid : public TComponent {
  // Declares the StaticClassInfo defined below; DescribeClass supplies the properties by which the
  // streaming and the dotted names find the value objects.
  DECLARE_CLASS(TTestSolid, TComponent)
  static void DescribeClass(TClassBuilder<TTestSolid>& c);

 public:
  explicit TTestSolid(TComponent* AOwner) : TComponent(AOwner) {}

  TdxPosition& Position() const { return *FPosition; }
  // Copies into the object already owned instead of replacing it, so references from the getter
  // and handlers set on it stay in force. The other setters work the same way.
  void SetPosition(const TdxPosition& V) { FPosition->Assign(&V); }
  TdxPosition& Scale() const { return *FScale; }
  void SetScale(const TdxPosition& V) { FScale->Assign(&V); }
  TdxBounds& Margins() const { return *FMargins; }
  void SetMargins(const TdxBounds& V) { FMargins->Assign(&V); }
  TdxBitmapRect& BitmapRect() const { return *FBitmapRect; }
  void SetBitmapRect(const TdxBitmapRect& V) { FBitmapRect->Assign(&V); }
  TdxMeshData& Data() const { return *FData; }
  void SetData(const TdxMeshData& V) { FData->Assign(&V); }

 private:
  // The value objects are made with the solid and not replaced later, so the getters can
  // dereference them without a check.
  std::unique_ptr<TdxPosition> FPosition = std::make_unique<TdxPosition>();
  // Starting from (1,1,1) makes that the default, so an untouched scale is left out of the stream.
  std::unique_ptr<TdxPosition> FScale = std::make_unique<TdxPosition>(TdxPoint{1, 1, 1});
  std::unique_ptr<TdxBounds> FMargins = std::make_unique<TdxBounds>();
  std::unique_ptr<TdxBitmapRect> FBitmapRect = std::make_unique<TdxBitmapRect>();
  std::unique_ptr<TdxMeshData> FData = std::make_unique<TdxMeshData>();
};

const TClassInfo& TTestSolid::StaticClassInfo() { return ClassInfoOf<TTestSolid>("TTestSolid"); }

// The texts expected below list the properties in the order of these calls, so reordering them
// would break the comparisons.
void TTestSolid::DescribeClass(TClassBuilder<TTestSolid>& c) {
  c.Property("Position", &TTestSolid::Position, &TTestSolid::SetPosition);
  c.Property("Scale", &TTestSolid::Scale, &TTestSolid::SetScale);
  c.Property("Margins", &TTestSolid::Margins, &TTestSolid::SetMargins);
  c.Property("BitmapRect", &TTestSolid::BitmapRect, &TTestSolid::SetBitmapRect);
  c.Property("Data", &TTestSolid::Data, &TTestSolid::SetData);
}

// Lets unique_ptr release the component through Free instead of a plain delete.
struct TFreeSolid {
  void operator()(TTestSolid* S) const { S->Free(); }
};
using TSolidPtr = std::unique_ptr<TTestSolid, TFreeSolid>;

class ValueStreams3D : public ::testing::Test {
 protected:
  void SetUp() override { RegisterClass(TTestSolid::StaticClassInfo()); }

  // The helpers form a round trip: Binary writes a solid, ToText and ToBinary convert between the
  // two stream forms, and Read loads the bytes into a new solid.
  static std::vector<uint8_t> Binary(TTestSolid& Solid) {
    TMemoryStream s;
    WriteComponentBinary(s, Solid);
    return s.Bytes();
  }
  static std::string ToText(const std::vector<uint8_t>& Binary) {
    // Declares two streams: in starts with the bytes to convert, and out starts empty and collects
    // the result.
    TMemoryStream in(Binary), out;
    ObjectBinaryToText(in, out);
    return out.AsString();
  }
  static std::vector<uint8_t> ToBinary(const std::string& Text) {
    TMemoryStream in(std::vector<uint8_t>(Text.begin(), Text.end())), out;
    ObjectTextToBinary(in, out);
    return out.Bytes();
  }
  static TSolidPtr Read(const std::vector<uint8_t>& Binary) {
    // The new solid has no owner, so the returned pointer alone frees it. Whatever the stream does
    // not mention keeps its value from construction.
    TSolidPtr solid(new TTestSolid(nullptr));
    TMemoryStream in(Binary);
    ReadComponentBinary(in, *solid);
    return solid;
  }
};

TEST_F(ValueStreams3D, DefaultValuesWriteNothing) {
  TSolidPtr solid(new TTestSolid(nullptr));
  // Scale is (1,1,1) here and still absent, since each value is compared with its own default and
  // not with zero.
  EXPECT_EQ(ToText(Binary(*solid)), "object TTestSolid\nend\n");
}

TEST_F(ValueStreams3D, EveryNamedPropertyTravelsBinaryToTextAndBackByteForByte) {
  TSolidPtr solid(new TTestSolid(nullptr));
  solid->Position().SetPoint({0, -10, 0});
  // 0.33333 is used instead of 1/3 because the text keeps only five decimals; a third would not
  // compare equal after the round trip.
  solid->Scale().SetPoint({1.5f, 1, 0.33333f});
  solid->Margins().SetLeft(15);
  solid->Margins().SetTop(15);
  solid->Margins().SetRight(15.5f);
  solid->Margins().SetBottom(15);
  solid->BitmapRect().SetRight(0.5f);
  solid->Data().SetPoints("0 0 0  1 0 0  0 1 0  ");
  solid->Data().SetTriangleIndices("0 1 2");

  const std::vector<uint8_t> binary = Binary(*solid);
  const std::string text = ToText(binary);
  // Margins puts all its sides into one text, whereas BitmapRect writes each side as a number of
  // its own, here only the one that is not zero. The mesh goes out as a binary block although it
  // was set from texts.
  EXPECT_EQ(text,
            "object TTestSolid\n"
            "  Position.Point = '(0,-10,0)'\n"
            "  Scale.Point = '(1.5,1,0.33333)'\n"
            "  Margins.NewRect = '(15,15,15.500,15,0,0)'\n"
            "  BitmapRect.right =  5.0000000000000000E-0001\n"
            "  Data.Mesh = {\n"
            "    0300000000000000000000000000000000000000000000000000000000000000\n"
            "    000000000000803F000000000000000000000000000000000000000000000000\n"
            "    00000000000000000000803F0000000000000000000000000000000000000000\n"
            "    0000000003000000000001000200\n"
            "  }\n"
            "end\n");
  EXPECT_EQ(ToBinary(text), binary);

  TSolidPtr back = Read(binary);
  EXPECT_EQ(back->Position().GetPoint(), (TdxPoint{0, -10, 0}));
  EXPECT_EQ(back->Scale().GetPoint(), (TdxPoint{1.5f, 1, 0.33333f}));
  EXPECT_EQ(back->Margins().Right(), 15.5f);
  EXPECT_EQ(back->BitmapRect().Right(), 0.5f);
  EXPECT_EQ(back->Data().Vertices(), solid->Data().Vertices());
  EXPECT_EQ(back->Data().Indices(), solid->Data().Indices());
  // Writing the loaded solid again must give the same bytes, which also covers the values not
  // compared one by one above.
  EXPECT_EQ(Binary(*back), binary);
}

TEST_F(ValueStreams3D, AnimationsReachSingleValuesByDottedNamesThroughTheirSetters) {
  TSolidPtr solid(new TTestSolid(nullptr));
  int xChanges = 0;
  solid->Position().OnXChange = [&xChanges](TPersistent*) { ++xChanges; };
  // The part before the dot finds the value object and the part after it the property there. The
  // axis setter runs, which is why OnXChange counts one change below.
  SetPropValue(*solid, "Position.X", TVariant(2.5));
  SetPropValue(*solid, "Margins.zfar", TVariant(-1.0));
  SetPropValue(*solid, "Data.Points", TVariant(std::string("1 2 3  ")));
  EXPECT_EQ(xChanges, 1);
  EXPECT_EQ(solid->Position().X(), 2.5f);
  EXPECT_EQ(solid->Margins().ZFar(), -1);
  EXPECT_EQ(GetPropValue(*solid, "Data.Points").AsString(), "1 2 3  ");
  // Points can be set and read by name but is not streamed, even with a point in it.
  EXPECT_EQ(ToText(Binary(*solid)).find("Points"), std::string::npos);
}

TEST_F(ValueStreams3D, LayoutTextsThatDoNotParseFallBackAsTheirReadersSay) {
  // The order of the two Margins lines matters: Rect sets all four sides first, then NewRect
  // overwrites those it can read.
  const std::string layout =
      "object TTestSolid\n"
      "  Position.Point = '(1,2)'\n"
      "  Scale.Point = '( 1 , 2.5 , -3 )'\n"
      "  Margins.Rect = '(5,6,7,8)'\n"
      "  Margins.NewRect = '(1,2,x,4,5,6)'\n"
      "end\n";
  TSolidPtr solid = Read(ToBinary(layout));
  // The text with two numbers gives zero, which is also the default, so Position is missing from
  // the text written below.
  EXPECT_EQ(solid->Position().GetPoint(), (TdxPoint{0, 0, 0}));
  EXPECT_EQ(solid->Scale().GetPoint(), (TdxPoint{1, 2.5f, -3}));
  // Rect gave 5, 6, 7 and 8. NewRect then replaced the first two with 1 and 2 and stopped at "x",
  // so 7 and 8 remain from Rect.
  EXPECT_EQ(solid->Margins().Left(), 1);
  EXPECT_EQ(solid->Margins().Top(), 2);
  EXPECT_EQ(solid->Margins().Right(), 7);
  EXPECT_EQ(solid->Margins().Bottom(), 8);
  EXPECT_EQ(solid->Margins().ZNear(), 0);
  // The old Rect is never written back; NewRect carries all six.
  EXPECT_EQ(ToText(Binary(*solid)),
            "object TTestSolid\n"
            "  Scale.Point = '(1,2.5,-3)'\n"
            "  Margins.NewRect = '(1,2,7,8,0,0)'\n"
            "end\n");
}

}  // namespace
