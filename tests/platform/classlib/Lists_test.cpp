#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ClassLibFixtures.h"
#include "file/File.h"
#include "support/Allocations.h"
#include "support/FileSizeLimit.h"
#include "support/PipeWriter.h"
#include "support/TempDir.h"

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

TEST(StringList, ValuesByName_IgnoreCase_FirstLineWins_AndSettingAddsReplacesOrDeletes) {
  TStringList l;
  l.SetText("Alpha=1\nno separator\nbeta=x=y\nALPHA=2\n=empty name\ngamma=\n");
  const struct {
    const char* Name;
    const char* Value;
    int Index;
  } cases[] = {
      {"alpha", "1", 0},  {"ALPHA", "1", 0},   {"beta", "x=y", 2},      {"gamma", "", 5},
      {"", "empty name", 4}, {"no separator", "", -1}, {"missing", "", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(l.Values(c.Name), c.Value);
    EXPECT_EQ(l.IndexOfName(c.Name), c.Index);
  }
  EXPECT_EQ(l.Names(2), "beta");
  EXPECT_EQ(l.Names(1), "");

  l.SetValues("Beta", "3");      // replaces the first line of the name, which keeps its place
  l.SetValues("delta", "4");     // added at the end
  l.SetValues("alpha", "");      // the first alpha line goes; the second now answers
  EXPECT_EQ(l.Text(), "no separator\nBeta=3\nALPHA=2\n=empty name\ngamma=\ndelta=4\n");
  EXPECT_EQ(l.Values("alpha"), "2");
}

TEST(StringList, FilesRoundTrip_ReadAnyLineBreak_AndFailuresRaise) {
  testsupport::TempDir dir;
  const std::string path = (dir / "list.txt").string();
  {
    std::ofstream out(path, std::ios::binary);
    out << "a=1\r\nb=2\rc=3\nd=4";
  }
  TStringList l;
  l.LoadFromFile(path);
  EXPECT_EQ(l.Items(), (std::vector<std::string>{"a=1", "b=2", "c=3", "d=4"}));
  l.SaveToFile(path);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a=1\nb=2\nc=3\nd=4\n");

  // A failed load leaves the list as it was.
  EXPECT_THROW(l.LoadFromFile((dir / "missing.txt").string()), EStreamError);
  EXPECT_EQ(l.Count(), 4);
  EXPECT_THROW(l.SaveToFile((dir / "no-folder" / "list.txt").string()), EStreamError);
  EXPECT_THROW(l.SaveToFile(dir.Path().string()), EStreamError);
  // A device is never written over: a save is a file renamed in its place, which would take the device away.
  EXPECT_THROW(l.SaveToFile("/dev/full"), EStreamError);
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

// A save that runs out of room says so and leaves the file it would have replaced as it was, with nothing beside.
TEST(StringList, SaveOnAFullDisk_RaisesAndKeepsTheOldFileByteForByte) {
  testsupport::TempDir dir;
  const std::string path = (dir / "list.txt").string();
  {
    std::ofstream out(path, std::ios::binary);
    out << "kept=1\r\n";
  }
  TStringList l;
  for (int i = 0; i < 1000; ++i) l.Add("line" + std::to_string(i) + "=" + std::string(20, 'v'));
  try {
    testsupport::FileSizeLimit full(4096);
    l.SaveToFile(path);
    ADD_FAILURE() << "saved";
  } catch (const EWriteError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept=1\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

// A document saved over a second name another user gave a file of hers, in a shared folder, is refused with a
// message naming the document and saying why, and her file stays hers: so also for root.
TEST(StringList, SaveOverAnotherUsersFileInASharedFolder_RaisesNamingFileAndReason) {
  testsupport::TempDir dir;
  const std::filesystem::path own = dir / "own", shared = dir / "shared";
  std::filesystem::create_directories(own);
  std::filesystem::create_directories(shared);
  const std::filesystem::path hers = own / "hers", doc = shared / "report.lmtp";
  {
    std::ofstream out(hers, std::ios::binary);
    out << "hers";
  }
  // A user this machine need not know.
  if (::chown(hers.c_str(), 4321, 4321) != 0) GTEST_SKIP() << "giving a file to another user takes root";
  ASSERT_EQ(::chmod(hers.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  std::filesystem::create_hard_link(hers, doc);
  TStringList l;
  l.Add("background=True");
  try {
    l.SaveToFile(doc.string());
    ADD_FAILURE() << "saved";
  } catch (const EStreamError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Unable to create file \"" + doc.string() + "\": another user's file in a shared folder is not written");
  }
  std::ifstream in(hers, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "hers");
}

// What is no plain file is refused at once (a pipe with no writer would hold the load for ever), as is a file past
// the bound the caller gives; the message names the file and says why.
TEST(StringList, LoadRefusesPipesDevicesAndFilesPastTheBound) {
  testsupport::TempDir dir;
  const std::string pipe = (dir / "pipe").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string big = (dir / "big.txt").string();
  std::ofstream(big, std::ios::binary) << std::string(5000, 'a');
  struct {
    std::string Path;
    size_t Bound;
    const char* Why;
  } const cases[] = {{pipe, SIZE_MAX, "not a plain file"}, {big, 4096, "larger than 4 KB"}};
  for (const auto& c : cases) {
    TStringList l;
    l.Add("before");
    try {
      const testsupport::LatePipeWriter writer(pipe, std::chrono::seconds(3));
      l.LoadFromFile(c.Path, c.Bound);
      ADD_FAILURE() << c.Path << " loaded";
    } catch (const EStreamError& e) {
      EXPECT_EQ(std::string(e.what()), "Unable to open file \"" + c.Path + "\": " + c.Why);
    }
    EXPECT_EQ(l.Items(), std::vector<std::string>{"before"});
  }
  TStringList l;
  l.LoadFromFile(big, 5000);
  EXPECT_EQ(l.Count(), 1);
}

// Lines are read through a buffer of 64 KB: a break split across two fills, a line filling one exactly, lines many
// times longer, and the file's end with or without a break all read as they would from the whole text.
TEST(StringList, LoadFromFile_SplitsLinesAlikeWhereverTheBufferEnds) {
  const size_t Fill = 1 << 16;
  const std::string a(Fill - 1, 'a'), b(Fill, 'b'), c(3 * Fill + 7, 'c');
  const struct {
    const char* What;
    std::string Text;
    std::vector<std::string> Lines;
  } cases[] = {
      {"every kind of break", "a=1\r\nb=2\rc=3\nd=4", {"a=1", "b=2", "c=3", "d=4"}},
      {"nothing", "", {}},
      {"blank lines", "\n\r\r\n\n", {"", "", "", ""}},
      {"CR LF across two fills", a + "\r\nx", {a, "x"}},
      {"CR then CR LF across two fills", a + "\r\r\n", {a, ""}},
      {"a line filling one exactly", b + "\nx\n", {b, "x"}},
      {"a line begun in one fill and ended in the next", "x\n" + a + "\n", {"x", a}},
      {"long lines, one ending the file", c + "\r\n" + b + "\r" + c, {c, b, c}},
      {"a long line ending at a last CR", c + "\r", {c}},
  };
  testsupport::TempDir dir;
  const std::string path = (dir / "lines.txt").string();
  for (const auto& t : cases) {
    SCOPED_TRACE(t.What);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << t.Text;
    TStringList l;
    l.LoadFromFile(path);
    EXPECT_EQ(l.Items(), t.Lines);
    TStringList fromText;
    fromText.SetText(t.Text);
    EXPECT_EQ(fromText.Items(), t.Lines);
  }
}

// A big file is held once, in its lines: not first whole and then again split.
TEST(StringList, LoadFromFile_TakesMemoryNearTheFileSizeOnce) {
  testsupport::TempDir dir;
  const std::string path = (dir / "big.txt").string();
  size_t size = 0;
  {
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 3; ++i) out << "item" << i << "=" << std::string(8 << 20, char('A' + i)) << "\n";
    for (int i = 0; i < 1000; ++i) out << "key" << i << "=" << std::string(100, 'v') << "\r\n";
    size = size_t(out.tellp());
  }
  TStringList l;
  const std::int64_t taken = testsupport::BytesAllocatedDuring([&] { l.LoadFromFile(path); });
  ASSERT_EQ(l.Count(), 1003);
  EXPECT_EQ(l.Strings(2).size(), (8u << 20) + 6);
  if (taken < 0) GTEST_SKIP() << "only the sanitizer build watches allocations";
  EXPECT_LT(taken, std::int64_t(size + size / 8)) << "for a file of " << size << " bytes";
}

// The start of a file is looked at before the rest is read: a file refused there costs no more than its start,
// however large it claims to be.
TEST(StringList, LoadFromFile_LooksAtTheStartFirst_AndARefusalReadsNoMore) {
  testsupport::TempDir dir;
  const std::string small = (dir / "small.txt").string(), sparse = (dir / "sparse.txt").string();
  std::ofstream(small, std::ios::binary) << "a=1\nb=2";
  std::ofstream(sparse, std::ios::binary) << "not this kind\n";
  std::filesystem::resize_file(sparse, size_t(64) << 20);
  std::string head;
  const auto look = [&](std::string_view Head) { head = Head; };
  TStringList l;
  l.LoadFromFile(small, SIZE_MAX, look);
  EXPECT_EQ(head, "a=1\nb=2");
  EXPECT_EQ(l.Count(), 2);

  bool refused = false;
  const std::int64_t taken = testsupport::BytesAllocatedDuring([&] {
    try {
      l.LoadFromFile(sparse, SIZE_MAX, [&](std::string_view Head) {
        look(Head);
        throw EReadError("not this kind");
      });
    } catch (const EReadError&) {
      refused = true;
    }
  });
  EXPECT_TRUE(refused);
  EXPECT_EQ(head.size(), plat::file::HeadBytes);
  EXPECT_EQ(head.substr(0, 14), "not this kind\n");
  EXPECT_EQ(l.Items(), (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_LT(taken, std::int64_t(1) << 20);
}

TEST(StrToBool, NumbersAndTrueFalseInAnyCase_AnythingElseRaises) {
  const struct {
    const char* Text;
    bool Value;
  } good[] = {{"True", true}, {"FALSE", false}, {"tRuE", true}, {"0", false}, {"-1", true},
              {"2", true},    {"0.0", false},   {" 1 ", true},  {"1.5", true}, {"false", false}};
  for (const auto& c : good) EXPECT_EQ(StrToBool(c.Text), c.Value) << c.Text;
  for (const char* bad : {"", "yes", "T", "truee", "1x", "nan", "inf"}) EXPECT_THROW(StrToBool(bad), EConvertError) << bad;
  EXPECT_EQ(BoolToStr(true, true), "True");
  EXPECT_EQ(BoolToStr(false, true), "False");
  EXPECT_EQ(BoolToStr(true), "-1");
  EXPECT_EQ(BoolToStr(false), "0");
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

// File names are bytes: every name, UTF-8 or not, comes back from its UTF-16 form byte for byte, its bad bytes
// shown as replacements, and no escape ever stands for an ASCII byte.
TEST(Unicode, FileNames_RoundTripEveryByteThroughUtf16) {
  const struct {
    std::string Name;
    std::u16string Wide;
  } cases[] = {
      {"/tmp/Caf\xC3\xA9 \xF0\x9F\x98\x80.png", u"/tmp/Café \U0001F600.png"},
      {"/tmp/n\xFF.png", u"/tmp/n\xDCFF.png"},
      {"/tmp/latin1-\xE9t\xE9.jpg", u"/tmp/latin1-\xDCE9t\xDCE9.jpg"},
      // Sequences that look like UTF-8 but are not (cut short, overlong, an encoded surrogate) stay bytes.
      {"a\xC3", u"a\xDCC3"},
      {"\xC0\xAF", u"\xDCC0\xDCAF"},
      {"\xED\xB2\x80", u"\xDCED\xDCB2\xDC80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileNameToUtf16(c.Name), c.Wide);
    EXPECT_EQ(Utf16ToFileName(FileNameToUtf16(c.Name)), c.Name);
  }
  std::string all;
  for (int b = 1; b < 256; ++b) all += char(b);
  EXPECT_EQ(Utf16ToFileName(FileNameToUtf16(all)), all);
  // Shown, the escapes are replacements; a lone surrogate of any other kind is no byte.
  EXPECT_EQ(Utf16ToUtf8(FileNameToUtf16("n\xFF")), "n\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToFileName(u"\xDC2F\xD800x"), "\xEF\xBF\xBD\xEF\xBF\xBDx");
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
