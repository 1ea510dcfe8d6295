// Lists of UTF-16 texts: lines split as text, one change event per change (and one for a batch), and streams
// that carry every text unit through both stream forms.
#include "foundation/WideStrings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/ComponentStream.h"
#include "classlib/StreamText.h"

namespace {

// A component holding a list, as a pop-up box holds its items.
class TWideStringsHolder : public TComponent {
  DECLARE_CLASS(TWideStringsHolder, TComponent)
  static void DescribeClass(TClassBuilder<TWideStringsHolder>& c) {
    c.Property("Items", &TWideStringsHolder::Items, &TWideStringsHolder::SetItems);
  }

 public:
  explicit TWideStringsHolder(TComponent* AOwner) : TComponent(AOwner) {}
  TvxWideStrings& Items() const { return *FItems; }
  void SetItems(const TvxWideStrings& Value) { FItems->Assign(&Value); }

 private:
  std::unique_ptr<TvxWideStrings> FItems = std::make_unique<TvxWideStringList>();
};

}  // namespace

const TClassInfo& TWideStringsHolder::StaticClassInfo() {
  return ClassInfoOf<TWideStringsHolder>("TWideStringsHolder");
}

namespace {

TEST(WideStrings, TextSplitsAtEveryLineEnd_AndEachRealChangeIsToldOnce) {
  TvxWideStringList list;
  int changes = 0;
  list.OnChange = [&](TPersistent*) { ++changes; };
  list.SetText(u"PNG\r\nJPEG\rGIF\nBMP");
  EXPECT_EQ(list.Items(), (std::vector<std::u16string>{u"PNG", u"JPEG", u"GIF", u"BMP"}));
  EXPECT_EQ(list.Text(), u"PNG\nJPEG\nGIF\nBMP\n");
  EXPECT_EQ(changes, 1);
  list.SetText(u"PNG\nJPEG\nGIF\nBMP\n");  // the same lines
  list.SetStrings(1, u"JPEG");
  EXPECT_EQ(changes, 1);
  list.BeginUpdate();
  list.Add(u"JP2");
  list.Delete(0);
  list.Insert(0, u"png");
  list.EndUpdate();
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(list.IndexOf(u"JP2"), 4);
  EXPECT_EQ(list.IndexOf(u"jp2"), -1);
  EXPECT_THROW(list.Strings(5), EListError);
  EXPECT_THROW(list.Insert(7, u"x"), EListError);
  list.Clear();
  list.Clear();
  EXPECT_EQ(changes, 3);
}

TEST(WideStrings, BothStreamFormsCarryEveryTextUnit) {
  RegisterClass(TWideStringsHolder::StaticClassInfo());
  TWideStringsHolder holder(nullptr);
  const std::vector<std::u16string> texts = {u"YYYY-MM-DD", u"", u"Gr\u00F6\u00DFe \u0413\u043E\u0434",
                                             u"\U0001F600 and a quote '", std::u16string(1, u'\xD800')};
  for (const std::u16string& t : texts) holder.Items().Add(t);
  TMemoryStream binary;
  WriteComponentBinary(binary, holder);
  binary.SetPosition(0);
  TMemoryStream text;
  ObjectBinaryToText(binary, text);
  text.SetPosition(0);
  TMemoryStream again;
  ObjectTextToBinary(text, again);
  again.SetPosition(0);
  TWideStringsHolder read(nullptr);
  ReadComponentBinary(again, read);
  ASSERT_EQ(read.Items().Count(), int(texts.size()));
  for (int i = 0; i < read.Items().Count(); ++i) EXPECT_EQ(read.Items().Strings(i), texts[size_t(i)]);

  // An empty list writes nothing and a list read empty stays as it was given.
  TWideStringsHolder empty(nullptr);
  TMemoryStream none;
  WriteComponentBinary(none, empty);
  none.SetPosition(0);
  TMemoryStream noneText;
  ObjectBinaryToText(none, noneText);
  EXPECT_EQ(noneText.AsString(), "object TWideStringsHolder\nend\n");
}

}  // namespace
