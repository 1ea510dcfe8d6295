// Whole-file reads and writes: a read refuses pipes, devices and folders without waiting and stops at its bound; a
// write replaces a file only with all of the new bytes, keeps its permissions, owner, group and links, refuses what
// the saver is not meant to replace, and leaves nothing behind when the disk is full or the save is killed.
#include "file/File.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <set>
#include <vector>

#include "support/FileSizeLimit.h"
#include "support/PipeWriter.h"
#include "support/TempDir.h"

namespace plat::file {
void PrintTo(ReplaceResult Result, std::ostream* Out) {
  static const char* const Names[] = {"Replaced", "NotCreated", "NotWritten"};
  *Out << Names[int(Result)];
}
}  // namespace plat::file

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

// How a child process ended, and the text it wrote back.
struct TChildEnd {
  bool Exited = false;
  int Code = -1;
  int Signal = 0;
  std::string Said;
};

// Runs Body in a child process, which may change what it is (its user, its limits, its system calls) without
// touching the test's own.
TChildEnd InChild(const std::function<int(std::string& Said)>& Body) {
  int Pipe[2];
  if (::pipe(Pipe) != 0) return {};
  const pid_t Pid = ::fork();
  if (Pid == 0) {
    ::close(Pipe[0]);
    std::string Said;
    const int Code = Body(Said);
    [[maybe_unused]] const ssize_t N = ::write(Pipe[1], Said.data(), Said.size());
    ::_exit(Code);
  }
  ::close(Pipe[1]);
  TChildEnd End;
  char Buffer[256];
  for (ssize_t N; (N = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0;) End.Said.append(Buffer, std::size_t(N));
  ::close(Pipe[0]);
  int Status = 0;
  if (Pid < 0 || ::waitpid(Pid, &Status, 0) != Pid) return End;
  End.Exited = WIFEXITED(Status);
  End.Code = End.Exited ? WEXITSTATUS(Status) : -1;
  End.Signal = WIFSIGNALED(Status) ? WTERMSIG(Status) : 0;
  return End;
}

// The saver a child becomes: a user with its groups, the first its own.
bool BecomeUser(uid_t Uid, const std::vector<gid_t>& Groups) {
  return ::setgroups(Groups.size(), Groups.data()) == 0 && ::setresgid(Groups[0], Groups[0], Groups[0]) == 0 &&
         ::setresuid(Uid, Uid, Uid) == 0;
}

// Users and groups this machine need not know: the kernel keeps numbers only.
constexpr uid_t Alice = 4321, Bob = 4323, Carol = 4324;
constexpr gid_t Team = 4322;

// Giving files to other users takes root, and one whose user namespace knows them.
bool MayGiveFilesAway() {
  static const bool May = [] {
    if (::geteuid() != 0) return false;
    testsupport::TempDir dir;
    Write(dir / "probe", "");
    return ::chown((dir / "probe").c_str(), Alice, Team) == 0;
  }();
  return May;
}

// Makes this process see a file system that makes no file without a name: opening one fails as it does there.
bool WithoutUnnamedFiles() {
#if defined(__x86_64__)
  constexpr __u32 Arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr __u32 Arch = AUDIT_ARCH_AARCH64;
#else
  return false;
#endif
  constexpr __u32 Unnamed = O_TMPFILE & ~O_DIRECTORY;
  sock_filter Filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, Arch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 4),
      // The flags' low word, on these little-endian machines.
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args) + 2 * sizeof(__u64)),
      BPF_STMT(BPF_ALU | BPF_AND | BPF_K, Unnamed),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, Unnamed, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog Program{static_cast<unsigned short>(std::size(Filter)), Filter};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &Program) != 0)
    return false;
  const int Probe = ::open(".", O_TMPFILE | O_WRONLY, 0600);
  if (Probe >= 0) ::close(Probe);
  return Probe < 0 && errno == EOPNOTSUPP;
}

// A save of Text over Path that the system kills once the new file holds 4 KB, as a power cut or a kill would
// stop it midway.
TChildEnd KilledSave(const fs::path& Path, const std::string& Text, bool Unnamed = true) {
  return InChild([&](std::string&) {
    if (!Unnamed && !WithoutUnnamedFiles()) return 2;
    // No core file: only the save's own leftovers may be in the folder.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit Limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &Limit);
    Replace(Path, Text);
    return 1;
  });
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

// A save as another user, or as root, of a file another owns: owner, group and permissions come back as they were
// where the saver may keep them; a saver who may not give the file away keeps the group that shares it; one who
// could keep neither, or may not write the file, is refused and the file stays as it was.
TEST(ReplaceFile, KeepsOwnerAndGroup_OrAtLeastTheGroup_AndRefusesWhatTheSaverMayNotReplace) {
  if (!MayGiveFilesAway()) GTEST_SKIP() << "giving files to other users takes root, in a namespace that knows them";
  testsupport::TempDir dir;
  struct {
    const char* What;
    uid_t Saver;
    std::vector<gid_t> Groups;
    mode_t Mode;
    ReplaceResult Result;
    uid_t Owner;
    const char* Reason;
  } const cases[] = {
      {"root", 0, {0}, 0660, ReplaceResult::Replaced, Alice, ""},
      {"the owner, whose own group is another", Alice, {Alice, Team}, 0660, ReplaceResult::Replaced, Alice, ""},
      {"another of the group", Bob, {Bob, Team}, 0660, ReplaceResult::Replaced, Bob, ""},
      {"a stranger whom all may let write", Carol, {Carol}, 0666, ReplaceResult::NotCreated, Alice,
       "its group could not be kept"},
      {"a stranger the file does not let write", Carol, {Carol}, 0664, ReplaceResult::NotCreated, Alice, "read-only"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // A folder of its own that every saver may write.
    const fs::path folder = dir / ("case" + std::to_string(n++));
    fs::create_directories(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const fs::path doc = folder / "doc.lmtp";
    Write(doc, "old");
    ASSERT_EQ(::chown(doc.c_str(), Alice, Team), 0);
    ASSERT_EQ(::chmod(doc.c_str(), c.Mode), 0);
    const TChildEnd end = InChild([&](std::string& Said) {
      if (c.Saver != 0 && !BecomeUser(c.Saver, c.Groups)) return 100;
      if (::access(folder.c_str(), W_OK | X_OK) != 0) return 101;
      return int(Replace(doc, "new", &Said));
    });
    if (end.Code == 101) GTEST_SKIP() << "the test folder is out of other users' reach";
    ASSERT_TRUE(end.Exited && end.Code < 100) << end.Code;
    EXPECT_EQ(ReplaceResult(end.Code), c.Result);
    EXPECT_EQ(end.Said, c.Reason);
    EXPECT_EQ(Contents(doc), c.Result == ReplaceResult::Replaced ? "new" : "old");
    struct stat info;
    ASSERT_EQ(::stat(doc.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, c.Owner);
    EXPECT_EQ(info.st_gid, Team);
    EXPECT_EQ(info.st_mode & 07777, c.Mode);
    EXPECT_EQ(Names(folder), std::set<std::string>{"doc.lmtp"});
  }
}

// A file nobody may write is left alone, also by a saver whom the system would let write it.
TEST(ReplaceFile, RefusesAReadOnlyFile_SayingSo) {
  testsupport::TempDir dir;
  const fs::path doc = dir / "doc.lmtp";
  Write(doc, "old");
  fs::permissions(doc, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  std::string reason;
  EXPECT_EQ(Replace(doc, "new", &reason), ReplaceResult::NotCreated);
  EXPECT_EQ(reason, "read-only");
  EXPECT_EQ(Contents(doc), "old");
  EXPECT_EQ(Permissions(doc), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// In a folder everyone may write with the sticky bit set (a shared temporary folder), a link belonging to neither
// the saver nor the folder's owner may have been placed to make the saver write over a file of its own elsewhere:
// it is refused, as the kernel's protection would refuse it, whether or not this machine has that switched on, and
// also where it stands for a folder on the way. Every other link is followed.
TEST(ReplaceFile, RefusesAnotherUsersLinkInASharedFolder_FollowingAllOthers) {
  if (!MayGiveFilesAway()) GTEST_SKIP() << "links of other users take root, in a namespace that knows them";
  testsupport::TempDir dir;
  fs::create_directories(dir / "own");
  struct {
    const char* What;
    uid_t FolderOwner;
    mode_t FolderMode;
    uid_t LinkOwner;
    bool ToFolder;
    bool Followed;
  } const cases[] = {
      {"another user's link in a shared folder", 0, 01777, Alice, false, false},
      {"another user's link to a folder in a shared folder", 0, 01777, Alice, true, false},
      {"the saver's own link in a shared folder", 0, 01777, 0, false, true},
      {"the shared folder's owner's link", Alice, 01777, Alice, false, true},
      {"a link in a folder all may write, not sticky", 0, 0777, Alice, false, true},
      {"a link to a folder in a folder all may write, not sticky", 0, 0777, Alice, true, true},
      {"a link in a sticky folder only its owner writes", 0, 01755, Alice, false, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string name = "case" + std::to_string(n++) + ".lmtp";
    const fs::path mine = dir / "own" / name, shared = dir / ("shared" + name);
    Write(mine, "mine");
    fs::create_directories(shared);
    const fs::path link = shared / (c.ToFolder ? "own" : name), linked = c.ToFolder ? dir / "own" : mine;
    fs::create_symlink(linked, link);
    ASSERT_EQ(::lchown(link.c_str(), c.LinkOwner, c.LinkOwner), 0);
    ASSERT_EQ(::chown(shared.c_str(), c.FolderOwner, c.FolderOwner), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.FolderMode), 0);
    std::string reason;
    EXPECT_EQ(Replace(shared / (c.ToFolder ? "own" : "") / name, "planted", &reason),
              c.Followed ? ReplaceResult::Replaced : ReplaceResult::NotCreated);
    EXPECT_EQ(Contents(mine), c.Followed ? "planted" : "mine");
    EXPECT_EQ(fs::read_symlink(link), linked);
    if (!c.Followed) {
      EXPECT_EQ(reason, "a link another user placed in a shared folder is not followed");
    }
  }
}

// A link to a file not yet there keeps pointing where it did: the save makes the file it names, relative or
// absolute, through a chain of links too; a link into a missing folder makes nothing.
TEST(ReplaceFile, ALinkToNothing_MakesTheFileItNames_AndStaysALink) {
  testsupport::TempDir dir;
  fs::create_directories(dir / "real");
  fs::create_symlink("real/relative.lmtp", dir / "relative.lmtp");
  fs::create_symlink(dir / "real" / "absolute.lmtp", dir / "absolute.lmtp");
  fs::create_symlink("relative.lmtp", dir / "chain.lmtp");
  for (const char* name : {"relative.lmtp", "absolute.lmtp", "chain.lmtp"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Replace(dir / name, name), ReplaceResult::Replaced);
    EXPECT_TRUE(fs::is_symlink(dir / name));
    EXPECT_EQ(Contents(dir / name), name);
  }
  EXPECT_EQ(Contents(dir / "real" / "relative.lmtp"), "chain.lmtp");
  EXPECT_EQ(Names(dir / "real"), (std::set<std::string>{"absolute.lmtp", "relative.lmtp"}));

  fs::create_symlink("real/missing/doc.lmtp", dir / "astray.lmtp");
  std::string reason;
  EXPECT_EQ(Replace(dir / "astray.lmtp", "data", &reason), ReplaceResult::NotCreated);
  EXPECT_FALSE(reason.empty());
  EXPECT_TRUE(fs::is_symlink(dir / "astray.lmtp"));
  EXPECT_EQ(Names(dir / "real"), (std::set<std::string>{"absolute.lmtp", "relative.lmtp"}));
}

// A path as long as the system takes (4,094 bytes here, a short name at the end of deep folders) is saved and
// saved over: nothing of the save needs a longer one.
TEST(ReplaceFile, APathAsLongAsTheSystemTakes_IsSavedAndReplaced) {
  testsupport::TempDir dir;
  constexpr std::size_t Length = 4094;
  std::string folder = dir.Path().string();
  while (Length - folder.size() - 1 > 255) folder += "/" + std::string(200, 'd');
  // The last folder's name leaves a name of 60 bytes for the file.
  if (const std::size_t left = Length - folder.size() - 1; left > 62) folder += "/" + std::string(left - 61, 'e');
  const std::string path = folder + "/" + std::string(Length - folder.size() - 1, 'f');
  ASSERT_EQ(path.size(), Length);
  fs::create_directories(folder);
  for (const char* text : {"first", "second"}) {
    std::string reason;
    EXPECT_EQ(Replace(path, text, &reason), ReplaceResult::Replaced) << reason;
    std::string read;
    ASSERT_TRUE(plat::file::ReadPlainFile(path, 100, read, &reason)) << reason;
    EXPECT_EQ(read, text);
  }
  EXPECT_EQ(Names(folder).size(), 1u);
}

// A save killed midway leaves the old file as it was and nothing beside it: the new file has no name until it is
// whole. So also for a file that was not there before.
TEST(ReplaceFile, ASaveKilledMidway_LeavesTheOldFileAndNothingBeside) {
  testsupport::TempDir dir;
  const fs::path doc = dir / "look.lmtp";
  Write(doc, "old");
  const std::string larger(20000, 'n');
  for (const fs::path& path : {doc, dir / "new.lmtp"}) {
    SCOPED_TRACE(path.filename());
    const TChildEnd end = KilledSave(path, larger);
    ASSERT_EQ(end.Signal, SIGXFSZ) << "the save was not stopped midway";
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"look.lmtp"});
  }
  EXPECT_EQ(Contents(doc), "old");
}

// Where the file system makes no file without a name, the new file is named beside the target until whole; the
// next save of that file clears what a killed save left, and nothing else: not another file's, not a running
// process's, not another user's.
TEST(ReplaceFile, WithoutUnnamedFiles_TheNextSaveClearsOnlyItsOwnStaleTemporaries) {
  testsupport::TempDir dir;
  const fs::path doc = dir / "look.lmtp";
  Write(doc, "old");
  const TChildEnd killed = KilledSave(doc, std::string(20000, 'n'), false);
  if (killed.Code == 2) GTEST_SKIP() << "this machine cannot hide files without a name from a process";
  ASSERT_EQ(killed.Signal, SIGXFSZ) << "the save was not stopped midway";
  std::set<std::string> left = Names(dir.Path());
  ASSERT_EQ(left.size(), 2u) << "the killed save's file is not there";
  // A process that is gone: a child, waited for.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string running = "look.lmtp.~" + std::to_string(::getpid()) + "-1-2",
                    other = "other.lmtp.~" + std::to_string(gone) + "-1-2",
                    stale = "look.lmtp.~" + std::to_string(gone) + "-1-2",
                    near = "look.lmtp.~" + std::to_string(gone) + "-1",
                    strangers = "look.lmtp.~" + std::to_string(gone) + "-3-4";
  for (const std::string& name : {running, other, stale, near, strangers}) Write(dir / name, "x");
  if (MayGiveFilesAway()) {
    ASSERT_EQ(::chown((dir / strangers).c_str(), Alice, Alice), 0);
  }

  const TChildEnd saved = InChild([&](std::string& Said) {
    if (!WithoutUnnamedFiles()) return 100;
    return int(Replace(doc, "new", &Said));
  });
  ASSERT_TRUE(saved.Exited);
  EXPECT_EQ(ReplaceResult(saved.Code), ReplaceResult::Replaced) << saved.Said;
  EXPECT_EQ(Contents(doc), "new");
  std::set<std::string> kept{"look.lmtp", running, other, near};
  if (MayGiveFilesAway()) kept.insert(strangers);
  EXPECT_EQ(Names(dir.Path()), kept);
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
