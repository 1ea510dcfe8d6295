#include <gtest/gtest.h>

#include "ClassLibFixtures.h"

TEST(StringList, ChangeEventFires_OncePerChangeOrOncePerUpdate) {
  TStringList l;
  int changes = 0;
  l.OnChange = [&](TPersistent*) { ++changes; };
  l.Add("one");
  l.Add("two");
  l.SetStrings(0, "one");  // unchanged
  EXPECT_EQ(changes, 2);
  l.SetText("a\r\nb\rc\n");
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(l.Items(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(l.Text(), "a\nb\nc\n");
  EXPECT_EQ(l.IndexOf("B"), 1);
  EXPECT_THROW(l.Strings(3), EListError);
  EXPECT_THROW(l.Delete(-1), EListError);
}

namespace {
class TTestItem : public TCollectionItem {
  DECLARE_CLASS(TTestItem, TCollectionItem)

 public:
  int Value = 0;
  void Assign(const TPersistent* Source) override {
    if (auto* s = dynamic_cast<const TTestItem*>(Source)) {
      Value = s->Value;
      return;
    }
    TCollectionItem::Assign(Source);
  }
};
const TClassInfo& TTestItem::StaticClassInfo() { return ClassInfoOf<TTestItem>("TTestItem"); }

class TTestItems : public TCollection {
 public:
  TTestItems() : TCollection(TTestItem::StaticClassInfo()) {}
  int Updates = 0;

 protected:
  void Update(TCollectionItem*) override { ++Updates; }
};
}  // namespace

TEST(Collection, ItemsAreMadeOfTheItemClass_AndAssignCopiesThem) {
  TTestItems a, b;
  static_cast<TTestItem*>(a.Add())->Value = 1;
  static_cast<TTestItem*>(a.Add())->Value = 2;
  EXPECT_EQ(a.Items(1)->Index(), 1);
  b.Add();
  b.Assign(&a);
  ASSERT_EQ(b.Count(), 2);
  EXPECT_EQ(static_cast<TTestItem*>(b.Items(1))->Value, 2);
  EXPECT_EQ(b.Updates, 2);  // one Add, then one for the whole assignment
  EXPECT_THROW(b.Items(2), EListError);
}

TEST(Collection, AFailedAssign_EndsItsUpdate_SoLaterChangesAreStillReported) {
  TTestItems a;
  TCollection foreign(TCollectionItem::StaticClassInfo());
  foreign.Add();
  EXPECT_THROW(a.Assign(&foreign), EConvertError);
  const int before = a.Updates;
  a.Add();
  EXPECT_EQ(a.Updates, before + 1);
}

TEST(Unicode, Utf8AndUtf16_RoundTripIncludingSurrogates_AndBadBytesBecomeReplacements) {
  std::string s = "Caf\xC3\xA9 \xD0\x96 \xF0\x9F\x98\x80";
  std::u16string w = Utf8ToUtf16(s);
  EXPECT_EQ(w, u"Café Ж \U0001F600");
  EXPECT_EQ(Utf16ToUtf8(w), s);
  EXPECT_EQ(Utf8ToUtf16("a\xC3"), u"a\uFFFD");
  EXPECT_EQ(Utf8ToUtf16("\xE0\x80\x80"), u"\uFFFD\uFFFD\uFFFD");  // overlong
  EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
  EXPECT_FALSE(IsValidUtf8("\xFF"));
}

TEST(TickCount, IsMonotonicMilliseconds) {
  uint64_t a = TickCount();
  uint64_t b = TickCount();
  EXPECT_LE(a, b);
}

TEST(MemoryStream, EmptyReadsAndWritesNeedNoBuffer) {
  TMemoryStream m(std::vector<uint8_t>{1, 2, 3});
  EXPECT_EQ(m.Read(nullptr, 0), 0u);
  EXPECT_EQ(m.Write(nullptr, 0), 0u);
  EXPECT_EQ(m.Position(), 0);
  uint8_t b[4];
  EXPECT_EQ(m.Read(b, 4), 3u);
}
