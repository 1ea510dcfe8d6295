#include "file/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace plat::file {

namespace {

bool Fail(std::string* Reason, const std::string& Why) {
  if (Reason) *Reason = Why;
  return false;
}

// The system's words for the last error.
std::string SystemReason(int Error) { return std::generic_category().message(Error); }

// A bound as a person reads it.
std::string SizeText(std::size_t Bytes) {
  if (Bytes >= (1 << 20) && Bytes % (1 << 20) == 0) return std::to_string(Bytes >> 20) + " MB";
  if (Bytes >= (1 << 10) && Bytes % (1 << 10) == 0) return std::to_string(Bytes >> 10) + " KB";
  return std::to_string(Bytes) + " bytes";
}

bool TooLarge(std::string* Reason, std::size_t MaxBytes) { return Fail(Reason, "larger than " + SizeText(MaxBytes)); }

// A descriptor closed when it goes, also when a check raises.
class Descriptor {
 public:
  explicit Descriptor(int Fd = -1) : FFd(Fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(Descriptor&& Other) noexcept : FFd(std::exchange(Other.FFd, -1)) {}
  Descriptor& operator=(Descriptor&& Other) noexcept {
    if (this != &Other) {
      Reset();
      FFd = std::exchange(Other.FFd, -1);
    }
    return *this;
  }
  int Get() const { return FFd; }
  bool Valid() const { return FFd >= 0; }
  // The close's own error: for a written file it may be the first word of a full disk.
  int Close() {
    const int Result = ::close(std::exchange(FFd, -1));
    return Result == 0 ? 0 : errno;
  }

 private:
  void Reset() {
    if (FFd >= 0) ::close(std::exchange(FFd, -1));
  }
  int FFd;
};

template <class Bytes>
bool ReadWhole(const std::string& Path, std::size_t MaxBytes, Bytes& Out, std::string* Reason) {
  off_t Size = 0;
  const Descriptor Fd(OpenPlainFile(Path, Size, Reason));
  if (!Fd.Valid()) return false;
  if (Size > 0 && std::uint64_t(Size) > MaxBytes) return TooLarge(Reason, MaxBytes);
  Bytes Data;
  try {
    // Read through a small buffer into room made for the whole file: growing the container to read into it would
    // first zero every byte the read then writes.
    Data.reserve(std::size_t(std::max<off_t>(Size, 0)));
    char Chunk[1 << 16];
    for (;;) {
      const ssize_t N = ::read(Fd.Get(), Chunk, sizeof Chunk);
      if (N < 0 && errno == EINTR) continue;
      if (N < 0) return Fail(Reason, SystemReason(errno));
      if (N == 0) break;
      // A file that grows while it is read is still held to the bound.
      if (std::size_t(N) > MaxBytes - Data.size()) return TooLarge(Reason, MaxBytes);
      Data.insert(Data.end(), Chunk, Chunk + N);
    }
  } catch (const std::bad_alloc&) {
    return Fail(Reason, "out of memory");
  }
  Out = std::move(Data);
  return true;
}

// Up to Count bytes of the file at Offset, fewer only at its end; -1 with errno on an error.
ssize_t ReadAt(int Fd, char* Buffer, std::size_t Count, std::uint64_t Offset) {
  std::size_t Done = 0;
  while (Done < Count) {
    const ssize_t N = ::pread(Fd, Buffer + Done, Count - Done, off_t(Offset + Done));
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) return -1;
    if (N == 0) break;
    Done += std::size_t(N);
  }
  return ssize_t(Done);
}

// The first line break in [From, To), or To.
const char* FindBreak(const char* From, const char* To) {
  const auto* Lf = static_cast<const char*>(std::memchr(From, '\n', std::size_t(To - From)));
  const char* End = Lf ? Lf : To;
  const auto* Cr = static_cast<const char*>(std::memchr(From, '\r', std::size_t(End - From)));
  return Cr ? Cr : End;
}

// Splits the file into lines through one small buffer: a line within it is copied out, a longer one is measured
// first and then read straight into a string of its length, so no line is held twice and none grows by doubling.
class LineReader {
 public:
  LineReader(int Fd, std::size_t MaxBytes) : FFd(Fd), FMaxBytes(MaxBytes) {}

  bool Read(std::vector<std::string>& Lines, std::string* Reason) {
    FChunk.resize(ChunkBytes);
    std::uint64_t Pos = 0;  // where the next line starts
    bool AfterCr = false;   // the last line ended at a CR: an LF right after it belongs to it
    for (;;) {
      std::size_t Len = 0;
      if (!Fill(Pos, Len, Reason)) return false;
      if (Len == 0) return true;
      const char* Start = FChunk.data();
      const char* At = Start;
      const char* const End = Start + Len;
      if (AfterCr) {
        AfterCr = false;
        if (*At == '\n') ++At;
      }
      // Every line that ends inside the buffer.
      for (const char* Break; (Break = FindBreak(At, End)) != End;) {
        Lines.emplace_back(At, Break);
        if (*Break == '\r') {
          if (Break + 1 == End)
            AfterCr = true;
          else if (Break[1] == '\n')
            ++Break;
        }
        At = Break + 1;
      }
      Pos += std::uint64_t(At - Start);
      // The rest begins a line that ends past the buffer: read again from its start, unless it fills the buffer.
      if (At != Start || At == End) continue;
      std::uint64_t LineEnd = Pos + Len;
      char Break = 0;
      for (;;) {
        if (!Fill(LineEnd, Len, Reason)) return false;
        if (Len == 0) break;
        const char* Found = FindBreak(FChunk.data(), FChunk.data() + Len);
        LineEnd += std::uint64_t(Found - FChunk.data());
        if (Found != FChunk.data() + Len) {
          Break = *Found;
          break;
        }
      }
      std::string Line(std::size_t(LineEnd - Pos), '\0');
      const ssize_t Got = ReadAt(FFd, Line.data(), Line.size(), Pos);
      if (Got < 0) return Fail(Reason, SystemReason(errno));
      // A file cut short meanwhile ends where it now ends.
      Line.resize(std::size_t(Got));
      Lines.push_back(std::move(Line));
      Pos = LineEnd + (Break ? 1 : 0);
      AfterCr = Break == '\r';
    }
  }

 private:
  static constexpr std::size_t ChunkBytes = 1 << 16;

  // The buffer filled from Offset on; Len is 0 at the end of the file. Bytes past the bound are never kept: one
  // byte at it shows a file that grew beyond it.
  bool Fill(std::uint64_t Offset, std::size_t& Len, std::string* Reason) {
    const std::uint64_t Room = Offset <= FMaxBytes ? FMaxBytes - Offset : 0;
    const std::size_t Want = Room >= ChunkBytes ? ChunkBytes : std::size_t(Room) + 1;
    const ssize_t N = ReadAt(FFd, FChunk.data(), Want, Offset);
    if (N < 0) return Fail(Reason, SystemReason(errno));
    if (N > 0 && Offset + std::uint64_t(N) > FMaxBytes) return TooLarge(Reason, FMaxBytes);
    Len = std::size_t(N);
    return true;
  }

  int FFd;
  std::size_t FMaxBytes;
  std::vector<char> FChunk;
};

bool WriteAllAt(int Fd, std::span<const std::uint8_t> Data, std::uint64_t Offset, int& Error) {
  std::size_t Done = 0;
  while (Done < Data.size()) {
    const ssize_t N = ::pwrite(Fd, Data.data() + Done, Data.size() - Done, off_t(Offset + Done));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) {
      Error = N < 0 ? errno : ENOSPC;
      return false;
    }
    Done += std::size_t(N);
  }
  return true;
}

// All the bytes of From into To, both from their start; Copied is how many there were.
bool CopyAll(int From, int To, std::uint64_t& Copied, int& Error) {
  std::vector<std::uint8_t> Buffer(1 << 16);
  for (Copied = 0;;) {
    const ssize_t N = ReadAt(From, reinterpret_cast<char*>(Buffer.data()), Buffer.size(), Copied);
    if (N < 0) return Error = errno, false;
    if (N == 0) return true;
    if (!WriteAllAt(To, std::span(Buffer.data(), std::size_t(N)), Copied, Error)) return false;
    Copied += std::uint64_t(N);
  }
}

// The attributes a new file takes over from the one it replaces: its access list, which says who may use it beyond
// its permissions, and the user's own. The rest are the system's (security labels, capabilities).
constexpr const char* AccessList = "system.posix_acl_access";

struct TAttribute {
  std::string Name;
  std::string Value;
};

bool Kept(std::string_view Name) { return Name == AccessList || Name.substr(0, 5) == "user."; }

std::string Describe(std::string_view Name) {
  return Name == AccessList ? "its access list" : "its extended attribute " + std::string(Name);
}

// Where a save puts its file: a folder held open and a name in it, found by walking the path one part at a time,
// so that every later step works relative to the folder whatever the length of the path, and no link on the way
// is followed unchecked. An existing file is held too, so that what the new one keeps of it is all read from it.
struct TTarget {
  Descriptor Folder;
  std::string Name;
  bool Exists = false;
  Descriptor File;  // O_PATH
  struct stat Info {};
  std::vector<TAttribute> Attributes;
  std::string Tag;  // this machine's, in the names of temporaries
};

// As many links as the kernel follows in one path.
constexpr int MaxLinks = 40;

// The kernel's rule for links in shared folders (sticky and writable by all): only the saver's own links and the
// folder owner's are followed; another user's may have been placed there to make the saver write elsewhere.
bool MayFollow(int Folder, const struct stat& Link) {
  struct stat Info;
  if (::fstat(Folder, &Info) != 0) return false;
  const bool Shared = (Info.st_mode & S_ISVTX) && (Info.st_mode & S_IWOTH);
  return !Shared || Link.st_uid == ::geteuid() || Link.st_uid == Info.st_uid;
}

// A link in /proc stands for what a process holds (an open file, its folder), and its text only describes it: a
// deleted file's reads "NAME (deleted)", a pipe's "pipe:[N]". Followed as a path, it must lead to that very file.
bool LeadsToWhatItHolds(int Folder, const std::string& Name, const std::string& Text) {
  struct statfs Space;
  if (::fstatfs(Folder, &Space) != 0 || Space.f_type != PROC_SUPER_MAGIC) return true;
  struct stat Held, Named;
  return ::fstatat(Folder, Name.c_str(), &Held, 0) == 0 && ::fstatat(Folder, Text.c_str(), &Named, 0) == 0 &&
         Held.st_dev == Named.st_dev && Held.st_ino == Named.st_ino;
}

// What the link Name in Folder holds, once it passes those rules.
bool ReadLink(int Folder, const std::string& Name, const struct stat& Info, int& Links, std::string& Target,
              std::string& Why) {
  if (++Links > MaxLinks) return Why = SystemReason(ELOOP), false;
  if (!MayFollow(Folder, Info)) return Why = "a link another user placed in a shared folder is not followed", false;
  char Buffer[PATH_MAX];
  const ssize_t Len = ::readlinkat(Folder, Name.c_str(), Buffer, sizeof Buffer);
  if (Len < 0) return Why = SystemReason(errno), false;
  if (std::size_t(Len) == sizeof Buffer) return Why = SystemReason(ENAMETOOLONG), false;
  Target.assign(Buffer, std::size_t(Len));
  if (!LeadsToWhatItHolds(Folder, Name, Target))
    return Why = "a link in /proc to a deleted or unnamed file is not followed", false;
  return true;
}

bool WalkToLast(Descriptor& Folder, std::string_view Path, std::string& Last, int& Links, std::string& Why);

// Moves Folder into its folder Name, following a link there as the kernel would, after the check.
bool Enter(Descriptor& Folder, const std::string& Name, int& Links, std::string& Why) {
  if (Name.empty() || Name == ".") return true;
  struct stat Info;
  if (::fstatat(Folder.Get(), Name.c_str(), &Info, AT_SYMLINK_NOFOLLOW) != 0) return Why = SystemReason(errno), false;
  if (S_ISLNK(Info.st_mode)) {
    std::string Target, Last;
    return ReadLink(Folder.Get(), Name, Info, Links, Target, Why) && WalkToLast(Folder, Target, Last, Links, Why) &&
           Enter(Folder, Last, Links, Why);
  }
  // A link put in its place meanwhile is not followed: the open fails.
  Descriptor Next(::openat(Folder.Get(), Name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!Next.Valid()) return Why = SystemReason(errno), false;
  Folder = std::move(Next);
  return true;
}

// Moves Folder along Path (from the root when it begins with "/") to the folder of its last part, which is Last:
// empty, "." or ".." when the path names a folder.
bool WalkToLast(Descriptor& Folder, std::string_view Path, std::string& Last, int& Links, std::string& Why) {
  if (!Path.empty() && Path[0] == '/') {
    Descriptor Root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!Root.Valid()) return Why = SystemReason(errno), false;
    Folder = std::move(Root);
  }
  for (std::size_t Start = 0;;) {
    const std::size_t Slash = Path.find('/', Start);
    if (Slash == std::string_view::npos) {
      Last = Path.substr(Start);
      return true;
    }
    if (!Enter(Folder, std::string(Path.substr(Start, Slash - Start)), Links, Why)) return false;
    Start = Slash + 1;
  }
}

bool FindTarget(const std::string& Path, TTarget& Target, std::string& Why) {
  if (Path[0] != '/') {
    Target.Folder = Descriptor(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!Target.Folder.Valid()) return Why = SystemReason(errno), false;
  }
  int Links = 0;
  if (!WalkToLast(Target.Folder, Path, Target.Name, Links, Why)) return false;
  for (;;) {
    if (Target.Name.empty() || Target.Name == "." || Target.Name == "..") return Why = "not a plain file", false;
    struct stat Info;
    if (::fstatat(Target.Folder.Get(), Target.Name.c_str(), &Info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return Why = SystemReason(errno), false;
      Target.Exists = false;
      return true;
    }
    if (!S_ISLNK(Info.st_mode)) {
      Target.Exists = true;
      Target.Info = Info;
      return true;
    }
    std::string Link;
    if (!ReadLink(Target.Folder.Get(), Target.Name, Info, Links, Link, Why) ||
        !WalkToLast(Target.Folder, Link, Target.Name, Links, Why))
      return false;
  }
}

// Whether the saver is meant to leave the file alone: nobody may write it, or the saver may not. The first counts
// also for a saver whom the system lets write anything.
bool ReadOnly(const TTarget& Target) {
  if ((Target.Info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return ::faccessat(Target.Folder.Get(), Target.Name.c_str(), W_OK, AT_EACCESS) != 0 &&
         (errno == EACCES || errno == EROFS);
}

// Holds the file found, so that its owner, permissions and attributes are read from one file, whatever its name
// is given to meanwhile. A link put in its place is held as a link, and refused as no plain file.
bool HoldExisting(TTarget& Target, std::string& Why) {
  Target.File = Descriptor(::openat(Target.Folder.Get(), Target.Name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!Target.File.Valid() || ::fstat(Target.File.Get(), &Target.Info) != 0) return Why = SystemReason(errno), false;
  return true;
}

std::string ProcEntry(int Fd) { return "/proc/self/fd/" + std::to_string(Fd); }

// The held file opened again, by its name in its folder, which must still be that file: for a system without /proc.
Descriptor OpenByName(const TTarget& Target, int Flags, int& Error) {
  Descriptor Fd(
      ::openat(Target.Folder.Get(), Target.Name.c_str(), Flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat Info;
  if (!Fd.Valid() || ::fstat(Fd.Get(), &Info) != 0) return Error = errno, Descriptor();
  if (Info.st_dev != Target.Info.st_dev || Info.st_ino != Target.Info.st_ino) return Error = ESTALE, Descriptor();
  return Fd;
}

// The held file opened again for Flags, through its /proc entry where there is one.
Descriptor Reopen(const TTarget& Target, int Flags, int& Error) {
  Descriptor Fd(::open(ProcEntry(Target.File.Get()).c_str(), Flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (Fd.Valid()) return Fd;
  if (errno != ENOENT) return Error = errno, Descriptor();
  return OpenByName(Target, Flags, Error);
}

// A list or value the system hands out whole, into a string of the size it gives; it may grow in between, and is
// then asked for again.
template <class TRead>
bool ReadSized(const TRead& Read, std::string& Out, int& Error) {
  for (int Attempt = 0; Attempt < 8; ++Attempt) {
    const ssize_t Size = Read(nullptr, 0);
    if (Size < 0) return Error = errno, false;
    Out.resize(std::size_t(Size));
    if (Size == 0) return true;
    const ssize_t Got = Read(Out.data(), Out.size());
    if (Got >= 0) {
      Out.resize(std::size_t(Got));
      return true;
    }
    if (errno != ERANGE) return Error = errno, false;
  }
  return Error = ERANGE, false;
}

// The held file's attributes that the new one keeps. An O_PATH descriptor takes no attribute calls: its /proc entry
// does, which also reads the access list of a file the saver may write but not read.
bool ReadKeptAttributes(TTarget& Target, std::string& Why) {
  const std::string Entry = ProcEntry(Target.File.Get());
  Descriptor ByName;
  const auto List = [&](char* Buffer, std::size_t Size) {
    return ByName.Valid() ? ::flistxattr(ByName.Get(), Buffer, Size) : ::listxattr(Entry.c_str(), Buffer, Size);
  };
  std::string Names;
  int Error = 0;
  if (!ReadSized(List, Names, Error) && Error == ENOENT) {
    ByName = OpenByName(Target, O_RDONLY, Error);
    if (!ByName.Valid()) return Why = "its attributes could not be read: " + SystemReason(Error), false;
    Error = 0;
    ReadSized(List, Names, Error);
  }
  // A file system that keeps no attributes has none to lose.
  if (Error == EOPNOTSUPP) return true;
  if (Error != 0) return Why = "its attributes could not be read: " + SystemReason(Error), false;
  for (std::size_t At = 0; At < Names.size();) {
    const std::size_t End = std::min(Names.find('\0', At), Names.size());
    TAttribute Attribute{Names.substr(At, End - At), {}};
    At = End + 1;
    if (!Kept(Attribute.Name)) continue;
    const char* const Name = Attribute.Name.c_str();
    const auto Get = [&](char* Buffer, std::size_t Size) {
      return ByName.Valid() ? ::fgetxattr(ByName.Get(), Name, Buffer, Size)
                            : ::getxattr(Entry.c_str(), Name, Buffer, Size);
    };
    if (!ReadSized(Get, Attribute.Value, Error)) {
      // Taken off meanwhile.
      if (Error == ENODATA) continue;
      return Why = Describe(Attribute.Name) + " could not be read: " + SystemReason(Error), false;
    }
    Target.Attributes.push_back(std::move(Attribute));
  }
  return true;
}

// The old file's attributes on the new one, and no access list it did not have: a new file in a folder with a
// default list gets one. The user's own go first, as setting them takes write access that the list may take away.
bool KeepAttributes(int Fd, const std::vector<TAttribute>& Attributes, std::string& Why) {
  const TAttribute* List = nullptr;
  for (const TAttribute& Attribute : Attributes) {
    if (Attribute.Name == AccessList) {
      List = &Attribute;
      continue;
    }
    if (::fsetxattr(Fd, Attribute.Name.c_str(), Attribute.Value.data(), Attribute.Value.size(), 0) != 0)
      return Why = Describe(Attribute.Name) + " could not be kept: " + SystemReason(errno), false;
  }
  if (List && ::fsetxattr(Fd, AccessList, List->Value.data(), List->Value.size(), 0) != 0)
    return Why = Describe(AccessList) + " could not be kept: " + SystemReason(errno), false;
  if (!List && ::fremovexattr(Fd, AccessList) != 0 && errno != ENODATA && errno != EOPNOTSUPP)
    return Why = "the access list the folder gives new files could not be taken off: " + SystemReason(errno), false;
  return true;
}

// The replaced file's owner, group, attributes and permissions on the new one, in this order: a change of owner
// clears the set-id bits, and the permissions' group bits are the access list's mask. A saver who may not give the
// file away keeps its group; one who cannot keep that either is refused, since those who shared the file would
// lose it. Where the new file is owned alike already (so on file systems that give all files one owner), nothing
// is asked.
bool KeepAccess(int Fd, const TTarget& Target, std::string& Why) {
  const struct stat& Old = Target.Info;
  struct stat New;
  if (::fstat(Fd, &New) != 0) return Why = SystemReason(errno), false;
  if ((New.st_uid != Old.st_uid || New.st_gid != Old.st_gid) && ::fchown(Fd, Old.st_uid, Old.st_gid) != 0 &&
      ::fchown(Fd, uid_t(-1), Old.st_gid) != 0)
    return Why = "its group could not be kept", false;
  if (!KeepAttributes(Fd, Target.Attributes, Why)) return false;
  if (::fchmod(Fd, Old.st_mode & 07777) != 0) return Why = SystemReason(errno), false;
  return true;
}

// This machine's boot and PID namespace, hashed short; empty where /proc does not tell them. A temporary's process
// number means something only beside the same tag: another host sharing the folder, or a container, numbers its
// processes apart.
std::string SaverTag() {
  std::string Boot;
  struct stat Space;
  if (!ReadPlainFile("/proc/sys/kernel/random/boot_id", 64, Boot) || Boot.empty() ||
      ::stat("/proc/self/ns/pid", &Space) != 0)
    return {};
  std::uint64_t Hash = 14695981039346656037u;
  for (const char C : Boot + ":" + std::to_string(Space.st_dev) + ":" + std::to_string(Space.st_ino))
    Hash = (Hash ^ std::uint8_t(C)) * 1099511628211u;
  char Text[16];
  const auto End = std::to_chars(Text, Text + sizeof Text, Hash >> 16 | std::uint64_t(1) << 48, 16).ptr;
  // The leading 1 keeps the width; the 12 digits after it are the tag.
  return std::string(Text + 1, End);
}

constexpr std::size_t TagLength = 12;

// A name for a temporary beside Name, unique to this save: the name part is kept short so that a long file name
// still leaves room for the suffix. A name of this form with this machine's tag, whose process is gone, is a killed
// save's.
std::string TemporaryStem(const std::string& Name) { return Name.substr(0, 96) + ".~"; }

std::string TemporaryName(const TTarget& Target, int Attempt) {
  const auto Stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const auto Thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
  return TemporaryStem(Target.Name) + (Target.Tag.empty() ? "x" : Target.Tag) + "-" + std::to_string(::getpid()) + "-" +
         std::to_string(Thread % 1000000) + "-" + std::to_string((Stamp + Attempt) % 1000000000);
}

// The process a temporary's name belongs to when it carries Tag, or 0 for a name of another form or machine.
pid_t TemporaryOwner(std::string_view Entry, std::string_view Stem, std::string_view Tag) {
  if (Tag.empty() || Entry.substr(0, Stem.size()) != Stem) return 0;
  Entry.remove_prefix(Stem.size());
  if (Entry.substr(0, Tag.size()) != Tag || Entry.substr(Tag.size(), 1) != "-") return 0;
  Entry.remove_prefix(Tag.size() + 1);
  pid_t Pid = 0;
  const char* const End = Entry.data() + Entry.size();
  auto [At, Error] = std::from_chars(Entry.data(), End, Pid);
  // Two more numbers, each after a "-".
  for (int Part = 0; Part < 2; ++Part) {
    if (Error != std::errc() || At == End || *At != '-') return 0;
    std::uint64_t Number = 0;
    const auto Next = std::from_chars(At + 1, End, Number);
    At = Next.ptr;
    Error = Next.ec;
  }
  return Error == std::errc() && At == End && Pid > 0 ? Pid : 0;
}

// Removes the temporaries that killed saves of this file left, whether named for want of unnamed files or killed
// between linking and renaming: only plain files of the saver's own, carrying this machine's tag, named for a
// process certainly gone (a save of this process, or of one still running, may be writing its own). Names of
// another form are left alone: their process may be one this saver cannot see.
void ClearStaleTemporaries(const TTarget& Target) {
  if (Target.Tag.size() != TagLength) return;
  const int Fd = ::openat(Target.Folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Fd < 0) return;
  DIR* const Folder = ::fdopendir(Fd);
  if (!Folder) {
    ::close(Fd);
    return;
  }
  const std::string Stem = TemporaryStem(Target.Name);
  while (const dirent* Entry = ::readdir(Folder)) {
    const pid_t Pid = TemporaryOwner(Entry->d_name, Stem, Target.Tag);
    if (Pid == 0 || Pid == ::getpid() || ::kill(Pid, 0) == 0 || errno != ESRCH) continue;
    struct stat Info;
    if (::fstatat(Fd, Entry->d_name, &Info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(Info.st_mode) &&
        Info.st_uid == ::geteuid())
      ::unlinkat(Fd, Entry->d_name, 0);
  }
  ::closedir(Folder);
}

// The file systems that make no file without a name (and kernels that know none) say so in these ways.
bool NoUnnamedFiles(int Error) { return Error == EOPNOTSUPP || Error == EISDIR || Error == EINVAL; }

// A new file that no one else may open before it stands for the one it replaces; a file made where there was none
// takes the usual permissions at once.
mode_t NewFileMode(const TTarget& Target) { return Target.Exists ? 0600 : 0666; }

// A named new file in the target's folder, for where no file can be made without a name; Temp is its name.
Descriptor MakeNamedFile(const TTarget& Target, int Flags, std::string& Temp, int& Error) {
  Descriptor Fd;
  for (int Attempt = 0; Attempt < 16 && !Fd.Valid(); ++Attempt) {
    Temp = TemporaryName(Target, Attempt);
    Fd = Descriptor(
        ::openat(Target.Folder.Get(), Temp.c_str(), Flags | O_CREAT | O_EXCL | O_CLOEXEC, NewFileMode(Target)));
    Error = errno;
    if (!Fd.Valid() && Error != EEXIST) break;
  }
  return Fd;
}

// Writes Data into Fd, made to stand for the replaced file; only bytes on the disk may replace the old ones, as a
// crash after the rename must not leave an empty file.
ReplaceResult WriteNewFile(int Fd, const TTarget& Target, std::span<const std::uint8_t> Data, std::string& Why) {
  if (Target.Exists && !KeepAccess(Fd, Target, Why)) return ReplaceResult::NotCreated;
  int Error = 0;
  if (!WriteAllAt(Fd, Data, 0, Error)) return Why = SystemReason(Error), ReplaceResult::NotWritten;
  if (::fsync(Fd) != 0) return Why = SystemReason(errno), ReplaceResult::NotWritten;
  return ReplaceResult::Replaced;
}

// Gives the whole new file the target's name: a new name at once, an existing one through a temporary name
// renamed over it (the only moment the new file has another name, with all its bytes).
enum class TLinked { Done, Failed, Unsupported };
TLinked LinkInPlace(int Fd, const TTarget& Target, int& Error) {
  const std::string Self = ProcEntry(Fd);
  const auto link = [&](const std::string& Name) {
    if (::linkat(AT_FDCWD, Self.c_str(), Target.Folder.Get(), Name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    // Without /proc the descriptor itself is linked, which the system allows to few.
    const int ProcError = errno;
    if (ProcError != ENOENT && ProcError != ENOTDIR) return ProcError;
    return ::linkat(Fd, "", Target.Folder.Get(), Name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
  };
  if (!Target.Exists) {
    Error = link(Target.Name);
    // A file that appeared meanwhile is replaced like any other.
    if (Error == 0) return TLinked::Done;
    if (Error != EEXIST) return Error == ENOENT || Error == EPERM ? TLinked::Unsupported : TLinked::Failed;
  }
  for (int Attempt = 0; Attempt < 16; ++Attempt) {
    const std::string Temp = TemporaryName(Target, Attempt);
    Error = link(Temp);
    if (Error == EEXIST) continue;
    if (Error == ENOENT || Error == EPERM) return TLinked::Unsupported;
    if (Error != 0) return TLinked::Failed;
    if (::renameat(Target.Folder.Get(), Temp.c_str(), Target.Folder.Get(), Target.Name.c_str()) == 0)
      return TLinked::Done;
    Error = errno;
    ::unlinkat(Target.Folder.Get(), Temp.c_str(), 0);
    return TLinked::Failed;
  }
  return TLinked::Failed;
}

// Where no file can be made without a name: a named temporary, renamed over the target when whole and removed when
// the save fails. A save killed midway leaves it; the next save of the same file clears it.
ReplaceResult ReplaceThroughNamedFile(const TTarget& Target, std::span<const std::uint8_t> Data, std::string& Why) {
  std::string Temp;
  int Error = 0;
  Descriptor Fd = MakeNamedFile(Target, O_WRONLY, Temp, Error);
  if (!Fd.Valid()) return Why = SystemReason(Error), ReplaceResult::NotCreated;
  ReplaceResult Result = WriteNewFile(Fd.Get(), Target, Data, Why);
  if (const int CloseError = Fd.Close(); CloseError != 0 && Result == ReplaceResult::Replaced)
    Why = SystemReason(CloseError), Result = ReplaceResult::NotWritten;
  if (Result == ReplaceResult::Replaced &&
      ::renameat(Target.Folder.Get(), Temp.c_str(), Target.Folder.Get(), Target.Name.c_str()) != 0)
    Why = SystemReason(errno), Result = ReplaceResult::NotWritten;
  if (Result != ReplaceResult::Replaced) ::unlinkat(Target.Folder.Get(), Temp.c_str(), 0);
  return Result;
}

// A copy of the held file's bytes, without a name, in its folder; Size is how many there are. Where no file can be
// made without a name, a named one loses its name at once (a save killed in between leaves what the next clears).
Descriptor CopyOf(const TTarget& Target, int File, std::uint64_t& Size, std::string& Why) {
  Descriptor Copy(::openat(Target.Folder.Get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  int Error = errno;
  if (!Copy.Valid() && NoUnnamedFiles(Error)) {
    std::string Temp;
    Copy = MakeNamedFile(Target, O_RDWR, Temp, Error);
    if (Copy.Valid()) ::unlinkat(Target.Folder.Get(), Temp.c_str(), 0);
  }
  if (!Copy.Valid() || !CopyAll(File, Copy.Get(), Size, Error))
    return Why = "no copy of its old bytes could be made: " + SystemReason(Error), Descriptor();
  return Copy;
}

// A file of more than one name is written where it is, so that every name holds the new bytes: renaming a new file
// over one name would leave the others on the old bytes. Its owner, permissions and attributes stay as they are. A
// copy of the old bytes puts them back when the new ones do not all reach the disk; a save killed midway may leave
// it half written.
ReplaceResult WriteInPlace(const TTarget& Target, std::span<const std::uint8_t> Data, std::string& Why) {
  int Error = 0;
  const Descriptor File = Reopen(Target, O_RDWR, Error);
  if (!File.Valid()) return Why = SystemReason(Error), ReplaceResult::NotCreated;
  std::uint64_t OldSize = 0;
  const Descriptor Copy = CopyOf(Target, File.Get(), OldSize, Why);
  if (!Copy.Valid()) return ReplaceResult::NotCreated;
  const auto Write = [&] {
    if (!WriteAllAt(File.Get(), Data, 0, Error)) return false;
    if (::ftruncate(File.Get(), off_t(Data.size())) != 0 || ::fsync(File.Get()) != 0) return Error = errno, false;
    return true;
  };
  if (Write()) return ReplaceResult::Replaced;
  Why = SystemReason(Error);
  std::uint64_t Restored = 0;
  if (!CopyAll(Copy.Get(), File.Get(), Restored, Error) || ::ftruncate(File.Get(), off_t(OldSize)) != 0 ||
      ::fsync(File.Get()) != 0)
    Why += "; its old bytes could not all be put back";
  return ReplaceResult::NotWritten;
}

}  // namespace

int OpenPlainFile(const std::string& Path, off_t& Size, std::string* Reason) {
  if (Path.empty()) return Fail(Reason, "no file name"), -1;
  // Not blocking: a pipe would otherwise hold the open until someone writes to it.
  const int Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (Fd < 0) return Fail(Reason, SystemReason(errno)), -1;
  // Pipes and devices can be endless, and the type is read from what was opened, not from the name again.
  struct stat Info;
  if (::fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode)) {
    ::close(Fd);
    return Fail(Reason, "not a plain file"), -1;
  }
  Size = Info.st_size;
  return Fd;
}

bool ReadPlainFile(const std::string& Path, std::size_t MaxBytes, std::vector<std::uint8_t>& Out,
                   std::string* Reason) {
  return ReadWhole(Path, MaxBytes, Out, Reason);
}

bool ReadPlainFile(const std::string& Path, std::size_t MaxBytes, std::string& Out, std::string* Reason) {
  return ReadWhole(Path, MaxBytes, Out, Reason);
}

bool ReadPlainFileLines(const std::string& Path, std::size_t MaxBytes, std::vector<std::string>& Lines,
                        std::string* Reason, const std::function<void(std::string_view Head)>& Head) {
  off_t Size = 0;
  const Descriptor Fd(OpenPlainFile(Path, Size, Reason));
  if (!Fd.Valid()) return false;
  if (Size > 0 && std::uint64_t(Size) > MaxBytes) return TooLarge(Reason, MaxBytes);
  if (Head) {
    char Start[HeadBytes];
    const ssize_t Len = ReadAt(Fd.Get(), Start, std::min(sizeof Start, MaxBytes), 0);
    if (Len < 0) return Fail(Reason, SystemReason(errno));
    Head(std::string_view(Start, std::size_t(Len)));
  }
  std::vector<std::string> Read;
  try {
    if (!LineReader(Fd.Get(), MaxBytes).Read(Read, Reason)) return false;
  } catch (const std::bad_alloc&) {
    return Fail(Reason, "out of memory");
  }
  Lines = std::move(Read);
  return true;
}

ReplaceResult ReplaceFile(const std::string& Path, std::span<const std::uint8_t> Data, std::string* Reason) {
  std::string Why;
  const auto Refuse = [&](ReplaceResult Result) {
    Fail(Reason, Why);
    return Result;
  };
  const auto Done = [&](ReplaceResult Result) { return Result == ReplaceResult::Replaced ? Result : Refuse(Result); };
  if (Path.empty()) return Why = "no file name", Refuse(ReplaceResult::NotCreated);
  TTarget Target;
  if (!FindTarget(Path, Target, Why)) return Refuse(ReplaceResult::NotCreated);
  if (Target.Exists) {
    if (!HoldExisting(Target, Why)) return Refuse(ReplaceResult::NotCreated);
    // A device or a folder is no document or picture: renaming over it would take it away.
    if (!S_ISREG(Target.Info.st_mode)) return Why = "not a plain file", Refuse(ReplaceResult::NotCreated);
    if (ReadOnly(Target)) return Why = "read-only", Refuse(ReplaceResult::NotCreated);
  }
  Target.Tag = SaverTag();
  ClearStaleTemporaries(Target);
  if (Target.Exists && Target.Info.st_nlink > 1) return Done(WriteInPlace(Target, Data, Why));
  if (Target.Exists && !ReadKeptAttributes(Target, Why)) return Refuse(ReplaceResult::NotCreated);
  Descriptor Fd(::openat(Target.Folder.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, NewFileMode(Target)));
  if (!Fd.Valid()) {
    if (!NoUnnamedFiles(errno)) return Why = SystemReason(errno), Refuse(ReplaceResult::NotCreated);
    return Done(ReplaceThroughNamedFile(Target, Data, Why));
  }
  if (const ReplaceResult Result = WriteNewFile(Fd.Get(), Target, Data, Why); Result != ReplaceResult::Replaced)
    return Refuse(Result);
  // Its bytes are on the disk already (the flush said so), so closing it can report nothing more.
  int Error = 0;
  switch (LinkInPlace(Fd.Get(), Target, Error)) {
    case TLinked::Done: return ReplaceResult::Replaced;
    case TLinked::Failed: return Why = SystemReason(Error), Refuse(ReplaceResult::NotWritten);
    case TLinked::Unsupported: break;
  }
  return Done(ReplaceThroughNamedFile(Target, Data, Why));
}

}  // namespace plat::file
