// Whole-file reads and writes: a read refuses pipes, devices and folders without waiting and stops at its bound; a
// write replaces a file only with all of the new bytes, or writes it in place, keeps its permissions, owner, group,
// access list, attributes and links, refuses what the saver is not meant to replace or write, and leaves the file
// whole, or its old bytes whole beside it, when the disk is full or the save is killed.
#include "file/File.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <ostream>
#include <set>
#include <vector>

#include "support/FileSizeLimit.h"
#include "support/PipeWriter.h"
#include "support/TempDir.h"

// The file layer's reads of extended attributes, as the linker hands them to this test: where FakeList is set, the
// file system seems to keep an access list of that name on every file, as network file systems do.
namespace {
const char* FakeList = nullptr;
constexpr char FakeListValue[] = "list";

bool Faked(const char* Name) { return FakeList && std::strcmp(Name, FakeList) == 0; }

ssize_t FakeListRead(void* Value, std::size_t Size) {
  if (Size == 0) return sizeof FakeListValue;
  if (Size < sizeof FakeListValue) return errno = ERANGE, -1;
  std::memcpy(Value, FakeListValue, sizeof FakeListValue);
  return sizeof FakeListValue;
}
}  // namespace

// Where NoBirth is set, the file layer's file system seems to keep no birth time, as some do not.
namespace {
bool NoBirth = false;
}  // namespace

extern "C" int __real_statx(int Folder, const char* Path, int Flags, unsigned Mask, struct statx* Info);
extern "C" int __wrap_statx(int Folder, const char* Path, int Flags, unsigned Mask, struct statx* Info) {
  const int Result = __real_statx(Folder, Path, Flags, Mask, Info);
  if (Result == 0 && NoBirth) Info->stx_mask &= ~unsigned(STATX_BTIME);
  return Result;
}

extern "C" ssize_t __real_getxattr(const char* Path, const char* Name, void* Value, std::size_t Size);
extern "C" ssize_t __real_fgetxattr(int Fd, const char* Name, void* Value, std::size_t Size);
extern "C" ssize_t __wrap_getxattr(const char* Path, const char* Name, void* Value, std::size_t Size) {
  return Faked(Name) ? FakeListRead(Value, Size) : __real_getxattr(Path, Name, Value, Size);
}
extern "C" ssize_t __wrap_fgetxattr(int Fd, const char* Name, void* Value, std::size_t Size) {
  return Faked(Name) ? FakeListRead(Value, Size) : __real_fgetxattr(Fd, Name, Value, Size);
}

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

ino_t Inode(const fs::path& Path) {
  struct stat info {};
  ::stat(Path.c_str(), &info);
  return info.st_ino;
}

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

// A folder the test users may reach wherever the checkout lies: under /tmp.
#define USERS_FOLDER(dir)                                            \
  testsupport::TempDir dir(testsupport::TempDir::TReachableByAll{}); \
  if (dir.Path().empty()) GTEST_SKIP() << "no folder other users may reach could be made under /tmp"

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

// Filters this process's system calls: Body sees the call's number, and either returns what the call does or
// falls through to letting it run.
bool FilterCalls(std::initializer_list<sock_filter> Body) {
#if defined(__x86_64__)
  constexpr __u32 Arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr __u32 Arch = AUDIT_ARCH_AARCH64;
#else
  return false;
#endif
  std::vector<sock_filter> Filter{
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, Arch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  Filter.insert(Filter.end(), Body);
  Filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog Program{static_cast<unsigned short>(Filter.size()), Filter.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &Program) == 0;
}

// Makes this process see a file system that makes no file without a name: opening one fails as it does there.
bool WithoutUnnamedFiles() {
  constexpr __u32 Unnamed = O_TMPFILE & ~O_DIRECTORY;
  if (!FilterCalls({
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 4),
          // The flags' low word, on these little-endian machines.
          BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args) + 2 * sizeof(__u64)),
          BPF_STMT(BPF_ALU | BPF_AND | BPF_K, Unnamed),
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, Unnamed, 0, 1),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
      }))
    return false;
  const int Probe = ::open(".", O_TMPFILE | O_WRONLY, 0600);
  if (Probe >= 0) ::close(Probe);
  return Probe < 0 && errno == EOPNOTSUPP;
}

// Makes the system call Call fail with Error, or (Error 0) kill this process when it makes it.
bool FilterCall(long Call, int Error) {
  const __u32 Action = Error ? SECCOMP_RET_ERRNO | __u32(Error) : SECCOMP_RET_KILL_PROCESS;
  return FilterCalls({
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __u32(Call), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, Action),
  });
}

// Kills this process once a save renames its new file into place.
bool StopAtRename() {
#ifdef __NR_renameat
  if (!FilterCall(__NR_renameat, 0)) return false;
#endif
  return FilterCall(__NR_renameat2, 0);
}

// Kills this process at a write that does not begin at a file's start: a save's second write to a file, once a
// size limit cut its first one short.
bool StopAtSecondWrite() {
  constexpr __u32 Offset = offsetof(seccomp_data, args) + 3 * sizeof(__u64);
  return FilterCalls({
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_pwrite64, 0, 5),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, Offset),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 2),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, Offset + 4),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
  });
}

// A save of Text over Path that the system kills once it has written 4 KB of the new bytes, as a power cut or a
// kill would stop it midway: a size limit cuts its first write short, and the next is stopped. Prepare, when given,
// changes the saver first, and may have it stopped sooner.
TChildEnd KilledSave(const fs::path& Path, const std::string& Text, const std::function<bool()>& Prepare = {}) {
  return InChild([&](std::string&) {
    if (Prepare && !Prepare()) return 2;
    // No core file: only the save's own leftovers may be in the folder.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    rlimit Limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &Limit);
    if (!StopAtSecondWrite()) return 2;
    Replace(Path, Text);
    return 1;
  });
}

// Makes this process see fs.protected_hardlinks as Value, in a mount namespace of its own (Scratch holds the value
// it sees) unless the machine has that value: what a save may write in place depends on it, and the tests not on
// how the machine is set. Takes root.
bool SeeHardLinkGuard(const char* Value, const fs::path& Scratch) {
  std::string machine;
  if (plat::file::ReadPlainFile("/proc/sys/fs/protected_hardlinks", 16, machine) && machine.substr(0, 1) == Value)
    return true;
  Write(Scratch, Value);
  return ::chmod(Scratch.c_str(), 0644) == 0 && ::unshare(CLONE_NEWNS) == 0 &&
         ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount(Scratch.c_str(), "/proc/sys/fs/protected_hardlinks", nullptr, MS_BIND, nullptr) == 0;
}

// A save of Text over Path by User (root when 0) with Groups, under a umask that lets no one else read, seeing the
// hard-link guard as Guard: the child's code is the result, 102 where no mount namespace could be made.
TChildEnd SaveAs(uid_t User, const std::vector<gid_t>& Groups, const fs::path& Path, const std::string& Text,
                 const char* Guard, const fs::path& Scratch) {
  return InChild([&](std::string& Said) {
    if (!SeeHardLinkGuard(Guard, Scratch)) return 102;
    if (User != 0 && !BecomeUser(User, Groups)) return 100;
    ::umask(077);
    return int(Replace(Path, Text, &Said));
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

// An access list as the file system keeps it: a version, then each entry's kind, permissions and user or group.
struct TAclEntry {
  std::uint16_t Kind;
  std::uint16_t Permissions;
  std::uint32_t Id = ~0u;
};
constexpr std::uint16_t AclOwner = 0x01, AclUser = 0x02, AclGroup = 0x04, AclNamedGroup = 0x08, AclMask = 0x10,
                        AclOthers = 0x20;

std::string AccessList(std::initializer_list<TAclEntry> Entries) {
  std::string bytes;
  const auto put = [&](std::uint32_t Value, int Size) {
    for (int i = 0; i < Size; ++i) bytes += char(Value >> (8 * i) & 0xff);
  };
  put(2, 4);
  for (const TAclEntry& e : Entries) put(e.Kind, 2), put(e.Permissions, 2), put(e.Id, 4);
  return bytes;
}

std::optional<std::string> Attribute(const fs::path& Path, const char* Name) {
  std::string value(4096, '\0');
  const ssize_t size = ::getxattr(Path.c_str(), Name, value.data(), value.size());
  if (size < 0) return std::nullopt;
  value.resize(std::size_t(size));
  return value;
}

bool SetAttribute(const fs::path& Path, const char* Name, const std::string& Value) {
  return ::setxattr(Path.c_str(), Name, Value.data(), Value.size(), 0) == 0;
}

// A list that grants one user and denies the file's group: with the permissions' group bits standing for its mask,
// a file that kept only those would open to the group and close to the user. The user is Alice where this user
// namespace knows her, else the saver.
std::string GrantOneDenyGroup() {
  const uid_t user = MayGiveFilesAway() ? Alice : ::geteuid();
  return AccessList({{AclOwner, 6}, {AclUser, 6, user}, {AclGroup, 0}, {AclMask, 6}, {AclOthers, 0}});
}

// A save as another user, or as root, of a file another owns. Where the saver may give the file back to its owner,
// or owns it and is of its group, a new file replaces it keeping owner, group and permissions; where a new file
// would take it from its owner or its group, it is written in place, keeping all it has, if its owner lets the
// saver write it: as its owner, through its group or by name in its access list. One the saver may write only as
// anyone may, or may not write, is refused and stays as it was.
TEST(ReplaceFile, KeepsOwnerAndGroup_WritingInPlaceWhereANewFileWouldNot_AndRefusesWhatTheSaverMayNotReplace) {
  if (!MayGiveFilesAway()) GTEST_SKIP() << "giving files to other users takes root, in a namespace that knows them";
  USERS_FOLDER(dir);
  constexpr gid_t Crew = 4325;
  struct {
    const char* What;
    uid_t Saver;
    std::vector<gid_t> Groups;
    mode_t Mode;
    std::string List;
    ReplaceResult Result;
    bool InPlace;
    const char* Reason;
  } const cases[] = {
      {"root", 0, {0}, 0660, "", ReplaceResult::Replaced, false, ""},
      {"the owner, whose own group is another", Alice, {Alice, Team}, 0660, "", ReplaceResult::Replaced, false, ""},
      {"the owner, not of its group", Alice, {Alice}, 0660, "", ReplaceResult::Replaced, true, ""},
      {"another of the group", Bob, {Bob, Team}, 0660, "", ReplaceResult::Replaced, true, ""},
      {"one its access list names",
       Carol,
       {Carol},
       0660,
       AccessList({{AclOwner, 6}, {AclUser, 6, Carol}, {AclGroup, 6}, {AclMask, 6}, {AclOthers, 0}}),
       ReplaceResult::Replaced,
       true,
       ""},
      {"one of a group its access list names",
       Carol,
       {Carol, Crew},
       0660,
       AccessList({{AclOwner, 6}, {AclGroup, 6}, {AclNamedGroup, 6, Crew}, {AclMask, 6}, {AclOthers, 0}}),
       ReplaceResult::Replaced,
       true,
       ""},
      {"a stranger whom all may let write",
       Carol,
       {Carol},
       0666,
       "",
       ReplaceResult::NotCreated,
       true,
       "its group could not be kept"},
      {"a stranger the file does not let write",
       Carol,
       {Carol},
       0664,
       "",
       ReplaceResult::NotCreated,
       true,
       "read-only"},
  };
  std::string notRun;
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
    if (!c.List.empty() && !SetAttribute(doc, "system.posix_acl_access", c.List)) {
      notRun += std::string(notRun.empty() ? "" : "; ") + c.What + " (" + std::strerror(errno) + ")";
      continue;
    }
    const ino_t before = Inode(doc);
    const TChildEnd end = InChild([&](std::string& Said) {
      if (c.Saver != 0 && !BecomeUser(c.Saver, c.Groups)) return 100;
      return int(Replace(doc, "new", &Said));
    });
    ASSERT_TRUE(end.Exited && end.Code < 100) << end.Code;
    EXPECT_EQ(ReplaceResult(end.Code), c.Result);
    EXPECT_EQ(end.Said, c.Reason);
    EXPECT_EQ(Contents(doc), c.Result == ReplaceResult::Replaced ? "new" : "old");
    EXPECT_EQ(Inode(doc) == before, c.InPlace);
    struct stat info;
    ASSERT_EQ(::stat(doc.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, Alice);
    EXPECT_EQ(info.st_gid, Team);
    EXPECT_EQ(info.st_mode & 07777, c.Mode);
    if (!c.List.empty()) {
      EXPECT_EQ(Attribute(doc, "system.posix_acl_access"), c.List);
    }
    EXPECT_EQ(Names(folder), std::set<std::string>{"doc.lmtp"});
  }
  if (!notRun.empty()) GTEST_SKIP() << "no access list can be set under /tmp, so these did not run: " << notRun;
}

// A collaborator's save leaves the file to its owner, who is not of the group that shares it: she can still read
// it, and change its permissions.
TEST(ReplaceFile, ACollaboratorsSave_LeavesTheFileToItsOwner) {
  if (!MayGiveFilesAway()) GTEST_SKIP() << "giving files to other users takes root, in a namespace that knows them";
  USERS_FOLDER(dir);
  const fs::path doc = dir / "shared.lmtp";
  Write(doc, "hers");
  ASSERT_EQ(::chown(doc.c_str(), Alice, Team), 0);
  ASSERT_EQ(::chmod(doc.c_str(), 0660), 0);
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
  const TChildEnd saved = InChild([&](std::string& Said) {
    if (!BecomeUser(Bob, {Bob, Team})) return 100;
    ::umask(077);
    return int(Replace(doc, "theirs", &Said));
  });
  ASSERT_TRUE(saved.Exited && saved.Code < 100) << saved.Code;
  EXPECT_EQ(ReplaceResult(saved.Code), ReplaceResult::Replaced) << saved.Said;
  const TChildEnd owner = InChild([&](std::string& Said) {
    if (!BecomeUser(Alice, {Alice})) return 100;
    const int fd = ::open(doc.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Said = std::strerror(errno), 1;
    char text[16] = {};
    Said.assign(text, std::size_t(std::max<ssize_t>(::read(fd, text, sizeof text), 0)));
    const bool changed = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return changed ? 0 : 2;
  });
  EXPECT_EQ(owner.Code, 0) << owner.Said;
  EXPECT_EQ(owner.Said, "theirs");
  EXPECT_EQ(Permissions(doc), fs::perms(0600));
}

// A replaced file keeps its access list and the user's extended attributes, and gets no list it did not have, as
// a new file in a folder with a default list would: the save widens no one's access.
TEST(ReplaceFile, KeepsTheAccessListAndUserAttributes_AndAddsNoList) {
  USERS_FOLDER(dir);
  const fs::path doc = dir / "doc.lmtp";
  Write(doc, "old");
  ASSERT_EQ(::chmod(doc.c_str(), 0660), 0);
  const std::string list = GrantOneDenyGroup();
  if (!SetAttribute(doc, "system.posix_acl_access", list))
    GTEST_SKIP() << "no access list can be set under /tmp: " << std::strerror(errno);
  if (!SetAttribute(doc, "user.origin", "camera"))
    GTEST_SKIP() << "no user attribute can be set under /tmp: " << std::strerror(errno);
  if (MayGiveFilesAway()) {
    ASSERT_EQ(::chown(doc.c_str(), 0, Team), 0);
  }
  std::string reason;
  ASSERT_EQ(Replace(doc, "new", &reason), ReplaceResult::Replaced) << reason;
  EXPECT_EQ(Contents(doc), "new");
  EXPECT_EQ(Attribute(doc, "system.posix_acl_access"), list);
  EXPECT_EQ(Attribute(doc, "user.origin"), "camera");
  EXPECT_EQ(Permissions(doc), fs::perms(0660));
  if (MayGiveFilesAway()) {
    // As the users see it: the user the list names may read and write, one of the group may not read.
    const auto opens = [&](uid_t User, std::vector<gid_t> Groups, int Flags) {
      const TChildEnd end = InChild([&](std::string&) {
        if (!BecomeUser(User, Groups)) return 100;
        const int fd = ::open(doc.c_str(), Flags);
        if (fd >= 0) ::close(fd);
        return fd >= 0 ? 0 : errno == EACCES ? 1 : 101;
      });
      return end.Code;
    };
    EXPECT_EQ(opens(Alice, {Alice}, O_RDWR), 0);
    EXPECT_EQ(opens(Bob, {Bob, Team}, O_RDONLY), 1);
  }

  // A folder whose default list grants another user, and a file in it that has no list.
  const fs::path folder = dir / "shared", plain = folder / "plain.lmtp";
  fs::create_directories(folder);
  const uid_t another = MayGiveFilesAway() ? Carol : ::geteuid();
  ASSERT_TRUE(
      SetAttribute(folder, "system.posix_acl_default",
                   AccessList({{AclOwner, 7}, {AclUser, 6, another}, {AclGroup, 5}, {AclMask, 7}, {AclOthers, 0}})));
  Write(plain, "old");
  ASSERT_EQ(::removexattr(plain.c_str(), "system.posix_acl_access"), 0);
  ASSERT_EQ(::chmod(plain.c_str(), 0640), 0);
  ASSERT_EQ(Replace(plain, "new", &reason), ReplaceResult::Replaced) << reason;
  EXPECT_EQ(Contents(plain), "new");
  EXPECT_EQ(Attribute(plain, "system.posix_acl_access"), std::nullopt);
  EXPECT_EQ(Permissions(plain), fs::perms(0640));
}

// Where the new file cannot carry the old one's access list or attributes, the save is refused saying so, and the
// file stays as it was.
TEST(ReplaceFile, RefusesWhatCannotKeepTheAccessListOrAttributes_SayingWhy) {
  testsupport::TempDir dir;
  struct {
    const char* Name;
    std::string Value;
    const char* Reason;
  } const cases[] = {
      {"system.posix_acl_access", GrantOneDenyGroup(), "its access list could not be kept: Operation not supported"},
      {"user.origin", "camera", "its extended attribute user.origin could not be kept: Operation not supported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const fs::path doc = dir / "doc.lmtp";
    Write(doc, "old");
    ASSERT_EQ(::chmod(doc.c_str(), 0660), 0);
    if (!SetAttribute(doc, c.Name, c.Value))
      GTEST_SKIP() << c.Name << " cannot be set in the test folder: " << std::strerror(errno);
    const TChildEnd end = InChild([&](std::string& Said) {
      if (!FilterCall(__NR_fsetxattr, EOPNOTSUPP)) return 100;
      return int(Replace(doc, "new", &Said));
    });
    ASSERT_TRUE(end.Exited && end.Code < 100) << end.Code;
    EXPECT_EQ(ReplaceResult(end.Code), ReplaceResult::NotCreated);
    EXPECT_EQ(end.Said, c.Reason);
    EXPECT_EQ(Contents(doc), "old");
    EXPECT_EQ(Attribute(doc, c.Name), c.Value);
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"doc.lmtp"});
    fs::remove(doc);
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
    ASSERT_EQ(end.Signal, SIGSYS) << "the save was not stopped midway";
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"look.lmtp"});
  }
  EXPECT_EQ(Contents(doc), "old");
}

// Where the file system makes no file without a name, the new file is named beside the target until whole; the
// next save of that file clears what a killed save left, and what any save of this machine's earlier boots left
// (their processes are all gone), and nothing else: not another file's, not a running process's, not another
// user's, not one named on another or an unknown machine (whose process this one cannot see), nor one named in a
// form that does not say where.
TEST(ReplaceFile, WithoutUnnamedFiles_TheNextSaveClearsOnlyItsOwnStaleTemporaries) {
  testsupport::TempDir dir;
  const fs::path doc = dir / "look.lmtp";
  Write(doc, "old");
  const TChildEnd killed = KilledSave(doc, std::string(20000, 'n'), WithoutUnnamedFiles);
  if (killed.Code == 2) GTEST_SKIP() << "this machine cannot hide files without a name from a process";
  ASSERT_EQ(killed.Signal, SIGSYS) << "the save was not stopped midway";
  std::set<std::string> left = Names(dir.Path());
  ASSERT_EQ(left.size(), 2u) << "the killed save's file is not there";
  // Its name carries where it was made: "look.lmtp.~TAG-PID-N-N", the tag this machine, its boot and the PID
  // namespace, eight hex digits each (all zeros for a machine that does not say which it is).
  const std::string leftover = *std::next(left.begin());
  const std::string tag = leftover.substr(11, leftover.find('-') - 11);
  ASSERT_EQ(tag.size(), 24u) << leftover;
  const std::string machine = tag.substr(0, 8), space = tag.substr(16);
  const std::string earlierBoot = tag.substr(8, 8) == "0badb007" ? "0badb008" : "0badb007";
  const std::string elsewhere = machine == "0e15e000" ? "0e15e001" : "0e15e000";
  // A process that is gone: a child, waited for.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string ours = "look.lmtp.~" + tag + "-", dead = std::to_string(gone), self = std::to_string(::getpid());
  const std::string running = ours + self + "-1-2", other = "other.lmtp.~" + tag + "-" + dead + "-1-2",
                    stale = ours + dead + "-1-2", near = ours + dead + "-1", strangers = ours + dead + "-3-4",
                    // Numbered as a running process, but by an earlier boot.
      rebooted = "look.lmtp.~" + machine + earlierBoot + space + "-" + self + "-1-2",
                    foreign = "look.lmtp.~" + elsewhere + earlierBoot + space + "-" + dead + "-1-2",
                    unknown = "look.lmtp.~00000000" + earlierBoot + space + "-" + dead + "-1-2",
                    shortTag = "look.lmtp.~" + tag.substr(0, 12) + "-" + dead + "-1-2",
                    untagged = "look.lmtp.~" + dead + "-1-2";
  for (const std::string& name :
       {running, other, stale, near, strangers, rebooted, foreign, unknown, shortTag, untagged})
    Write(dir / name, "x");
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
  std::set<std::string> kept{"look.lmtp", running, other, near, foreign, unknown, shortTag, untagged};
  if (MayGiveFilesAway()) kept.insert(strangers);
  // Without a machine of its own, an earlier boot cannot be told from another machine's.
  if (machine == "00000000") kept.insert(rebooted);
  EXPECT_EQ(Names(dir.Path()), kept);
}

// Where the file system makes no file without a name, the named new file is open to no one else from the start,
// also under a umask that lets all read: a save stopped before it takes the old file's permissions leaves it so.
TEST(ReplaceFile, WithoutUnnamedFiles_TheNamedNewFileIsNeverOpenToOthers) {
  testsupport::TempDir dir;
  const fs::path doc = dir / "look.lmtp";
  Write(doc, "old");
  fs::permissions(doc, fs::perms::owner_read | fs::perms::owner_write);
  const TChildEnd killed = KilledSave(doc, "new", [] {
    ::umask(0);
    return WithoutUnnamedFiles() && FilterCall(__NR_fchmod, 0);
  });
  if (killed.Code == 2) GTEST_SKIP() << "this machine cannot hide files without a name from a process";
  ASSERT_EQ(killed.Signal, SIGSYS) << "the save was not stopped before it set the permissions";
  const std::set<std::string> left = Names(dir.Path());
  ASSERT_EQ(left.size(), 2u) << "the stopped save's file is not there";
  EXPECT_EQ(Permissions(dir / *std::next(left.begin())) & (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none);
  EXPECT_EQ(Contents(doc), "old");
}

// A save killed once its whole new file is linked in beside the target, before the rename over it, leaves that
// file under a temporary name even where files without a name are made: the next save clears it.
TEST(ReplaceFile, ASaveKilledBeforeItsRename_LeavesWhatTheNextSaveClears) {
  testsupport::TempDir dir;
  const fs::path doc = dir / "look.lmtp";
  Write(doc, "old");
  const TChildEnd killed = KilledSave(doc, "new", StopAtRename);
  ASSERT_EQ(killed.Signal, SIGSYS) << "the save was not stopped at its rename";
  const std::set<std::string> left = Names(dir.Path());
  ASSERT_EQ(left.size(), 2u) << "the stopped save's file is not there";
  EXPECT_EQ(Contents(dir / *std::next(left.begin())), "new");
  EXPECT_EQ(Contents(doc), "old");
  EXPECT_EQ(Replace(doc, "newer"), ReplaceResult::Replaced);
  EXPECT_EQ(Contents(doc), "newer");
  EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"look.lmtp"});
}

// A file of two names is written where it is, so that both hold the new bytes, longer or shorter than the old,
// also where no file can be made without a name; when the disk is full, both keep their old bytes.
TEST(ReplaceFile, AFileOfTwoNames_IsWrittenInPlace_AndKeptWholeOnAFullDisk) {
  testsupport::TempDir dir;
  const fs::path doc = dir / "look.lmtp", second = dir / "second.lmtp";
  Write(doc, "old bytes");
  fs::create_hard_link(doc, second);
  const auto inode = [](const fs::path& Path) {
    struct stat info {};
    ::stat(Path.c_str(), &info);
    return info.st_ino;
  };
  const auto before = inode(doc);
  const std::string longer(3000, 'l');
  for (const std::string& text : {longer, std::string("short")}) {
    SCOPED_TRACE(text.size());
    std::string reason;
    EXPECT_EQ(Replace(doc, text, &reason), ReplaceResult::Replaced) << reason;
    EXPECT_EQ(Contents(doc), text);
    EXPECT_EQ(Contents(second), text);
  }
  const TChildEnd named = InChild([&](std::string& Said) {
    if (!WithoutUnnamedFiles()) return 100;
    return int(Replace(second, longer, &Said));
  });
  if (named.Code != 100) {
    EXPECT_EQ(ReplaceResult(named.Code), ReplaceResult::Replaced) << named.Said;
    EXPECT_EQ(Contents(doc), longer);
  }
  EXPECT_EQ(inode(doc), before);
  EXPECT_EQ(inode(second), before);
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"look.lmtp", "second.lmtp"}));

  std::string reason;
  {
    testsupport::FileSizeLimit full(4096);
    EXPECT_EQ(Replace(second, std::string(20000, 'n'), &reason), ReplaceResult::NotWritten);
  }
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(Contents(doc), longer);
  EXPECT_EQ(Contents(second), longer);
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"look.lmtp", "second.lmtp"}));
}

// A second name another user gave a file of hers, in a folder both may write, does not make a save write into it
// for her to read: the save is refused as the same file of one name is, by root too in a shared folder (sticky, as
// the kernel protects such folders), and her file stays as it was. The saver's own file of two names there, and one
// its owner lets the saver's group write, are written in place.
TEST(ReplaceFile, ASecondNameAnotherUserGaveHerFile_DoesNotCaptureTheSave) {
  if (!MayGiveFilesAway()) GTEST_SKIP() << "other users' files take root, in a namespace that knows them";
  USERS_FOLDER(dir);
  const testsupport::TempDir scratch;
  constexpr const char* Shared = "another user's file in a shared folder is not written";
  struct {
    const char* What;
    mode_t FolderMode;
    uid_t Owner;
    gid_t Group;
    mode_t Mode;
    bool TwoNames;
    uid_t Saver;
    std::vector<gid_t> Groups;
    const char* Reason;  // none where it is written in place
  } const cases[] = {
      {"her file linked into a shared folder, saved by another", 01777, Alice, Alice, 0666, true, Bob, {Bob}, Shared},
      {"the same, saved by root", 01777, Alice, Alice, 0666, true, 0, {0}, Shared},
      {"her file of one name in a shared folder, saved by root", 01777, Alice, Alice, 0666, false, 0, {0}, Shared},
      {"her file linked into a folder all may write",
       0777,
       Alice,
       Alice,
       0666,
       true,
       Bob,
       {Bob},
       "its group could not be kept"},
      {"the saver's own file of two names in a shared folder", 01777, Bob, Bob, 0644, true, Bob, {Bob}, ""},
      {"her file her group may write, linked, saved by one of it", 0777, Alice, Team, 0660, true, Bob, {Bob, Team}, ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string number = std::to_string(n++);
    const fs::path own = dir / ("own" + number), folder = dir / ("folder" + number);
    fs::create_directories(own);
    fs::create_directories(folder);
    ASSERT_EQ(::chmod(folder.c_str(), c.FolderMode), 0);
    const fs::path doc = folder / "report.lmtp", file = c.TwoNames ? own / "hers" : doc;
    Write(file, "hers");
    ASSERT_EQ(::chown(file.c_str(), c.Owner, c.Group), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.Mode), 0);
    if (c.TwoNames) fs::create_hard_link(file, doc);
    const ino_t before = Inode(doc);
    const TChildEnd end = SaveAs(c.Saver, c.Groups, doc, "the saver's", "1", scratch / "guard");
    if (end.Code == 102) GTEST_SKIP() << "no mount namespace can be made to set the hard-link guard in";
    ASSERT_TRUE(end.Exited && end.Code < 100) << end.Code;
    const bool written = *c.Reason == '\0';
    EXPECT_EQ(ReplaceResult(end.Code), written ? ReplaceResult::Replaced : ReplaceResult::NotCreated) << end.Said;
    EXPECT_EQ(end.Said, c.Reason);
    EXPECT_EQ(Contents(file), written ? "the saver's" : "hers");
    EXPECT_EQ(Contents(doc), Contents(file));
    EXPECT_EQ(Inode(doc), before);
    struct stat info;
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, c.Owner);
    EXPECT_EQ(info.st_gid, c.Group);
    EXPECT_EQ(info.st_mode & 07777, c.Mode);
    EXPECT_EQ(Names(folder), std::set<std::string>{"report.lmtp"});
  }
}

// Where this system lets anyone link any file (fs.protected_hardlinks off, the kernel's own default), a second name
// in a folder others may write may lead to any file, root's own too: such a file is not written in place, even by
// root, and stays as it was. In a folder only the saver may write it is.
TEST(ReplaceFile, WhereAnyoneMayLinkAnyFile_ASecondNameInAFolderOthersWrite_IsNotWrittenThrough) {
  if (!MayGiveFilesAway()) GTEST_SKIP() << "folders of other users take root, in a namespace that knows them";
  const testsupport::TempDir dir, scratch;
  struct {
    const char* What;
    mode_t FolderMode;
    uid_t FolderOwner;
    bool Written;
  } const cases[] = {
      {"a shared folder", 01777, 0, false},
      {"a folder all may write", 0777, 0, false},
      {"another user's folder", 0755, Alice, false},
      {"a folder only the saver may write", 0755, 0, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string number = std::to_string(n++);
    const fs::path secret = dir / ("secret" + number), folder = dir / ("folder" + number);
    const fs::path doc = folder / "report.lmtp";
    Write(secret, "root's");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    fs::create_directories(folder);
    fs::create_hard_link(secret, doc);
    ASSERT_EQ(::chown(folder.c_str(), c.FolderOwner, c.FolderOwner), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.FolderMode), 0);
    const TChildEnd end = SaveAs(0, {0}, doc, "planted", "0", scratch / "guard");
    if (end.Code == 102) GTEST_SKIP() << "no mount namespace can be made to set the hard-link guard in";
    ASSERT_TRUE(end.Exited && end.Code < 100) << end.Code;
    EXPECT_EQ(ReplaceResult(end.Code), c.Written ? ReplaceResult::Replaced : ReplaceResult::NotCreated) << end.Said;
    EXPECT_EQ(Contents(secret), c.Written ? "planted" : "root's");
    if (!c.Written) {
      EXPECT_EQ(end.Said,
                "a file of more than one name in a folder others may write is not written, as this system lets "
                "anyone link any file");
    }
    EXPECT_EQ(Names(folder), std::set<std::string>{"report.lmtp"});
  }
}

// A save of a file of two names killed at any moment of its in-place write leaves the whole old bytes or the whole
// new ones, or the old ones whole under a name beside it, which the next save puts back first: a next save that
// fails (a full disk) leaves the old bytes and says it put them back, one that succeeds the new, and nothing is
// left beside either way.
TEST(ReplaceFile, AnInPlaceSaveKilledAtAnyMoment_LeavesAWholeFile_OrAWholeCopyTheNextSavePutsBack) {
  const testsupport::TempDir dir;
  const std::string old(3000, 'o'), longer(20000, 'l'), shorter = "short";
  struct {
    const char* What;
    std::function<bool()> Stop;
    const std::string& Text;
    // Where the save is stopped, the file is half written: so the stop came where the case says.
    bool HalfWritten;
  } const cases[] = {
      {"while the copy of its old bytes is named", [] { return FilterCall(__NR_linkat, 0); }, longer, false},
      {"while the copy of its old bytes is named, where no file is made without a name",
       [] { return WithoutUnnamedFiles() && StopAtRename(); }, longer, false},
      {"midway through its new bytes", {}, longer, true},
      {"before it is cut to the new length", [] { return FilterCall(__NR_ftruncate, 0); }, shorter, true},
      {"before its copy is removed", [] { return FilterCall(__NR_unlinkat, 0); }, shorter, false},
  };
  const fs::path doc = dir / "look.lmtp", second = dir / "second.lmtp";
  const std::set<std::string> both{"look.lmtp", "second.lmtp"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    Write(doc, old);
    fs::create_hard_link(doc, second);
    const TChildEnd killed = KilledSave(doc, c.Text, c.Stop);
    ASSERT_EQ(killed.Signal, SIGSYS) << "the save was not stopped";
    std::set<std::string> beside = Names(dir.Path());
    for (const std::string& name : both) beside.erase(name);
    ASSERT_LE(beside.size(), 1u);
    const std::string now = Contents(doc);
    EXPECT_EQ(now != old && now != c.Text, c.HalfWritten) << now.size() << " bytes";
    if (now != old && now != c.Text) {
      ASSERT_EQ(beside.size(), 1u) << "the file is half written, and its old bytes are nowhere";
      EXPECT_TRUE(beside.begin()->starts_with("look.lmtp.~") && beside.begin()->ends_with(".old")) << *beside.begin();
    }
    for (const std::string& name : beside) EXPECT_EQ(Contents(dir / name), old) << name;
    std::string reason;
    {
      testsupport::FileSizeLimit full(4096);
      EXPECT_EQ(Replace(doc, longer, &reason), ReplaceResult::NotWritten);
    }
    EXPECT_EQ(Contents(doc), old);
    EXPECT_EQ(reason.find("were put back") != std::string::npos, now != old) << reason;
    EXPECT_EQ(Contents(second), old);
    EXPECT_EQ(Names(dir.Path()), both);
    EXPECT_EQ(Replace(second, "newer"), ReplaceResult::Replaced);
    EXPECT_EQ(Contents(doc), "newer");
    EXPECT_EQ(Names(dir.Path()), both);
    fs::remove(doc);
    fs::remove(second);
  }
}

// When this process started, as the system counts it: with its number, what tells it from a later one of that number.
std::string OwnStart() {
  std::string stat;
  if (!plat::file::ReadPlainFile("/proc/self/stat", 4096, stat)) return {};
  std::string_view fields = std::string_view(stat).substr(stat.rfind(')') + 2);
  for (int field = 3; field < 22; ++field) fields.remove_prefix(fields.find(' ') + 1);
  return std::string(fields.substr(0, fields.find(' ')));
}

// An in-place save marks the file it writes with the process that saves it, the process named beside where it runs:
// this machine, its boot and its PID namespace. One cut short by a power cut is of an earlier boot, whose process
// number a process of this boot may have now (here, this very test's): it is gone all the same, and the next save
// puts back the copy it left. A file named as a copy of this file's inode is left alone.
TEST(ReplaceFile, ASaveCutShortBeforeAReboot_IsPutBackByTheNextSave) {
  const testsupport::TempDir dir;
  const fs::path doc = dir / "look.lmtp", second = dir / "second.lmtp";
  const std::string old(3000, 'o');
  Write(doc, old);
  fs::create_hard_link(doc, second);
  const TChildEnd killed = KilledSave(doc, std::string(20000, 'n'));
  ASSERT_EQ(killed.Signal, SIGSYS) << "the save was not stopped";
  ASSERT_NE(Contents(doc), old);
  // "TAG-PID-START WORD": who saves the file, and the word of the copy that holds its whole old bytes.
  const std::optional<std::string> mark = Attribute(doc, "user.lumitrope.save");
  if (!mark) GTEST_SKIP() << "the test folder keeps no extended attributes";
  const std::string tag = mark->substr(0, 24);
  ASSERT_EQ(mark->substr(24, 1), "-") << *mark;
  if (tag.substr(0, 8) == "00000000") GTEST_SKIP() << "this machine does not say which it is";
  const std::string earlierBoot = tag.substr(8, 8) == "0badb007" ? "0badb008" : "0badb007";
  const std::string rebooted = tag.substr(0, 8) + earlierBoot + tag.substr(16) + "-" + std::to_string(::getpid()) +
                               "-" + OwnStart() + mark->substr(mark->find(' '));
  ASSERT_TRUE(SetAttribute(doc, "user.lumitrope.save", rebooted));
  const std::string otherFile = "look.lmtp.~" + tag + "-1-" + std::to_string(Inode(doc)) + "-1.old";
  Write(dir / otherFile, "another file's");
  {
    testsupport::FileSizeLimit full(4096);
    EXPECT_EQ(Replace(second, std::string(20000, 'n')), ReplaceResult::NotWritten);
  }
  EXPECT_EQ(Contents(second), old);
  EXPECT_EQ(Contents(dir / otherFile), "another file's");
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"look.lmtp", "second.lmtp", otherFile}));
}

// Saves of Texts through Paths, one each, by processes of their own started at once; true when every one replaced
// the file.
bool SavesAtOnce(const fs::path (&Paths)[3], const std::string (&Texts)[3]) {
  int gate[2];
  if (::pipe2(gate, O_CLOEXEC) != 0) return false;
  pid_t savers[3];
  for (int i = 0; i < 3; ++i) {
    savers[i] = ::fork();
    if (savers[i] == 0) {
      ::close(gate[1]);
      char start;
      [[maybe_unused]] const ssize_t n = ::read(gate[0], &start, 1);
      ::_exit(int(Replace(Paths[i], Texts[i])));
    }
  }
  // They start together when the gate closes.
  ::close(gate[0]);
  ::close(gate[1]);
  bool replaced = true;
  for (const pid_t saver : savers) {
    int status = 0;
    replaced = ::waitpid(saver, &status, 0) == saver && WIFEXITED(status) &&
               ReplaceResult(WEXITSTATUS(status)) == ReplaceResult::Replaced && replaced;
  }
  return replaced;
}

// In-place saves of one file at once, by three processes, each through a name of its own: one follows another, and
// the file holds the whole of one of them, every time.
TEST(ReplaceFile, InPlaceSavesAtOnce_LeaveTheWholeOfOne) {
  const testsupport::TempDir dir;
  const fs::path paths[3] = {dir / "look.lmtp", dir / "second.lmtp", dir / "third.lmtp"};
  Write(paths[0], "old");
  fs::create_hard_link(paths[0], paths[1]);
  fs::create_hard_link(paths[0], paths[2]);
  const std::string texts[3] = {std::string(300000, 'a'), std::string(200000, 'b'), std::string(100000, 'c')};
  for (int round = 0; round < 40; ++round) {
    EXPECT_TRUE(SavesAtOnce(paths, texts)) << "round " << round;
    std::string now;
    ASSERT_TRUE(plat::file::ReadPlainFile(paths[0].string(), 1 << 20, now));
    ASSERT_TRUE(std::find(std::begin(texts), std::end(texts), now) != std::end(texts))
        << "round " << round << ": " << now.size() << " bytes, no save whole";
  }
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"look.lmtp", "second.lmtp", "third.lmtp"}));
}

// A save As User with Groups, its code the result.
TChildEnd SaveAs(uid_t User, const std::vector<gid_t>& Groups, const fs::path& Path, const std::string& Text,
                 rlim_t SizeLimit = RLIM_INFINITY) {
  return InChild([&](std::string& Said) {
    if (User != 0 && !BecomeUser(User, Groups)) return 100;
    rlimit Limit{SizeLimit, SizeLimit};
    if (SizeLimit != RLIM_INFINITY) ::setrlimit(RLIMIT_FSIZE, &Limit);
    return int(Replace(Path, Text, &Said));
  });
}

// A save As User that a size limit fails: what it puts back before it writes shows in the file.
TChildEnd FailingSaveAs(uid_t User, const std::vector<gid_t>& Groups, const fs::path& Path) {
  return SaveAs(User, Groups, Path, std::string(20000, 'n'), 4096);
}

// Runs Body As User with Groups in a child, and answers whether it did all it meant to.
bool As(uid_t User, const std::vector<gid_t>& Groups, const std::function<bool()>& Body) {
  const TChildEnd end = InChild([&](std::string&) { return BecomeUser(User, Groups) && Body() ? 0 : 1; });
  return end.Exited && end.Code == 0;
}

// The names in Folder but Own.
std::set<std::string> Beside(const fs::path& Folder, const std::set<std::string>& Own) {
  std::set<std::string> names = Names(Folder);
  for (const std::string& name : Own) names.erase(name);
  return names;
}

// Gives To every user attribute From carries, as anyone who may read the one and write the other can.
bool CopyUserAttributes(const fs::path& From, const fs::path& To) {
  char list[4096];
  const ssize_t length = ::listxattr(From.c_str(), list, sizeof list);
  if (length < 0) return false;
  for (const char* name = list; name < list + length; name += std::strlen(name) + 1) {
    const std::optional<std::string> value = Attribute(From, name);
    if (std::strncmp(name, "user.", 5) == 0 && (!value || !SetAttribute(To, name, *value))) return false;
  }
  return true;
}

// Only the copy the saver's own cut save made of this very file is put back, as the mark that save left on the file
// names it. A member of a shared folder may rename any file in it and give it any name of the copy's form: the
// saver's private file under such a name, or under the real copy's own name, is never read into the file nor
// removed; nor is a file that carries the copy's attributes but that others may write, nor another user's copy
// carrying them. The file then keeps the bytes it had, and a load is shown only the real copy.
TEST(ReplaceFile, OnlyTheSaversOwnCopyOfThisFile_IsPutBack_NothingElseIsReadIntoItOrRemoved) {
  if (!MayGiveFilesAway()) GTEST_SKIP() << "other users take root, in a namespace that knows them";
  USERS_FOLDER(dir);
  const std::string old(3000, 'o'), diary = "dear diary: the secret";
  const std::vector<gid_t> alice{Alice, Team}, bob{Bob, Team};
  // Given the folder and the real copy's name (none without a cut save), what a member of the folder plants there,
  // as the name of the planted file.
  using TPlant = std::function<std::string(const fs::path& Folder, const std::string& Copy, const std::string& Tag)>;
  const auto diaryAsCopy = [&](const fs::path& Folder, const std::string&, const std::string& Tag) {
    const std::string name = "x.~" + Tag + "-2000000000-" + std::to_string(Inode(Folder / "doc.lmtp")) + "-1.old";
    EXPECT_TRUE(As(Bob, bob, [&] { return ::rename((Folder / "diary.txt").c_str(), (Folder / name).c_str()) == 0; }));
    return name;
  };
  const auto diaryForCopy = [&](const fs::path& Folder, const std::string& Copy, const std::string&) {
    EXPECT_TRUE(As(Bob, bob, [&] {
      return ::rename((Folder / Copy).c_str(), (Folder / "aside").c_str()) == 0 &&
             ::rename((Folder / "diary.txt").c_str(), (Folder / Copy).c_str()) == 0;
    }));
    return Copy;
  };
  // A file of Owner's that Mode lets the group write, given the copy's attributes and put in its place by Bob.
  const auto markedFile = [&](uid_t Owner, mode_t Mode) {
    return [&, Owner, Mode](const fs::path& Folder, const std::string& Copy, const std::string&) {
      Write(Folder / "notes", "planted");
      EXPECT_EQ(::chown((Folder / "notes").c_str(), Owner, Team), 0);
      EXPECT_EQ(::chmod((Folder / "notes").c_str(), Mode), 0);
      EXPECT_TRUE(As(Bob, bob, [&] {
        return CopyUserAttributes(Folder / Copy, Folder / "notes") &&
               ::rename((Folder / Copy).c_str(), (Folder / "aside").c_str()) == 0 &&
               ::rename((Folder / "notes").c_str(), (Folder / Copy).c_str()) == 0;
      }));
      return Copy;
    };
  };
  // Where anyone may link any file (fs.protected_hardlinks 0, the kernel's default), a link to her file in a sticky
  // folder, made here by root; her editor then saves the diary through a new file, leaving the link its only name.
  const auto diaryLinked = [&](const fs::path& Folder, const std::string&, const std::string& Tag) {
    const std::string name = "x.~" + Tag + "-2000000000-" + std::to_string(Inode(Folder / "doc.lmtp")) + "-1.old";
    fs::create_hard_link(Folder / "diary.txt", Folder / name);
    Write(Folder / "diary.new", diary + " and more");
    fs::rename(Folder / "diary.new", Folder / "diary.txt");
    return name;
  };
  struct {
    const char* What;
    bool Cut, TwoNames;
    TPlant Plant;
    bool PutBack;
    mode_t FolderMode = 02775;
  } const cases[] = {
      {"her private file given a copy's name beside the real copy", true, true, diaryAsCopy, true},
      {"her private file linked under a copy's name in a sticky folder", true, true, diaryLinked, true, 01777},
      {"her private file given the real copy's name", true, true, diaryForCopy, false},
      {"her file the group may write, with the copy's attributes", true, true, markedFile(Alice, 0660), false},
      {"another user's file with the copy's attributes", true, true, markedFile(Bob, 0640), false},
      {"her own copy", true, true, {}, true},
      {"her private file given a copy's name, no save cut short", false, false, diaryAsCopy, false},
  };
  std::string tag;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const fs::path folder = dir / ("case" + std::to_string(n++)), doc = folder / "doc.lmtp";
    fs::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), Alice, Team), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.FolderMode), 0);
    const auto own = [&](const fs::path& Path, const std::string& Text, gid_t Group, mode_t Mode) {
      Write(Path, Text);
      ASSERT_EQ(::chown(Path.c_str(), Alice, Group), 0);
      ASSERT_EQ(::chmod(Path.c_str(), Mode), 0);
    };
    own(doc, old, Team, 0640);
    if (c.TwoNames) fs::create_hard_link(doc, folder / "second.lmtp");
    own(folder / "diary.txt", diary, Alice, 0600);
    const std::set<std::string> files = Names(folder);
    std::string copy;
    if (c.Cut) {
      const TChildEnd killed = KilledSave(doc, std::string(20000, 'n'), [&] { return BecomeUser(Alice, alice); });
      ASSERT_EQ(killed.Signal, SIGSYS) << "the save was not stopped";
      ASSERT_EQ(Beside(folder, files).size(), 1u);
      copy = *Beside(folder, files).begin();
      // "doc.lmtp.~TAG-PID-INODE-N.old": every part of it public.
      tag = copy.substr(10, 24);
    }
    ASSERT_FALSE(tag.empty()) << "the cases with a cut save come first";
    const std::string before = Contents(doc);
    const std::string planted = c.Plant ? c.Plant(folder, copy, tag) : std::string();
    const std::string plantedBytes = planted.empty() ? std::string() : Contents(folder / planted);
    const TChildEnd shown = InChild([&](std::string& Said) {
      if (!BecomeUser(Alice, alice)) return 100;
      for (const std::string& name : plat::file::CutSaveCopies(doc.string())) Said += name + ";";
      return 0;
    });
    EXPECT_EQ(shown.Said, c.PutBack ? (folder / copy).string() + ";" : std::string());

    const TChildEnd saved = FailingSaveAs(Alice, alice, doc);
    ASSERT_TRUE(saved.Exited && saved.Code < 100) << saved.Code;
    EXPECT_EQ(ReplaceResult(saved.Code), ReplaceResult::NotWritten) << saved.Said;
    EXPECT_EQ(Contents(doc), c.PutBack ? old : before);
    if (!planted.empty()) {
      EXPECT_TRUE(fs::exists(folder / planted)) << "the planted file was removed";
      if (fs::exists(folder / planted)) EXPECT_EQ(Contents(folder / planted), plantedBytes);
    }
    if (c.PutBack) {
      EXPECT_FALSE(fs::exists(folder / copy)) << "the copy put back is still there";
    }
  }
}

// A copy made before another save of the file succeeded holds no whole version anyone waits for: a failing save
// through the name beside it leaves the later save's bytes, and the copy goes. A copy left for a file since deleted
// is not put back into a new file that got the same inode.
TEST(ReplaceFile, AStaleCopy_IsNeverPutBack) {
  const testsupport::TempDir dir;
  fs::create_directories(dir / "one");
  fs::create_directories(dir / "two");
  const fs::path one = dir / "one" / "doc.lmtp", two = dir / "two" / "doc.lmtp";
  const std::string old(3000, 'o'), longer(20000, 'l');
  Write(one, old);
  fs::create_hard_link(one, two);
  ASSERT_EQ(KilledSave(one, longer).Signal, SIGSYS) << "the save was not stopped";
  ASSERT_EQ(Names(dir / "one").size(), 2u) << "the cut save left no copy";
  ASSERT_EQ(Replace(two, "saved, and said so"), ReplaceResult::Replaced);
  std::string reason;
  {
    testsupport::FileSizeLimit full(4096);
    EXPECT_EQ(Replace(one, longer, &reason), ReplaceResult::NotWritten);
  }
  EXPECT_EQ(Contents(two), "saved, and said so");
  EXPECT_EQ(reason, "File too large");
  EXPECT_EQ(Names(dir / "one"), std::set<std::string>{"doc.lmtp"});

  const fs::path gone = dir / "gone.lmtp";
  Write(gone, "the deleted project");
  fs::create_hard_link(gone, dir / "gone2.lmtp");
  ASSERT_EQ(KilledSave(gone, longer).Signal, SIGSYS) << "the save was not stopped";
  const ino_t inode = Inode(gone);
  fs::remove(gone);
  fs::remove(dir / "gone2.lmtp");
  const std::set<std::string> left = Names(dir.Path());
  const fs::path fresh = dir / "fresh.lmtp";
  bool reused = false;
  for (int i = 0; i < 1000 && !reused; ++i) {
    Write(fresh, "unrelated");
    reused = Inode(fresh) == inode;
    if (!reused) fs::remove(fresh);
  }
  if (!reused) GTEST_SKIP() << "the file system gave no new file the deleted one's inode";
  fs::create_hard_link(fresh, dir / "fresh2.lmtp");
  {
    testsupport::FileSizeLimit full(4096);
    EXPECT_EQ(Replace(fresh, longer), ReplaceResult::NotWritten);
  }
  EXPECT_EQ(Contents(fresh), "unrelated");
  std::set<std::string> now = Names(dir.Path());
  now.erase("fresh.lmtp");
  now.erase("fresh2.lmtp");
  EXPECT_EQ(now, left) << "the deleted file's copy is not left as it was";
}

// Where the file system keeps no birth time, a file given a deleted file's inode cannot be told from it by what a
// save sees: one who may write the new file may make its mark name the deleted file's copy. So nothing is put back
// there; the copy a cut save left stays, and a failing save and a load name it.
TEST(ReplaceFile, WhereNoBirthTimeIsKept_ACutSavesCopyIsNamed_NeverPutBack) {
  const testsupport::TempDir dir;
  struct TNoBirth {
    TNoBirth() { NoBirth = true; }
    ~TNoBirth() { NoBirth = false; }
  } const noBirth;
  const std::string old(3000, 'o'), longer(20000, 'l');
  const fs::path doc = dir / "look.lmtp";
  Write(doc, old);
  fs::create_hard_link(doc, dir / "second.lmtp");
  ASSERT_EQ(KilledSave(doc, longer).Signal, SIGSYS) << "the save was not stopped";
  const std::set<std::string> copies = Beside(dir.Path(), {"look.lmtp", "second.lmtp"});
  ASSERT_EQ(copies.size(), 1u);
  const std::string copy = *copies.begin(), cut = Contents(doc);
  std::string reason;
  {
    testsupport::FileSizeLimit full(4096);
    EXPECT_EQ(Replace(doc, longer, &reason), ReplaceResult::NotWritten);
  }
  EXPECT_EQ(
      reason,
      "File too large; a save of it was cut short before, and its whole bytes from before that save are in " + copy);
  EXPECT_EQ(Contents(doc), cut);
  EXPECT_EQ(Contents(dir / copy), old);
  EXPECT_EQ(plat::file::CutSaveCopies(doc.string()), std::vector<std::string>{(dir / copy).string()});
  fs::remove(doc);
  fs::remove(dir / "second.lmtp");
  fs::remove(dir / copy);

  const fs::path gone = dir / "gone.lmtp";
  Write(gone, "the deleted project");
  fs::create_hard_link(gone, dir / "gone2.lmtp");
  ASSERT_EQ(KilledSave(gone, longer).Signal, SIGSYS) << "the save was not stopped";
  const std::string mark = Attribute(gone, "user.lumitrope.save").value_or("");
  const std::set<std::string> goneCopies = Beside(dir.Path(), {"gone.lmtp", "gone2.lmtp"});
  ASSERT_EQ(goneCopies.size(), 1u);
  const fs::path goneCopy = dir / *goneCopies.begin();
  const ino_t inode = Inode(gone);
  fs::remove(gone);
  fs::remove(dir / "gone2.lmtp");
  const fs::path fresh = dir / "fresh.lmtp";
  bool reused = false;
  for (int i = 0; i < 1000 && !reused; ++i) {
    Write(fresh, "unrelated");
    reused = Inode(fresh) == inode;
    if (!reused) fs::remove(fresh);
  }
  if (!reused) GTEST_SKIP() << "the file system gave no new file the deleted one's inode";
  fs::create_hard_link(fresh, dir / "fresh2.lmtp");
  // The deleted file's copy is no stale copy of this one's: a save of it leaves it be.
  EXPECT_EQ(Replace(fresh, "unrelated"), ReplaceResult::Replaced);
  EXPECT_EQ(Contents(goneCopy), "the deleted project");
  ASSERT_TRUE(SetAttribute(fresh, "user.lumitrope.save", "-" + mark.substr(mark.find(' '))));
  {
    testsupport::FileSizeLimit full(4096);
    EXPECT_EQ(Replace(fresh, longer), ReplaceResult::NotWritten);
  }
  EXPECT_EQ(Contents(fresh), "unrelated");
}

// Makes this process see a file system of Megabytes in memory at Folder, in a mount namespace of its own. Takes root.
bool SmallFileSystemAt(const fs::path& Folder, int Megabytes) {
  const std::string options = "size=" + std::to_string(Megabytes) + "m";
  return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount("small", Folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// The Count bytes of Path from At on.
std::string BytesAt(const fs::path& Path, off_t At, std::size_t Count) {
  const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string bytes(Count, '?');
  const ssize_t n = fd >= 0 ? ::pread(fd, bytes.data(), Count, At) : -1;
  if (fd >= 0) ::close(fd);
  bytes.resize(n > 0 ? std::size_t(n) : 0);
  return bytes;
}

// Anyone who may write a file may make it a terabyte long at no cost, a hole that reads as zeros. The copy of its old
// bytes an in-place save makes takes no more room than the file does, so that a save on a small disk still goes
// through; and what is put back reads as the file did, its hole as zeros over whatever a cut save wrote there.
TEST(ReplaceFile, AFileMadeLongByAHole_IsCopiedInTheRoomItTakes_AndPutBackWithItsHole) {
  const testsupport::TempDir dir;
  const fs::path doc = dir / "look.lmtp", second = dir / "second.lmtp";
  // Holes before and after its only bytes.
  constexpr off_t Long = off_t(1) << 40, Middle = Long / 2;
  const std::string middle = "the middle";
  const auto holed = [&] {
    Write(doc, "");
    const int fd = ::open(doc.c_str(), O_WRONLY | O_CLOEXEC);
    const bool written = fd >= 0 && ::pwrite(fd, middle.data(), middle.size(), Middle) == ssize_t(middle.size()) &&
                         ::ftruncate(fd, Long) == 0;
    if (fd >= 0) ::close(fd);
    fs::create_hard_link(doc, second);
    return written;
  };
  const std::size_t failing = std::size_t(40) << 20;
  // Each step says what went wrong, in a child that sees a file system of 32 MB at the folder.
  const TChildEnd steps = InChild([&](std::string& Said) {
    if (!SmallFileSystemAt(dir.Path(), 32)) return 102;
    if (!holed()) return Said = "the file could not be made", 1;
    std::string reason;
    if (Replace(doc, "first", &reason) != ReplaceResult::Replaced) return Said = "the first save: " + reason, 1;
    if (Contents(second) != "first") return Said = "the first save wrote nothing", 1;
    fs::remove(doc);
    fs::remove(second);
    if (!holed()) return Said = "the file could not be made again", 1;
    // Cut short once its new bytes are all written, where they lie over the hole.
    const TChildEnd killed = InChild([&](std::string&) {
      if (FilterCall(__NR_unlinkat, 0)) Replace(doc, std::string(20000, 'n'));
      return 1;
    });
    if (killed.Signal != SIGSYS) return Said = "the save was not stopped", 1;
    const std::set<std::string> beside = Beside(dir.Path(), {"look.lmtp", "second.lmtp"});
    if (beside.size() != 1) return Said = "the cut save left no copy", 1;
    struct stat copy {};
    ::stat((dir / *beside.begin()).c_str(), &copy);
    if (copy.st_size != Long || copy.st_blocks * 512 > (1 << 20))
      return Said = "the copy is " + std::to_string(copy.st_size) + " bytes long and takes " +
                    std::to_string(copy.st_blocks * 512),
             1;
    if (Replace(second, std::string(failing, 'f'), &reason) != ReplaceResult::NotWritten ||
        reason.find("were put back") == std::string::npos)
      return Said = "the failing save: " + reason, 1;
    if (fs::file_size(doc) != std::uintmax_t(Long) || BytesAt(doc, Middle, middle.size()) != middle ||
        BytesAt(doc, Long - 4096, 4096) != std::string(4096, '\0'))
      return Said = "the file was not put back at its length", 1;
    if (BytesAt(doc, 0, failing) != std::string(failing, '\0'))
      return Said = "the hole does not read as zeros where the saves wrote", 1;
    if (Names(dir.Path()) != std::set<std::string>{"look.lmtp", "second.lmtp"}) return Said = "a copy is left", 1;
    return 0;
  });
  if (steps.Code == 102) GTEST_SKIP() << "a file system of its own takes root";
  EXPECT_TRUE(steps.Exited && steps.Code == 0) << steps.Code << ": " << steps.Said;
}

// A child process that does Body and, where that went, stays until the object goes. Body gets the descriptor that
// tells the end, for processes it starts to stay as long.
class THeldChild {
 public:
  explicit THeldChild(const std::function<bool(int Hold)>& Body) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(FHold, O_CLOEXEC) != 0) return;
    FPid = ::fork();
    if (FPid == 0) {
      ::close(ready[0]);
      ::close(FHold[1]);
      char byte = 'r';
      if (Body(FHold[0]) && ::write(ready[1], &byte, 1) == 1) {
        [[maybe_unused]] const ssize_t n = ::read(FHold[0], &byte, 1);
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(FHold[0]);
    char byte;
    FReady = FPid > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~THeldChild() {
    ::close(FHold[1]);
    if (FPid > 0) ::waitpid(FPid, nullptr, 0);
  }
  THeldChild(const THeldChild&) = delete;
  THeldChild& operator=(const THeldChild&) = delete;
  bool Ready() const { return FReady; }
  pid_t Pid() const { return FPid; }

 private:
  int FHold[2] = {-1, -1};
  pid_t FPid = -1;
  bool FReady = false;
};

// A process that holds a lock of Kind on Path, as User, until the object goes.
class THeldLock : public THeldChild {
 public:
  enum TKind { ReadLock, WriteLock, ClassicWriteLock };
  THeldLock(const fs::path& Path, TKind Kind, uid_t User, const std::vector<gid_t>& Groups)
      : THeldChild([&](int) {
          if (User != 0 && !BecomeUser(User, Groups)) return false;
          const int fd = ::open(Path.c_str(), Kind == ReadLock ? O_RDONLY : O_RDWR);
          struct flock lock {};
          lock.l_type = Kind == ReadLock ? F_RDLCK : F_WRLCK;
          lock.l_whence = SEEK_SET;
          return fd >= 0 && ::fcntl(fd, Kind == ClassicWriteLock ? F_SETLK : F_OFD_SETLK, &lock) == 0;
        }) {}
  bool Held() const { return Ready(); }
};

// The kind of lock another open file description holds on Path where a write lock would go; F_UNLCK for none.
short LockOn(const fs::path& Path) {
  const int fd = ::open(Path.c_str(), O_RDWR | O_CLOEXEC);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const bool asked = fd >= 0 && ::fcntl(fd, F_OFD_GETLK, &lock) == 0;
  if (fd >= 0) ::close(fd);
  return asked ? lock.l_type : -1;
}

double SecondsSince(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// Anyone who may read a file may lock it for reading: such a lock holds a save of it for a moment only, and the
// save leaves it held, so that a reader cannot stop another user's saves for good. A lock taken for writing is
// waited for a few seconds, and the save then refused saying so, naming the process where the lock tells it.
TEST(ReplaceFile, AReadersLock_HoldsASaveAMomentOnly_AWritersLockIsWaitedForAndNamed) {
  if (!MayGiveFilesAway()) GTEST_SKIP() << "other users take root, in a namespace that knows them";
  USERS_FOLDER(dir);
  ASSERT_EQ(::chown(dir.Path().c_str(), Alice, Alice), 0);
  const fs::path doc = dir / "doc.lmtp", second = dir / "second.lmtp";
  Write(doc, "old");
  ASSERT_EQ(::chown(doc.c_str(), Alice, Alice), 0);
  ASSERT_EQ(::chmod(doc.c_str(), 0644), 0);
  fs::create_hard_link(doc, second);
  {
    const THeldLock reader(doc, THeldLock::ReadLock, Bob, {Bob});
    ASSERT_TRUE(reader.Held());
    for (const char* text : {"first", "second"}) {
      SCOPED_TRACE(text);
      const auto start = std::chrono::steady_clock::now();
      const TChildEnd saved = SaveAs(Alice, {Alice}, second, text);
      const double took = SecondsSince(start);
      EXPECT_EQ(ReplaceResult(saved.Code), ReplaceResult::Replaced) << saved.Said;
      EXPECT_EQ(Contents(doc), text);
      // The lock waited for longest used to be 30 s, and then the save was refused.
      EXPECT_LT(took, 10.0);
      EXPECT_EQ(LockOn(doc), F_RDLCK) << "the reader's lock is not held any more";
    }
  }
  for (const auto kind : {THeldLock::WriteLock, THeldLock::ClassicWriteLock}) {
    SCOPED_TRACE(kind);
    const THeldLock writer(doc, kind, Alice, {Alice});
    ASSERT_TRUE(writer.Held());
    const auto start = std::chrono::steady_clock::now();
    const TChildEnd saved = SaveAs(Alice, {Alice}, doc, "third");
    const double took = SecondsSince(start);
    EXPECT_EQ(ReplaceResult(saved.Code), ReplaceResult::NotCreated);
    EXPECT_EQ(saved.Said,
              "another program writing it keeps it locked" +
                  (kind == THeldLock::ClassicWriteLock ? " (process " + std::to_string(writer.Pid()) + ")" : ""));
    EXPECT_GT(took, 4.0);
    EXPECT_LT(took, 20.0);
    EXPECT_EQ(Contents(doc), "second");
  }
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"doc.lmtp", "second.lmtp"}));
}

// The pipe a process stopped at a system call tells.
int TrapPipe = -1;

// Stops this process, alive, at the system call Call: it says so on Pipe and waits to be killed.
bool PauseAtCall(long Call, int Pipe) {
  TrapPipe = Pipe;
  struct sigaction action {};
  action.sa_handler = [](int) {
    char byte = 't';
    [[maybe_unused]] const ssize_t n = ::write(TrapPipe, &byte, 1);
    for (;;) ::pause();
  };
  return ::sigaction(SIGSYS, &action, nullptr) == 0 &&
         FilterCalls({
             BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __u32(Call), 0, 1),
             BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
         });
}

// Whether a byte comes on Fd within Seconds.
bool ByteWithin(int Fd, int Seconds) {
  pollfd wait{Fd, POLLIN, 0};
  char byte;
  return ::poll(&wait, 1, Seconds * 1000) == 1 && ::read(Fd, &byte, 1) == 1;
}

// Where a reader's lock lets savers by, the mark of a save under way still keeps the others out: they say which
// process saves the file. Once that process is gone, the next save puts back the bytes it left. And three saves at
// once past a reader's lock leave the whole of one, every time.
TEST(ReplaceFile, PastAReadersLock_ASaveUnderWayKeepsOthersOut) {
  const testsupport::TempDir dir;
  const fs::path doc = dir / "look.lmtp", second = dir / "second.lmtp", third = dir / "third.lmtp";
  const std::string old(3000, 'o');
  Write(doc, old);
  fs::create_hard_link(doc, second);
  fs::create_hard_link(doc, third);
  const auto readLock = [&] {
    const int fd = ::open(doc.c_str(), O_RDONLY | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    EXPECT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
    return fd;
  };
  int trap[2];
  ASSERT_EQ(::pipe2(trap, O_CLOEXEC), 0);
  int reader = readLock();
  const pid_t saver = ::fork();
  if (saver == 0) {
    // The reader's lock is to go when the reader lets it go, not stay held through the saver's copy of its descriptor.
    ::close(reader);
    if (PauseAtCall(__NR_ftruncate, trap[1])) Replace(doc, std::string(20000, 'n'));
    ::_exit(1);
  }
  const bool stopped = ByteWithin(trap[0], 60);
  ::close(reader);
  if (stopped) {
    const auto start = std::chrono::steady_clock::now();
    std::string reason;
    EXPECT_EQ(Replace(second, "meanwhile", &reason), ReplaceResult::NotCreated);
    EXPECT_EQ(reason, "another save of it is under way (process " + std::to_string(saver) + ")");
    EXPECT_GT(SecondsSince(start), 4.0);
  }
  ::kill(saver, SIGKILL);
  ASSERT_EQ(::waitpid(saver, nullptr, 0), saver);
  ::close(trap[0]);
  ::close(trap[1]);
  ASSERT_TRUE(stopped) << "the save was not stopped midway";
  {
    testsupport::FileSizeLimit full(4096);
    EXPECT_EQ(Replace(third, std::string(20000, 'n')), ReplaceResult::NotWritten);
  }
  EXPECT_EQ(Contents(doc), old);

  const fs::path paths[3] = {doc, second, third};
  const std::string texts[3] = {std::string(300000, 'a'), std::string(200000, 'b'), std::string(100000, 'c')};
  for (int round = 0; round < 6; ++round) {
    reader = readLock();
    EXPECT_TRUE(SavesAtOnce(paths, texts)) << "round " << round;
    EXPECT_EQ(LockOn(doc), F_RDLCK);
    ::close(reader);
    const std::string now = Contents(doc);
    ASSERT_TRUE(std::find(std::begin(texts), std::end(texts), now) != std::end(texts))
        << "round " << round << ": " << now.size() << " bytes, no save whole";
  }
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"look.lmtp", "second.lmtp", "third.lmtp"}));
}

// A process of root's in a PID namespace of its own, which other users may not look into, until the object goes.
class TOtherNamespace : public THeldChild {
 public:
  TOtherNamespace()
      : THeldChild([](int Hold) {
          if (::unshare(CLONE_NEWPID) != 0) return false;
          const pid_t init = ::fork();
          if (init == 0) {
            char byte;
            [[maybe_unused]] const ssize_t n = ::read(Hold, &byte, 1);
            ::_exit(0);
          }
          return init > 0;
        }) {}
  bool Lives() const { return Ready(); }
};

// Every in-place save holds a lock on the file for as long as it marks it: a write lock, or a read lock beside
// readers' locks. So a save that holds the file alone knows that the mark of a save on this system is no live save's,
// however alive its process seems: one killed in a PID namespace of its own (a sandbox) that a user cannot judge, as
// another user's namespace lives beside it; or one naming a process that lives on, written by one who may write the
// file. It takes the mark over, and puts back the copy the cut save left. A save on another machine sharing the folder
// may hold a lock this one does not see: its mark is waited for.
TEST(ReplaceFile, AMarkNoLiveSaveHolds_IsTakenOverByASaveThatHoldsTheFileAlone) {
  if (!MayGiveFilesAway()) GTEST_SKIP() << "other users take root, in a namespace that knows them";
  USERS_FOLDER(dir);
  const std::vector<gid_t> alice{Alice, Team}, bob{Bob, Team};
  const std::string old(3000, 'o');
  const auto cutHere = [&](const fs::path& Doc) {
    return KilledSave(Doc, std::string(20000, 'n'), [&] { return BecomeUser(Alice, alice); });
  };
  // A save cut short in a namespace of its own, where it is process 1.
  const auto cutInOwnNamespace = [&](const fs::path& Doc) {
    return InChild([&](std::string&) {
      if (::unshare(CLONE_NEWPID) != 0) return 100;
      const TChildEnd killed = cutHere(Doc);
      return killed.Signal == SIGSYS ? 0 : 1;
    });
  };
  // The holder's process made PID 1, which lives on, with its true start; on another machine, whose locks this one may
  // not see, where Machine is given.
  const auto namingALiveProcess = [&](const fs::path& Doc, const std::string& Machine = {}) {
    std::string mark = Attribute(Doc, "user.lumitrope.save").value_or("");
    if (!Machine.empty()) mark.replace(0, Machine.size(), Machine);
    std::string init;
    plat::file::ReadPlainFile("/proc/1/stat", 4096, init);
    std::string_view fields = std::string_view(init).substr(init.rfind(')') + 2);
    for (int field = 3; field < 22; ++field) fields.remove_prefix(fields.find(' ') + 1);
    mark = mark.substr(0, 24) + "-1-" + std::string(fields.substr(0, fields.find(' '))) + mark.substr(mark.find(' '));
    return As(Bob, bob, [&] { return SetAttribute(Doc, "user.lumitrope.save", mark); });
  };
  struct {
    const char* What;
    std::function<bool(const fs::path&)> Cut;
  } const cases[] = {
      {"a save killed in a PID namespace of its own",
       [&](const fs::path& Doc) {
         const TChildEnd end = cutInOwnNamespace(Doc);
         return end.Exited && end.Code == 0;
       }},
      {"a cut save's mark naming a process that lives on",
       [&](const fs::path& Doc) { return cutHere(Doc).Signal == SIGSYS && namingALiveProcess(Doc); }},
  };
  // Her file of two names in a folder of her group's, which Bob may write.
  const auto shared = [&](const fs::path& Folder) {
    fs::create_directories(Folder);
    const fs::path doc = Folder / "doc.lmtp";
    Write(doc, old);
    fs::create_hard_link(doc, Folder / "second.lmtp");
    return ::chown(Folder.c_str(), Alice, Team) == 0 && ::chmod(Folder.c_str(), 02775) == 0 &&
           ::chown(doc.c_str(), Alice, Team) == 0 && ::chmod(doc.c_str(), 0660) == 0;
  };
  const TOtherNamespace other;
  if (!other.Lives()) GTEST_SKIP() << "no PID namespace can be made here";
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const fs::path folder = dir / ("case" + std::to_string(n++)), doc = folder / "doc.lmtp";
    ASSERT_TRUE(shared(folder));
    ASSERT_TRUE(c.Cut(doc)) << "the save was not cut short";
    ASSERT_NE(Contents(doc), old);
    const auto start = std::chrono::steady_clock::now();
    const TChildEnd saved = FailingSaveAs(Alice, alice, folder / "second.lmtp");
    EXPECT_EQ(ReplaceResult(saved.Code), ReplaceResult::NotWritten) << saved.Said;
    EXPECT_NE(saved.Said.find("were put back"), std::string::npos) << saved.Said;
    EXPECT_LT(SecondsSince(start), 4.0) << "the save waited for a save that is gone";
    EXPECT_EQ(Contents(doc), old);
    EXPECT_EQ(Names(folder), (std::set<std::string>{"doc.lmtp", "second.lmtp"}));
  }

  const fs::path folder = dir / "elsewhere", doc = folder / "doc.lmtp";
  ASSERT_TRUE(shared(folder));
  ASSERT_EQ(cutHere(doc).Signal, SIGSYS) << "the save was not stopped";
  const std::string cut = Contents(doc), machine = Attribute(doc, "user.lumitrope.save").value_or("").substr(0, 8);
  ASSERT_TRUE(namingALiveProcess(doc, machine == "0badcafe" ? "0badcaff" : "0badcafe"));
  const TChildEnd waited = FailingSaveAs(Alice, alice, folder / "second.lmtp");
  EXPECT_EQ(ReplaceResult(waited.Code), ReplaceResult::NotCreated) << waited.Said;
  EXPECT_EQ(waited.Said, "another save of it is under way (process 1, on another machine or in another container)");
  EXPECT_EQ(Contents(doc), cut);
}

// A collaborator's in-place save of the owner's file, cut short, leaves its old bytes whole in a copy the owner can
// read, though she is not of the group the file is shared with: a load, and her own failing save, name it, and the
// collaborator's next save puts it back. Where no access list can let her read such a copy, the collaborator's
// save is refused and the file stays as it was.
TEST(ReplaceFile, ACollaboratorsCutSave_LeavesAWholeCopyTheOwnerCanRead) {
  if (!MayGiveFilesAway()) GTEST_SKIP() << "other users take root, in a namespace that knows them";
  USERS_FOLDER(dir);
  const fs::path folder = dir / "shared", doc = folder / "doc.lmtp";
  fs::create_directories(folder);
  ASSERT_EQ(::chown(folder.c_str(), Alice, Team), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
  const std::string old = "her whole project";
  const auto fresh = [&] {
    Write(doc, old);
    ASSERT_EQ(::chown(doc.c_str(), Alice, Team), 0);
    ASSERT_EQ(::chmod(doc.c_str(), 0660), 0);
  };
  fresh();
  const std::vector<gid_t> alice{Alice}, bob{Bob, Team};
  const TChildEnd killed = KilledSave(doc, std::string(20000, 'b'), [&] { return BecomeUser(Bob, bob); });
  ASSERT_EQ(killed.Signal, SIGSYS) << "the save was not stopped";
  ASSERT_NE(Contents(doc), old);
  const std::set<std::string> beside = Beside(folder, {"doc.lmtp"});
  ASSERT_EQ(beside.size(), 1u);
  const fs::path copy = folder / *beside.begin();

  const TChildEnd owner = InChild([&](std::string& Said) {
    if (!BecomeUser(Alice, alice)) return 100;
    const std::vector<std::string> shown = plat::file::CutSaveCopies(doc.string());
    if (shown != std::vector<std::string>{copy.string()}) return Said = "not shown the copy", 1;
    return plat::file::ReadPlainFile(copy.string(), 1 << 20, Said, &Said) ? 0 : 2;
  });
  EXPECT_EQ(owner.Code, 0);
  EXPECT_EQ(owner.Said, old);
  const TChildEnd ownersSave = FailingSaveAs(Alice, alice, doc);
  EXPECT_EQ(ReplaceResult(ownersSave.Code), ReplaceResult::NotWritten);
  EXPECT_NE(ownersSave.Said.find("its whole bytes from before that save are in " + copy.filename().string()),
            std::string::npos)
      << ownersSave.Said;
  const TChildEnd collaborators = FailingSaveAs(Bob, bob, doc);
  EXPECT_EQ(ReplaceResult(collaborators.Code), ReplaceResult::NotWritten);
  EXPECT_EQ(Contents(doc), old);
  EXPECT_EQ(Names(folder), std::set<std::string>{"doc.lmtp"});

  fresh();
  const TChildEnd refused = InChild([&](std::string& Said) {
    if (!BecomeUser(Bob, bob) || !FilterCall(__NR_fsetxattr, EOPNOTSUPP)) return 100;
    return int(Replace(doc, "his", &Said));
  });
  EXPECT_EQ(ReplaceResult(refused.Code), ReplaceResult::NotCreated);
  EXPECT_EQ(refused.Said, "no copy of its old bytes that its owner could read could be made: Operation not supported");
  EXPECT_EQ(Contents(doc), old);
  EXPECT_EQ(Names(folder), std::set<std::string>{"doc.lmtp"});
}

// Whether User with Groups may open Path for reading.
bool Reads(uid_t User, const std::vector<gid_t>& Groups, const fs::path& Path) {
  return As(User, Groups, [&] {
    const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
  });
}

// The copy of a file's old bytes is for its readers: a user or a group the file's access list shuts out, or a group
// its permissions shut out, may not read it either, though the file's group or anyone may read the file; whoever
// else reads the file reads the copy. So also where the copy cannot be of the file's group (its owner is not of it).
TEST(ReplaceFile, ACopyOfOldBytes_IsReadByNoOneTheFileShutsOut) {
  if (!MayGiveFilesAway()) GTEST_SKIP() << "other users take root, in a namespace that knows them";
  USERS_FOLDER(dir);
  constexpr uid_t Dave = 4325, Erin = 4327;
  constexpr gid_t Shut = 4326, Apart = 4330;
  const std::vector<gid_t> alice{Alice, Team}, bob{Bob, Team};
  const std::string shutUser =
      AccessList({{AclOwner, 6}, {AclUser, 0, Carol}, {AclGroup, 6}, {AclMask, 6}, {AclOthers, 4}});
  const std::string shutUserOfTheGroup =
      AccessList({{AclOwner, 6}, {AclUser, 0, Carol}, {AclGroup, 6}, {AclMask, 6}, {AclOthers, 0}});
  const std::string shutGroup =
      AccessList({{AclOwner, 6}, {AclGroup, 6}, {AclNamedGroup, 0, Shut}, {AclMask, 6}, {AclOthers, 4}});
  struct TUser {
    uid_t Id;
    std::vector<gid_t> Groups;
  };
  struct {
    const char* What;
    TUser Saver;
    gid_t Group;
    mode_t Mode;
    const std::string* List;
    TUser ShutOut, Reader;
    bool CopyLists = true;
  } const cases[] = {
      {"a user the list shuts out, the collaborator saving",
       {Bob, bob},
       Team,
       0664,
       &shutUser,
       {Carol, {Carol}},
       {Erin, {Erin}}},
      {"a user the list shuts out, the owner saving",
       {Alice, alice},
       Team,
       0664,
       &shutUser,
       {Carol, {Carol}},
       {Erin, {Erin}}},
      {"a user of the file's group the list shuts out",
       {Alice, alice},
       Team,
       0660,
       &shutUserOfTheGroup,
       {Carol, {Carol, Team}},
       {Bob, bob}},
      {"a group the list shuts out", {Alice, alice}, Team, 0664, &shutGroup, {Dave, {Dave, Shut}}, {Erin, {Erin}}},
      {"the file's group its permissions shut out, the owner not of it",
       {Alice, alice},
       Apart,
       0604,
       nullptr,
       {Dave, {Dave, Apart}},
       {Erin, {Erin}}},
      // Others then read neither.
      {"a user the list shuts out, where the copy can carry no list",
       {Alice, alice},
       Team,
       0664,
       &shutUser,
       {Carol, {Carol}},
       {Bob, bob},
       false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const fs::path folder = dir / ("case" + std::to_string(n++)), doc = folder / "doc.lmtp";
    fs::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), Alice, Team), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
    Write(doc, "her whole project");
    fs::create_hard_link(doc, folder / "second.lmtp");
    ASSERT_EQ(::chown(doc.c_str(), Alice, c.Group), 0);
    ASSERT_EQ(::chmod(doc.c_str(), c.Mode), 0);
    if (c.List && !SetAttribute(doc, "system.posix_acl_access", *c.List))
      GTEST_SKIP() << "the test folder keeps no access lists";
    ASSERT_FALSE(Reads(c.ShutOut.Id, c.ShutOut.Groups, doc));
    ASSERT_TRUE(Reads(c.Reader.Id, c.Reader.Groups, doc));
    const TChildEnd killed = KilledSave(doc, std::string(20000, 'n'), [&] {
      return BecomeUser(c.Saver.Id, c.Saver.Groups) && (c.CopyLists || FilterCall(__NR_fsetxattr, EOPNOTSUPP));
    });
    ASSERT_EQ(killed.Signal, SIGSYS) << "the save was not stopped";
    const std::set<std::string> copies = Beside(folder, {"doc.lmtp", "second.lmtp"});
    ASSERT_EQ(copies.size(), 1u);
    const fs::path copy = folder / *copies.begin();
    EXPECT_FALSE(Reads(c.ShutOut.Id, c.ShutOut.Groups, copy)) << "one the file shuts out reads its copy";
    EXPECT_TRUE(Reads(c.Reader.Id, c.Reader.Groups, copy));
    EXPECT_TRUE(Reads(Alice, {Alice}, copy)) << "the file's owner does not read its copy";
  }
}

// A file of two names in a folder the saver may not write is written in place: no name in that folder changes.
TEST(ReplaceFile, AFileOfTwoNamesInAFolderTheSaverMayNotWrite_IsWrittenInPlace) {
  if (!MayGiveFilesAway()) GTEST_SKIP() << "a folder its owner may not write takes a user whom the system holds to it";
  USERS_FOLDER(dir);
  const fs::path closed = dir / "closed", open = dir / "open";
  fs::create_directories(closed);
  fs::create_directories(open);
  const fs::path doc = closed / "look.lmtp", second = open / "second.lmtp";
  Write(doc, "old");
  fs::create_hard_link(doc, second);
  for (const fs::path& path : {closed, open, doc}) ASSERT_EQ(::chown(path.c_str(), Alice, Alice), 0);
  ASSERT_EQ(::chmod(closed.c_str(), 0555), 0);
  const TChildEnd end = InChild([&](std::string& Said) {
    if (!BecomeUser(Alice, {Alice})) return 100;
    return int(Replace(doc, "new", &Said));
  });
  ASSERT_TRUE(end.Exited && end.Code < 100) << end.Code;
  EXPECT_EQ(ReplaceResult(end.Code), ReplaceResult::Replaced) << end.Said;
  EXPECT_EQ(Contents(doc), "new");
  EXPECT_EQ(Contents(second), "new");
  EXPECT_EQ(Names(closed), std::set<std::string>{"look.lmtp"});
  EXPECT_EQ(Names(open), std::set<std::string>{"second.lmtp"});
}

// The temporaries of saves killed in a PID namespace that has ended (a container's) are cleared by the next save,
// as no process of theirs can be running; those of a namespace that still has a process are kept. Only a saver who
// sees every process can tell: root, in the first namespace.
TEST(ReplaceFile, TemporariesOfAnEndedPidNamespace_AreCleared_AndThoseOfALiveOneKept) {
  constexpr ino_t FirstNamespace = 0xEFFFFFFCu;
  if (!MayGiveFilesAway() || Inode("/proc/self/ns/pid") != FirstNamespace)
    GTEST_SKIP() << "only root in the first PID namespace sees every process";
  const testsupport::TempDir dir;
  const fs::path ended = dir / "ended.lmtp", live = dir / "live.lmtp";
  Write(ended, "old");
  Write(live, "old");
  // A namespace whose first process stays until told to go, while its second is stopped at its save's rename.
  int hold[2], ready[2];
  ASSERT_EQ(::pipe2(hold, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  const pid_t keeper = ::fork();
  if (keeper == 0) {
    ::close(hold[1]);
    ::close(ready[0]);
    if (::unshare(CLONE_NEWPID) != 0) ::_exit(100);
    const pid_t init = ::fork();
    if (init == 0) {
      const pid_t saver = ::fork();
      if (saver == 0) {
        if (StopAtRename()) Replace(live, "new");
        ::_exit(1);
      }
      ::waitpid(saver, nullptr, 0);
      char byte = 'r';
      // Told to go when the test closes its end.
      if (::write(ready[1], &byte, 1) == 1) {
        [[maybe_unused]] const ssize_t n = ::read(hold[0], &byte, 1);
      }
      ::_exit(0);
    }
    ::_exit(::waitpid(init, nullptr, 0) == init ? 0 : 101);
  }
  ::close(hold[0]);
  ::close(ready[1]);
  char byte;
  const bool started = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  // Another, made while the first lives so that it is told apart, whose only process is stopped alike: that ends it.
  const TChildEnd gone = InChild([&](std::string&) {
    if (::unshare(CLONE_NEWPID) != 0) return 100;
    const pid_t init = ::fork();
    if (init == 0) {
      if (StopAtRename()) Replace(ended, "new");
      ::_exit(1);
    }
    int status = 0;
    return ::waitpid(init, &status, 0) == init && WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS ? 0 : 101;
  });
  const auto temporariesOf = [&](const std::string& Name) {
    const std::set<std::string> names = Names(dir.Path());
    return std::count_if(names.begin(), names.end(), [&](const std::string& e) { return e.starts_with(Name + ".~"); });
  };
  if (started && gone.Code == 0) {
    EXPECT_EQ(temporariesOf("ended.lmtp"), 1);
    EXPECT_EQ(temporariesOf("live.lmtp"), 1);
    EXPECT_EQ(Replace(ended, "newer"), ReplaceResult::Replaced);
    EXPECT_EQ(Replace(live, "newer"), ReplaceResult::Replaced);
    EXPECT_EQ(temporariesOf("ended.lmtp"), 0) << "the ended namespace's temporary is still there";
    EXPECT_EQ(temporariesOf("live.lmtp"), 1) << "the live namespace's temporary is gone";
  }
  ::close(hold[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(keeper, &status, 0), keeper);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 100) GTEST_SKIP() << "no PID namespace can be made here";
  ASSERT_TRUE(started && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_EQ(gone.Code, 0);
  EXPECT_EQ(Replace(live, "newest"), ReplaceResult::Replaced);
  EXPECT_EQ(temporariesOf("live.lmtp"), 0) << "the namespace has ended, and its temporary is still there";
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"ended.lmtp", "live.lmtp"}));
}

// On a file system that keeps an access list a new file cannot be given as it was (NFSv4's, SMB's), a save writes
// the file in place, keeping it; a saver who may not write it in place is refused, saying which list.
TEST(ReplaceFile, AFileCarryingANetworkFileSystemsAccessList_IsWrittenInPlace_OrRefused) {
  const testsupport::TempDir dir;
  const fs::path doc = dir / "doc.lmtp";
  for (const char* list : {"system.nfs4_acl", "system.cifs_acl"}) {
    SCOPED_TRACE(list);
    Write(doc, "old");
    const ino_t before = Inode(doc);
    FakeList = list;
    std::string reason;
    EXPECT_EQ(Replace(doc, "new", &reason), ReplaceResult::Replaced) << reason;
    FakeList = nullptr;
    EXPECT_EQ(Contents(doc), "new");
    EXPECT_EQ(Inode(doc), before);
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"doc.lmtp"});
  }
  if (!MayGiveFilesAway()) return;
  // A stranger whom all may let write.
  USERS_FOLDER(users);
  const fs::path theirs = users / "doc.lmtp";
  Write(theirs, "old");
  ASSERT_EQ(::chown(theirs.c_str(), Alice, Alice), 0);
  ASSERT_EQ(::chmod(theirs.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(users.Path().c_str(), 0777), 0);
  FakeList = "system.nfs4_acl";
  const TChildEnd end = InChild([&](std::string& Said) {
    if (!BecomeUser(Carol, {Carol})) return 100;
    return int(Replace(theirs, "new", &Said));
  });
  FakeList = nullptr;
  ASSERT_TRUE(end.Exited && end.Code < 100) << end.Code;
  EXPECT_EQ(ReplaceResult(end.Code), ReplaceResult::NotCreated);
  EXPECT_EQ(end.Said, "its access list (system.nfs4_acl) could not be kept");
  EXPECT_EQ(Contents(theirs), "old");
}

// A size limit (ulimit -f) is to a save what a full disk is, on either path: the signal a write past it raises does
// not end the program, and the file keeps its old bytes.
TEST(ReplaceFile, ASizeLimit_FailsTheSaveLikeAFullDisk_WithoutEndingTheProgram) {
  const testsupport::TempDir dir;
  const fs::path one = dir / "one.lmtp", two = dir / "two.lmtp", second = dir / "second.lmtp";
  Write(one, "old");
  Write(two, "old");
  fs::create_hard_link(two, second);
  const std::string larger(20000, 'n');
  const TChildEnd end = InChild([&](std::string& Said) {
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit Limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &Limit);
    std::string reasons[2];
    const ReplaceResult results[] = {Replace(one, larger, &reasons[0]), Replace(two, larger, &reasons[1])};
    Said = reasons[0] + " | " + reasons[1];
    return int(results[0]) * 10 + int(results[1]);
  });
  ASSERT_TRUE(end.Exited) << "ended by signal " << end.Signal;
  EXPECT_EQ(end.Code, int(ReplaceResult::NotWritten) * 11);
  EXPECT_EQ(end.Said, "File too large | File too large");
  EXPECT_EQ(Contents(one), "old");
  EXPECT_EQ(Contents(second), "old");
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"one.lmtp", "second.lmtp", "two.lmtp"}));
}

// A link in /proc stands for a file a process holds; its text only describes it. One to a deleted file ("NAME
// (deleted)") or to a pipe names no file and is refused, rather than making a file of that name; one to a file
// that still has its name is followed.
TEST(ReplaceFile, ALinkInProcToADeletedFile_IsRefused_AndOneToANamedFileFollowed) {
  testsupport::TempDir dir;
  const auto held = [](const fs::path& Path) {
    Write(Path, "held");
    return ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  };
  const int deleted = held(dir / "gone.lmtp"), named = held(dir / "kept.lmtp");
  ASSERT_GE(deleted, 0);
  ASSERT_GE(named, 0);
  ASSERT_EQ(::unlink((dir / "gone.lmtp").c_str()), 0);
  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
  const auto entry = [](int Fd) { return fs::path("/proc/self/fd") / std::to_string(Fd); };
  fs::create_symlink(entry(deleted), dir / "via.lmtp");
  for (const fs::path& path : {entry(deleted), dir / "via.lmtp", entry(pipe[1])}) {
    SCOPED_TRACE(path);
    std::string reason;
    EXPECT_EQ(Replace(path, "new", &reason), ReplaceResult::NotCreated);
    EXPECT_EQ(reason, "a link in /proc to a deleted or unnamed file is not followed");
  }
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"kept.lmtp", "via.lmtp"}));

  EXPECT_EQ(Replace(entry(named), "new"), ReplaceResult::Replaced);
  EXPECT_EQ(Contents(dir / "kept.lmtp"), "new");
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"kept.lmtp", "via.lmtp"}));
  for (const int fd : {deleted, named, pipe[0], pipe[1]}) ::close(fd);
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
