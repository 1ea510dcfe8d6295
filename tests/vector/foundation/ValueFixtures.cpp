/*
 * Supplies the class information of the value-class test objects, publishes the properties of the
 * shape fixture, and pulls a binary property out of a component stream for tests to inspect.
 */
#include "ValueFixtures.h"

#include "classlib/StreamTree.h"

const TClassInfo& TTestVisualObject::StaticClassInfo() { return ClassInfoOf<TTestVisualObject>("TTestVisualObject"); }
const TClassInfo& TTestBrushObject::StaticClassInfo() { return ClassInfoOf<TTestBrushObject>("TTestBrushObject"); }
const TClassInfo& TTestBitmapObject::StaticClassInfo() { return ClassInfoOf<TTestBitmapObject>("TTestBitmapObject"); }
const TClassInfo& TTestValueShape::StaticClassInfo() { return ClassInfoOf<TTestValueShape>("TTestValueShape"); }

// Each property pairs a getter that returns the owned object by reference with a setter that
// assigns into it, so the object itself is never swapped.
void TTestValueShape::DescribeClass(TClassBuilder<TTestValueShape>& c) {
  c.Property("Margins", &TTestValueShape::Margins, &TTestValueShape::SetMargins);
  c.Property("Padding", &TTestValueShape::Padding, &TTestValueShape::SetPadding);
  c.Property("Position", &TTestValueShape::Position, &TTestValueShape::SetPosition);
  c.Property("Fill", &TTestValueShape::Fill, &TTestValueShape::SetFill);
  c.Property("Stroke", &TTestValueShape::Stroke, &TTestValueShape::SetStroke);
  c.Property("Font", &TTestValueShape::Font, &TTestValueShape::SetFont);
  c.Property("Bitmap", &TTestValueShape::Bitmap, &TTestValueShape::SetBitmap);
}

std::vector<uint8_t> BinaryValueOf(const std::vector<uint8_t>& Stream, const std::string& Name) {
  const plat::classlib::StreamNode root = plat::classlib::BinaryToTree(Stream);
  // The whole name, dots included, is looked up on the root node, and child objects are not
  // searched.
  const plat::classlib::StreamProperty* p = root.FindProperty(Name);
  // A missing property and one of another type both give an empty result.
  if (!p || p->Value.Type != plat::classlib::ValueType::Binary) return {};
  return p->Value.BinaryData();
}
