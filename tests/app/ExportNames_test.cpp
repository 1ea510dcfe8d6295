// The export dialog's file naming: extensions replaced in the file name only, unsafe characters made "-", date
// patterns with English names, and names made unique against what a folder holds.
#include "ExportNames.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/TempDir.h"

namespace {

TEST(ExportNames, RemoveExtension_StripsOnlyTheFileNamesExtension) {
  struct {
    const char* Name;
    const char* Expected;
  } const cases[] = {
      {"photo.final", "photo"},
      {"/home/u/pics/photo.tar.gz", "/home/u/pics/photo.tar"},
      {"photo", "photo"},
      // A dot in a folder's name is no extension: the file and its folder stay.
      {"/home/u/my.pics/card", "/home/u/my.pics/card"},
      {"/home/u/my.pics/card.png", "/home/u/my.pics/card"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(RemoveExtension(c.Name), c.Expected) << c.Name;
}

TEST(ExportNames, SaveNames_TakeTheFormatsExtension) {
  struct {
    const char* Chosen;
    const char* Format;
    const char* Expected;
  } const single[] = {
      {"/tmp/photo.final", "JPEG", "/tmp/photo.jpeg"},
      {"/tmp/photo", "PNG", "/tmp/photo.png"},
      {"/tmp/my.pics/card", "JP2", "/tmp/my.pics/card.jp2"},
      {"/tmp/b.bmp", "BMP", "/tmp/b.bmp"},
      // An extension that names the chosen format stays as typed, in any case.
      {"/tmp/photo.jpg", "JPEG", "/tmp/photo.jpg"},
      {"/tmp/photo.JPG", "JPEG", "/tmp/photo.JPG"},
      {"/tmp/photo.Jpeg", "JPEG", "/tmp/photo.Jpeg"},
      {"/tmp/a.GIF", "GIF", "/tmp/a.GIF"},
      {"/tmp/scan.tif", "TIFF", "/tmp/scan.tif"},
      // One that names another format, or a near miss, is replaced.
      {"/tmp/photo.jpg", "PNG", "/tmp/photo.png"},
      {"/tmp/photo.png", "JPEG", "/tmp/photo.jpeg"},
      {"/tmp/photo.jpe", "JPEG", "/tmp/photo.jpeg"},
      {"/tmp/photo.j2k", "JP2", "/tmp/photo.jp2"},
      {"/tmp/photo.tif", "JPEG", "/tmp/photo.jpeg"},
      {"/tmp/photo.jpg.", "JPEG", "/tmp/photo.jpg.jpeg"},
  };
  for (const auto& c : single) EXPECT_EQ(SingleSaveFileName(c.Chosen, c.Format), c.Expected) << c.Chosen;
  // The batch writes ".jpg" for JPEG.
  EXPECT_EQ(BatchExtension("JPEG"), ".jpg");
  EXPECT_EQ(BatchExtension("PNG"), ".png");
  EXPECT_EQ(BatchExtension("BMP"), ".bmp");
  EXPECT_EQ(BatchExtension("GIF"), ".gif");
  EXPECT_EQ(BatchExtension("JP2"), ".jp2");
}

TEST(ExportNames, SanitizeFileName_MakesQuotesCommasAndSlashesDashes) {
  EXPECT_EQ(SanitizeFileName("21 April 10"), "21 April 10");
  EXPECT_EQ(SanitizeFileName("a\"b'c,d/e\\f"), "a-b-c-d-e-f");
}

TEST(ExportNames, FormatDateTime_ReadsTheDatePatternsTokens) {
  std::tm t{};
  t.tm_year = 2010 - 1900;
  t.tm_mon = 3;  // April
  t.tm_mday = 21;
  t.tm_wday = 3;  // a Wednesday
  t.tm_hour = 13;
  t.tm_min = 7;
  struct {
    const char* Pattern;
    const char* Expected;
  } const cases[] = {
      {"YYYY-MM-DD", "2010-04-21"},
      {"DD MMMM YY", "21 April 10"},
      // MM is the month, never minutes; letters not in the pattern language are copied.
      {"D/M/YYYY", "21/4/2010"},
      {"DDD, DD MMM YYYY", "Wed, 21 Apr 2010"},
      {"DDDD", "Wednesday"},
      {"yyyy.mm.dd", "2010.04.21"},
      {"x_", "x_"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.Pattern, t), c.Expected) << c.Pattern;
  std::tm january{};
  january.tm_year = 2009 - 1900;
  january.tm_mday = 5;
  EXPECT_EQ(FormatDateTime("D MMMM YYYY", january), "5 January 2009");
}

TEST(ExportNames, UniqueFileName_CountsUpPastWhatTheFolderHolds) {
  testsupport::TempDir dir;
  std::error_code error;
  const std::string a = (dir.Path() / "a.jpg").string();
  EXPECT_EQ(UniqueFileName(a, error), a);
  std::ofstream(a) << "x";
  EXPECT_EQ(UniqueFileName(a, error), (dir.Path() / "a-1.jpg").string());
  std::ofstream((dir.Path() / "a-1.jpg").string()) << "x";
  EXPECT_EQ(UniqueFileName(a, error), (dir.Path() / "a-2.jpg").string());
  // A dangling link takes its name too: writing there would write through it.
  std::filesystem::create_symlink(dir.Path() / "nowhere", dir.Path() / "b.png");
  EXPECT_EQ(UniqueFileName((dir.Path() / "b.png").string(), error), (dir.Path() / "b-1.png").string());
  EXPECT_FALSE(error);
  // A folder below a plain file holds no file: the name is free, and writing there fails on its own.
  EXPECT_EQ(UniqueFileName((dir.Path() / "a.jpg" / "c.png").string(), error), (dir.Path() / "a.jpg" / "c.png").string());
  EXPECT_FALSE(error);
}

// A name that cannot be looked up is no name taken for ever: the search ends at once with the error.
TEST(ExportNames, UniqueFileName_EndsWithTheErrorWhenANameCannotBeLookedUp) {
  testsupport::TempDir dir;
  namespace fs = std::filesystem;
  fs::create_symlink("loop", dir.Path() / "loop");
  fs::create_directories(dir.Path() / "closed");
  fs::permissions(dir.Path() / "closed", fs::perms::owner_read | fs::perms::owner_write);
  struct {
    const char* What;
    std::string Name;
  } cases[] = {
      {"a name longer than the file system takes", (dir.Path() / (std::string(300, 'x') + ".png")).string()},
      {"a folder that is a loop of links", (dir.Path() / "loop" / "a.png").string()},
      {"a folder that may not be searched", (dir.Path() / "closed" / "a.png").string()},
  };
  for (const auto& c : cases) {
    // The superuser searches any folder.
    if (std::string(c.What).find("searched") != std::string::npos && ::geteuid() == 0) continue;
    std::error_code error;
    EXPECT_EQ(UniqueFileName(c.Name, error), "") << c.What;
    EXPECT_TRUE(error) << c.What;
  }
  fs::permissions(dir.Path() / "closed", fs::perms::owner_all);
}

}  // namespace

// A long name in the batch's status line gives way in its middle, never inside a character: an emoji is one
// character of two UTF-16 units.
TEST(ExportNames, ElideMiddle_KeepsWholeCharacters) {
  const std::u16string smile = u"\U0001F600";
  struct {
    std::u16string Text;
    size_t Keep;
    std::u16string Expected;
  } cases[] = {
      {u"abcdefgh", 8, u"abcdefgh"},
      {u"abcdefgh", 4, u"ab\u2026gh"},
      {u"abcdefgh", 3, u"ab\u2026h"},
      {u"ab" + smile + smile + u"cd", 4, u"ab\u2026cd"},
      {u"a" + smile + u"bcd" + smile + u"e", 4, u"a" + smile + u"\u2026" + smile + u"e"},
      {smile + smile + smile, 2, smile + u"\u2026" + smile},
  };
  for (const auto& c : cases) {
    const std::u16string out = ElideMiddle(c.Text, c.Keep);
    EXPECT_EQ(out, c.Expected);
    for (size_t i = 0; i < out.size(); ++i) {
      const bool high = out[i] >= 0xD800 && out[i] <= 0xDBFF, low = out[i] >= 0xDC00 && out[i] <= 0xDFFF;
      if (high) EXPECT_TRUE(i + 1 < out.size() && out[i + 1] >= 0xDC00 && out[i + 1] <= 0xDFFF);
      if (low) EXPECT_TRUE(i > 0 && out[i - 1] >= 0xD800 && out[i - 1] <= 0xDBFF);
    }
  }
}
