// Component text as a project document carries it: reading it into objects must never crash, hang or leak,
// whatever the text holds. Values of every kind land in real value objects, pictures in the real codec.
#include <cstdint>
#include <memory>

#include "dx_vgcore.h"
#include "foundation/FilterQuartz.h"

namespace {

// A shape whose properties cover the kinds of value a component text can hold: nested objects, a
// picture, path data, a float, a string, a set and an enumeration.
class TFuzzShape : public TvxObject {
  DECLARE_CLASS(TFuzzShape, TvxObject)
  static void DescribeClass(TClassBuilder<TFuzzShape>& c) {
    c.Property("Margins", &TFuzzShape::Margins, &TFuzzShape::SetMargins);
    c.Property("Position", &TFuzzShape::Position, &TFuzzShape::SetPosition);
    c.Property("Fill", &TFuzzShape::Fill, &TFuzzShape::SetFill);
    c.Property("Font", &TFuzzShape::Font, &TFuzzShape::SetFont);
    c.Property("Bitmap", &TFuzzShape::Bitmap, &TFuzzShape::SetBitmap);
    c.Property("Data", &TFuzzShape::PathData, &TFuzzShape::SetPathData);
    // The defaults declared here and below equal the starting values of the fields. Change both
    // together, or a new shape no longer holds what its description calls the default.
    c.Property("Opacity", &TFuzzShape::Opacity, &TFuzzShape::SetOpacity).Default(1.0f);
    c.Property("Text", &TFuzzShape::Text, &TFuzzShape::SetText);
    c.Property("Corners", &TFuzzShape::Corners, &TFuzzShape::SetCorners).Default(AllCorners);
    c.Property("CornerType", &TFuzzShape::CornerType, &TFuzzShape::SetCornerType).Default(vgCornerRound);
  }

 public:
  explicit TFuzzShape(TComponent* AOwner) : TvxObject(AOwner) {}
  TvxBounds& Margins() const { return *FMargins; }
  // Like the other object setters, this copies the contents into the object the shape already
  // owns. The pointer is never replaced, so a reference from the getter stays valid as long as the
  // shape lives.
  void SetMargins(const TvxBounds& V) { FMargins->Assign(&V); }
  TvxPosition& Position() const { return *FPosition; }
  void SetPosition(const TvxPosition& V) { FPosition->Assign(&V); }
  TvxBrush& Fill() const { return *FFill; }
  void SetFill(const TvxBrush& V) { FFill->Assign(&V); }
  TvxFont& Font() const { return *FFont; }
  void SetFont(const TvxFont& V) { FFont->Assign(&V); }
  TvxBitmap& Bitmap() const { return *FBitmap; }
  void SetBitmap(const TvxBitmap& V) { FBitmap->Assign(&V); }
  TvxPathData& PathData() const { return *FData; }
  void SetPathData(const TvxPathData& V) { FData->Assign(&V); }
  float Opacity() const { return FOpacity; }
  void SetOpacity(float V) { FOpacity = V; }
  std::u16string Text() const { return FText; }
  void SetText(const std::u16string& V) { FText = V; }
  TvxCorners Corners() const { return FCorners; }
  void SetCorners(TvxCorners V) { FCorners = V; }
  TvxCornerType CornerType() const { return FCornerType; }
  void SetCornerType(TvxCornerType V) { FCornerType = V; }

 private:
  // These objects are made with the shape and never reset, which is why the getters dereference
  // them without a check.
  std::unique_ptr<TvxBounds> FMargins = std::make_unique<TvxBounds>();
  std::unique_ptr<TvxPosition> FPosition = std::make_unique<TvxPosition>();
  std::unique_ptr<TvxBrush> FFill = std::make_unique<TvxBrush>(vgBrushSolid, 0xFFFFFFFF);
  std::unique_ptr<TvxFont> FFont = std::make_unique<TvxFont>();
  std::unique_ptr<TvxBitmap> FBitmap = std::make_unique<TvxBitmap>(0, 0);
  std::unique_ptr<TvxPathData> FData = std::make_unique<TvxPathData>();
  float FOpacity = 1;
  std::u16string FText;
  TvxCorners FCorners = AllCorners;
  TvxCornerType FCornerType = vgCornerRound;
};

const TClassInfo& TFuzzShape::StaticClassInfo() { return ClassInfoOf<TFuzzShape>("TFuzzShape"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const bool ready = [] {
    // Runs once per process and before the first read, because the reader can only create classes
    // it has been told about.
    RegisterObjectClasses(
        "fuzz", {&TvxObject::StaticClassInfo(), &TFuzzShape::StaticClassInfo(), &TvxVisualObject::StaticClassInfo()});
    InstallQuartzFilter();
    return true;
  }();
  (void)ready;
  // The stream gets its own copy, as the fuzzer's buffer must not be changed.
  TMemoryStream text(std::vector<uint8_t>(Data, Data + Size));
  // Null means the text gave no object, which is an acceptable outcome. Only the leak check below
  // then applies.
  if (TvxObject* made = CreateObjectFromTextStream(nullptr, text)) {
    // Whatever was read must write again and read back.
    TMemoryStream bin;
    made->SaveToBinStream(bin);
    // Writing leaves the position at the end, so without the rewind the read would find nothing.
    bin.SetPosition(0);
    TvxObject* again = CreateObjectFromStream(nullptr, bin);
    // A trap is reported by the fuzzer as a crash, so a failed round trip is caught along with
    // real ones.
    if (!again) __builtin_trap();
    again->Free();
    made->Free();
  }
  // Both objects are freed by now, so anything still counted was left behind by the reading or
  // writing, including a read that gave up halfway. The count has to return to zero after each
  // input, or the next one would be blamed for it.
  if (ObjectListCount() != 0) __builtin_trap();
  return 0;
}
