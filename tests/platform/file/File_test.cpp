// Whole-file reads and writes: a read refuses pipes, devices and folders without waiting and stops at its bound; a
// write replaces a file only with all of the new bytes, keeps its permissions and links, and leaves nothing behind
// when the disk is full.
#include "file/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "support/FileSizeLimit.h"
#include "support/PipeWriter.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using plat::file::ReplaceResult;

std::string Contents(const fs::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& Path, const std::string& Text) { std::ofstream(Path, std::ios::binary) << Text; }

std::set<std::string> Names(const fs::path& Folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(Folder)) names.insert(e.path().filename().string());
  return names;
}

fs::perms Permissions(const fs::path& Path) { return fs::status(Path).permissions() & fs::perms::mask; }

ReplaceResult Replace(const fs::path& Path, const std::string& Text, std::string* Reason = nullptr) {
  return plat::file::ReplaceFile(
      Path.string(), std::span(reinterpret_cast<const std::uint8_t*>(Text.data()), Text.size()), Reason);
}

TEST(ReplaceFile, OnAFullDisk_TheOldFileStaysByteForByte_AndNothingIsLeftBeside) {
  testsupport::TempDir dir;
  const fs::path doc = dir / "look.lmtp";
  const std::string old = "background=True\nold=1\n";
  Write(doc, old);
  fs::permissions(doc, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // Larger than the disk takes: the first bytes fit, the rest do not.
  const std::string larger(20000, 'n');
  std::string reason;
  {
    testsupport::FileSizeLimit full(4096);
    EXPECT_EQ(Replace(doc, larger, &reason), ReplaceResult::NotWritten);
  }
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(Contents(doc), old);
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"look.lmtp"});
  // With room again the same save goes through, and the document stays as private as it was.
  EXPECT_EQ(Replace(doc, larger), ReplaceResult::Replaced);
  EXPECT_EQ(Contents(doc), larger);
  EXPECT_EQ(Permissions(doc), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"look.lmtp"});
}

TEST(ReplaceFile, MakesNewFiles_AndReplacesThroughALinkKeepingTheLink) {
  testsupport::TempDir dir;
  EXPECT_EQ(Replace(dir / "new.txt", "fresh"), ReplaceResult::Replaced);
  EXPECT_EQ(Contents(dir / "new.txt"), "fresh");
  fs::create_directories(dir / "real");
  Write(dir / "real" / "doc.txt", "before");
  fs::create_symlink(dir / "real" / "doc.txt", dir / "link.txt");
  EXPECT_EQ(Replace(dir / "link.txt", "after"), ReplaceResult::Replaced);
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(Contents(dir / "real" / "doc.txt"), "after");
  EXPECT_EQ(Names(dir / "real"), std::set<std::string>{"doc.txt"});
}

TEST(ReplaceFile, NeverReplacesWhatIsNoPlainFile_NorWritesWhereNoFileCanBe) {
  testsupport::TempDir dir;
  fs::create_directories(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  struct {
    const char* What;
    fs::path Path;
  } const cases[] = {
      {"a folder", dir / "folder"},
      {"a pipe", dir / "pipe"},
      {"a folder that is missing", dir / "missing" / "doc.txt"},
      {"a name longer than the file system takes", dir / std::string(300, 'x')},
      {"no name", fs::path()},
  };
  for (const auto& c : cases) {
    std::string reason;
    EXPECT_EQ(Replace(c.Path, "data", &reason), ReplaceResult::NotCreated) << c.What;
    EXPECT_FALSE(reason.empty()) << c.What;
  }
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"folder", "pipe"}));
}

TEST(ReadPlainFile, RefusesPipesDevicesAndFolders_WithoutWaitingForAWriter) {
  testsupport::TempDir dir;
  const fs::path pipe = dir / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string text, reason;
  {
    // A read that waited would be let go with a line of text and succeed.
    const testsupport::LatePipeWriter writer(pipe.string(), std::chrono::seconds(3));
    EXPECT_FALSE(plat::file::ReadPlainFile(pipe.string(), 1 << 20, text, &reason));
  }
  EXPECT_EQ(reason, "not a plain file");

  fs::create_directories(dir / "folder");
  for (const std::string& path : {std::string("/dev/zero"), (dir / "folder").string()}) {
    EXPECT_FALSE(plat::file::ReadPlainFile(path, 1 << 20, text, &reason)) << path;
    EXPECT_EQ(reason, "not a plain file") << path;
  }
  EXPECT_FALSE(plat::file::ReadPlainFile((dir / "missing").string(), 1 << 20, text, &reason));
  EXPECT_FALSE(reason.empty());
}

TEST(ReadPlainFile, ReadsUpToItsBound_AndRefusesALargerFileWithoutReadingIt) {
  testsupport::TempDir dir;
  const std::size_t bound = 1 << 16;
  Write(dir / "fits", std::string(bound, 'a'));
  std::vector<std::uint8_t> bytes;
  std::string reason;
  ASSERT_TRUE(plat::file::ReadPlainFile((dir / "fits").string(), bound, bytes, &reason)) << reason;
  EXPECT_EQ(bytes.size(), bound);
  // One byte more, or a sparse file claiming terabytes: refused, and saying why.
  Write(dir / "over", std::string(bound + 1, 'a'));
  Write(dir / "huge", "");
  fs::resize_file(dir / "huge", std::uintmax_t(1) << 40);
  for (const char* name : {"over", "huge"}) {
    bytes.assign(3, 7);
    EXPECT_FALSE(plat::file::ReadPlainFile((dir / name).string(), bound, bytes, &reason)) << name;
    EXPECT_EQ(reason, "larger than 64 KB") << name;
    EXPECT_EQ(bytes.size(), 3u) << "a refused read leaves what it was given";
  }
}

}  // namespace
