#include "file/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/capability.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "file/File_p.h"
#include "file/Save_p.h"

namespace plat::file {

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

namespace {

// Where Fd's next bytes from At on lie, as [Data, Hole), both at most End: End where there are none. A file system
// that tells no holes has none.
void NextBytes(int Fd, std::uint64_t At, std::uint64_t End, std::uint64_t& Data, std::uint64_t& Hole) {
  const off_t Found = ::lseek(Fd, off_t(At), SEEK_DATA);
  if (Found < 0) {
    Data = errno == ENXIO ? End : At;
    Hole = End;
    return;
  }
  Data = std::min(std::uint64_t(Found), End);
  const off_t Next = ::lseek(Fd, Found, SEEK_HOLE);
  Hole = Next < 0 ? End : std::min(std::uint64_t(Next), End);
}

// Zeros over what To holds in [From, To's end or Until): where it holds nothing, it reads as zeros already.
bool ZeroOver(int To, std::uint64_t From, std::uint64_t Until, const std::vector<std::uint8_t>& Zeros, int& Error) {
  for (std::uint64_t At = From, Data = 0, Hole = 0; At < Until; At = Hole) {
    NextBytes(To, At, Until, Data, Hole);
    for (std::uint64_t Put = Data; Put < Hole;) {
      const std::size_t N = std::size_t(std::min<std::uint64_t>(Zeros.size(), Hole - Put));
      if (!WriteAllAt(To, std::span(Zeros.data(), N), Put, Error)) return false;
      Put += N;
    }
  }
  return true;
}

}  // namespace

// All the bytes of From into To, both from their start, To then ending where From does; Copied is how many there
// were. Where From has a hole (anyone who may write a file may make it a terabyte long so, at no cost) nothing is
// written but zeros over bytes To holds there: a copy takes no more room than its file does.
bool CopyAll(int From, int To, std::uint64_t& Copied, int& Error) {
  struct stat Source, Target;
  if (::fstat(From, &Source) != 0 || ::fstat(To, &Target) != 0) return Error = errno, false;
  std::vector<std::uint8_t> Buffer(1 << 16);
  const std::vector<std::uint8_t> Zeros(Buffer.size());
  std::uint64_t End = std::uint64_t(Source.st_size), Reached = 0;
  for (std::uint64_t At = 0, Data = 0, Hole = 0; At < End; At = Hole) {
    NextBytes(From, At, End, Data, Hole);
    if (!ZeroOver(To, At, std::min(Data, std::uint64_t(Target.st_size)), Zeros, Error)) return false;
    for (std::uint64_t Put = Data; Put < Hole;) {
      const ssize_t N = ReadAt(From, reinterpret_cast<char*>(Buffer.data()),
                               std::size_t(std::min<std::uint64_t>(Buffer.size(), Hole - Put)), Put);
      if (N < 0) return Error = errno, false;
      // Cut shorter meanwhile: it ends here.
      if (N == 0) {
        End = Hole = Put;
        break;
      }
      if (!WriteAllAt(To, std::span(Buffer.data(), std::size_t(N)), Put, Error)) return false;
      Put += std::uint64_t(N);
      Reached = Put;
    }
  }
  // Cut where To was longer, grown where From ends in a hole.
  if ((std::uint64_t(Target.st_size) > End || Reached < End) && ::ftruncate(To, off_t(End)) != 0)
    return Error = errno, false;
  Copied = End;
  return true;
}

std::vector<TAclEntry> ReadAcl(const std::string& Bytes) {
  const auto Number = [&](std::size_t At, int Size) {
    std::uint32_t Value = 0;
    for (int Byte = Size - 1; Byte >= 0; --Byte) Value = Value << 8 | std::uint8_t(Bytes[At + std::size_t(Byte)]);
    return Value;
  };
  constexpr std::size_t HeadSize = 4, EntrySize = 8;
  std::vector<TAclEntry> Entries;
  if (Bytes.size() < HeadSize || (Bytes.size() - HeadSize) % EntrySize != 0 || Number(0, 4) != 2) return Entries;
  for (std::size_t At = HeadSize; At < Bytes.size(); At += EntrySize)
    Entries.push_back({std::uint16_t(Number(At, 2)), std::uint16_t(Number(At + 2, 2)), Number(At + 4, 4)});
  return Entries;
}

std::string AclBytes(const std::vector<TAclEntry>& Entries) {
  std::string Bytes;
  const auto Put = [&](std::uint32_t Value, int Size) {
    for (int Byte = 0; Byte < Size; ++Byte) Bytes += char(Value >> (8 * Byte) & 0xff);
  };
  Put(2, 4);
  for (const TAclEntry& Entry : Entries) Put(Entry.Kind, 2), Put(Entry.Permissions, 2), Put(Entry.Id, 4);
  return Bytes;
}

namespace {

// The attributes a new file takes over from the one it replaces: its access list, which says who may use it beyond
// its permissions, and the user's own, but for the program's marks. The rest are the system's (security labels,
// capabilities).
bool Kept(std::string_view Name) {
  return Name == AccessList || (Name.substr(0, 5) == "user." && !OwnAttribute(Name));
}

// Access lists of network file systems, which a new file cannot be given as the old one had it (the server derives
// parts of them from owner and permissions): a file carrying one is written in place, keeping it. Some are read
// only when asked for by name.
constexpr const char* ForeignLists[] = {"system.nfs4_acl", "system.nfs4_dacl", "system.nfs4_sacl",
                                        "system.cifs_acl", "system.cifs_ntsd", "system.cifs_ntsd_full",
                                        "system.smb3_acl", "system.smb3_ntsd", "system.smb3_ntsd_full"};

std::string Describe(std::string_view Name) {
  if (Name == AccessList) return "its access list";
  if (Name.substr(0, 7) == "system.") return "its access list (" + std::string(Name) + ")";
  return "its extended attribute " + std::string(Name);
}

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

}  // namespace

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

namespace {

// Whether the saver is meant to leave the file alone: nobody may write it, or the saver may not. The first counts
// also for a saver whom the system lets write anything.
bool ReadOnly(const TTarget& Target) {
  if ((Target.Info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return ::faccessat(Target.Folder.Get(), Target.Name.c_str(), W_OK, AT_EACCESS) != 0 &&
         (errno == EACCES || errno == EROFS);
}

}  // namespace

// Holds the file found, so that its owner, permissions and attributes are read from one file, whatever its name
// is given to meanwhile. A link put in its place is held as a link, and refused as no plain file.
bool HoldExisting(TTarget& Target, std::string& Why) {
  Target.File = Descriptor(::openat(Target.Folder.Get(), Target.Name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!Target.File.Valid() || ::fstat(Target.File.Get(), &Target.Info) != 0) return Why = SystemReason(errno), false;
  return true;
}

std::string ProcEntry(int Fd) { return "/proc/self/fd/" + std::to_string(Fd); }

namespace {

// The held file opened again, by its name in its folder, which must still be that file: for a system without /proc.
Descriptor OpenByName(const TTarget& Target, int Flags, int& Error) {
  Descriptor Fd(
      ::openat(Target.Folder.Get(), Target.Name.c_str(), Flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat Info;
  if (!Fd.Valid() || ::fstat(Fd.Get(), &Info) != 0) return Error = errno, Descriptor();
  if (Info.st_dev != Target.Info.st_dev || Info.st_ino != Target.Info.st_ino) return Error = ESTALE, Descriptor();
  return Fd;
}

}  // namespace

Descriptor Reopen(const TTarget& Target, int Flags, int& Error) {
  Descriptor Fd(::open(ProcEntry(Target.File.Get()).c_str(), Flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (Fd.Valid()) return Fd;
  if (errno != ENOENT) return Error = errno, Descriptor();
  return OpenByName(Target, Flags, Error);
}

void SyncFolder(const TTarget& Target) {
  const Descriptor Folder(::openat(Target.Folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (Folder.Valid()) ::fsync(Folder.Get());
}

namespace {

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
  for (const char* Name : ForeignLists) {
    const ssize_t Size =
        ByName.Valid() ? ::fgetxattr(ByName.Get(), Name, nullptr, 0) : ::getxattr(Entry.c_str(), Name, nullptr, 0);
    if (Size >= 0) {
      Target.ForeignList = Name;
      break;
    }
    if (errno != ENODATA && errno != EOPNOTSUPP)
      return Why = Describe(Name) + " could not be read: " + SystemReason(errno), false;
  }
  // A file system that keeps no attributes has none to lose.
  if (Error == EOPNOTSUPP) return true;
  if (Error != 0) return Why = "its attributes could not be read: " + SystemReason(Error), false;
  for (std::size_t At = 0; At < Names.size();) {
    const std::size_t End = std::min(Names.find('\0', At), Names.size());
    TAttribute Attribute{Names.substr(At, End - At), {}};
    At = End + 1;
    Target.Marked = Target.Marked || IsSaveMark(Attribute.Name);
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
// file to its owner, or to its group, sets OwnerLost: the new file would take it from them. Where the new file is
// owned alike already (so on file systems that give all files one owner), nothing is asked.
bool KeepAccess(int Fd, const TTarget& Target, std::string& Why, bool& OwnerLost) {
  const struct stat& Old = Target.Info;
  struct stat New;
  if (::fstat(Fd, &New) != 0) return Why = SystemReason(errno), false;
  if ((New.st_uid != Old.st_uid || New.st_gid != Old.st_gid) && ::fchown(Fd, Old.st_uid, Old.st_gid) != 0)
    return OwnerLost = true, false;
  if (!KeepAttributes(Fd, Target.Attributes, Why)) return false;
  if (::fchmod(Fd, Old.st_mode & 07777) != 0) return Why = SystemReason(errno), false;
  return true;
}

constexpr std::string_view Unknown = "00000000";

// A short hash of Text, never all zeros.
std::string HashPart(std::string_view Text) {
  std::uint64_t Hash = 14695981039346656037u;
  for (const char C : Text) Hash = (Hash ^ std::uint8_t(C)) * 1099511628211u;
  const std::uint32_t Short = std::uint32_t(Hash ^ Hash >> 32);
  char Digits[16];
  // The leading 1 keeps the width; the eight digits after it are the part.
  const auto End = std::to_chars(Digits, Digits + sizeof Digits, std::uint64_t(Short ? Short : 1) | 1ull << 32, 16).ptr;
  return std::string(Digits + 1, End);
}

std::string NamespacePart(const struct stat& Namespace) {
  return HashPart(std::to_string(Namespace.st_dev) + ":" + std::to_string(Namespace.st_ino));
}

// Where this save runs, for the names of its temporaries: this machine, its boot and its PID namespace, each hashed
// short; empty where /proc does not tell the last two. A temporary's process number means something only beside
// the same boot and namespace: another host sharing the folder, or a container, numbers its processes apart. The
// machine tells an earlier boot's temporaries, whose processes are all gone.
std::string SaverTag() {
  std::string Machine, Boot;
  struct stat Namespace;
  if (!ReadPlainFile("/proc/sys/kernel/random/boot_id", 64, Boot) || Boot.empty() ||
      ::stat("/proc/self/ns/pid", &Namespace) != 0)
    return {};
  const bool KnowMachine =
      (ReadPlainFile("/etc/machine-id", 64, Machine) || ReadPlainFile("/var/lib/dbus/machine-id", 64, Machine)) &&
      !Machine.empty();
  return (KnowMachine ? HashPart(Machine) : std::string(Unknown)) + HashPart(Boot) + NamespacePart(Namespace);
}

}  // namespace

// A long name still leaves room for the rest.
std::string TemporaryStem(const std::string& Name) {
  std::size_t Length = std::min<std::size_t>(Name.size(), 96);
  while (Length > 0 && Length < Name.size() && (std::uint8_t(Name[Length]) & 0xC0) == 0x80) --Length;
  return Name.substr(0, Length) + ".~";
}

namespace {

std::string TemporaryName(const TTarget& Target, int Attempt) {
  const auto Stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const auto Thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
  return TemporaryStem(Target.Name) + (Target.Tag.empty() ? "x" : Target.Tag) + "-" + std::to_string(::getpid()) + "-" +
         std::to_string(Thread % 1000000) + "-" + std::to_string((Stamp + Attempt) % 1000000000);
}

constexpr std::string_view CopySuffix = ".old";

}  // namespace

// Its inode in the name lets a save look at only the copies that may be the file's.
std::string CopyName(const TTarget& Target, int Attempt) {
  const auto Stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  return TemporaryStem(Target.Name) + (Target.Tag.empty() ? "x" : Target.Tag) + "-" + std::to_string(::getpid()) +
         "-" + std::to_string(Target.Info.st_ino) + "-" + std::to_string((Stamp + Attempt) % 1000000000) +
         std::string(CopySuffix);
}

bool ReadTemporary(std::string_view Entry, TTemporary& Out) {
  Out.Copy = Entry.size() > CopySuffix.size() && Entry.substr(Entry.size() - CopySuffix.size()) == CopySuffix;
  if (Out.Copy) Entry.remove_suffix(CopySuffix.size());
  Out.Tag = Entry.substr(0, TagLength);
  if (Entry.size() <= TagLength || Entry[TagLength] != '-' ||
      Out.Tag.find_first_not_of("0123456789abcdef") != std::string_view::npos)
    return false;
  const char* const End = Entry.data() + Entry.size();
  auto [At, Error] = std::from_chars(Entry.data() + TagLength + 1, End, Out.Pid);
  // Two more numbers, each after a "-".
  std::uint64_t Numbers[2] = {};
  for (std::uint64_t& Number : Numbers) {
    if (Error != std::errc() || At == End || *At != '-') return false;
    const auto Next = std::from_chars(At + 1, End, Number);
    At = Next.ptr;
    Error = Next.ec;
  }
  Out.First = Numbers[0];
  return Error == std::errc() && At == End && Out.Pid > 0;
}

namespace {

// Whether the process Pid is numbered in the first PID namespace alone, as its status tells anyone: so for one whose
// namespace this saver may not read.
bool OnlyInFirstNamespace(std::string_view Pid) {
  std::string Status;
  if (!ReadPlainFile("/proc/" + std::string(Pid) + "/status", 1 << 16, Status)) return false;
  const std::size_t At = Status.find("\nNSpid:");
  if (At == std::string::npos) return false;
  std::string_view Numbers(Status);
  Numbers = Numbers.substr(At + 7, Numbers.find('\n', At + 1) - At - 7);
  const std::size_t First = Numbers.find_first_not_of(" \t");
  return First != std::string_view::npos && Numbers.find_first_of(" \t", First) == std::string_view::npos;
}

// The PID namespaces that have a process, as parts of a tag; false where that cannot be known. Only the first
// namespace sees every process, and only a saver who may read every process's namespace (root) sees them all: a
// user cannot read other users', so a namespace that seems empty may be one of theirs.
bool LiveNamespaces(std::vector<std::string>& Parts) {
  // The first PID namespace's inode number is fixed; /proc must be its own, showing this process as itself.
  constexpr ino_t FirstNamespace = 0xEFFFFFFCu;
  struct stat Own;
  char Self[32];
  const ssize_t Len = ::readlink("/proc/self", Self, sizeof Self);
  if (::stat("/proc/self/ns/pid", &Own) != 0 || Own.st_ino != FirstNamespace || Len <= 0 ||
      std::string_view(Self, std::size_t(Len)) != std::to_string(::getpid()))
    return false;
  DIR* const Processes = ::opendir("/proc");
  if (!Processes) return false;
  bool Known = true;
  while (const dirent* Entry = ::readdir(Processes)) {
    const std::string_view Name = Entry->d_name;
    if (Name.find_first_not_of("0123456789") != std::string_view::npos) continue;
    struct stat Namespace;
    if (::stat(("/proc/" + std::string(Name) + "/ns/pid").c_str(), &Namespace) == 0)
      Parts.push_back(NamespacePart(Namespace));
    // A process that ended meanwhile has none.
    else if (errno != ENOENT && errno != ESRCH && !OnlyInFirstNamespace(Name)) {
      Known = false;
      break;
    }
  }
  ::closedir(Processes);
  return Known;
}

}  // namespace

std::string ProcessStart(pid_t Pid) {
  std::string Stat;
  if (!ReadPlainFile("/proc/" + std::to_string(Pid) + "/stat", 4096, Stat)) return {};
  // The fields after the name, which may hold anything but ends at the last ")": the state is the third, the start
  // the twenty-second.
  const std::size_t Name = Stat.rfind(')');
  if (Name == std::string::npos) return {};
  std::string_view Fields = std::string_view(Stat).substr(Name + 1);
  for (int Field = 2; Field < 22; ++Field) {
    const std::size_t Space = Fields.find(' ');
    if (Space == std::string_view::npos) return {};
    Fields.remove_prefix(Space + 1);
  }
  return std::string(Fields.substr(0, Fields.find_first_of(" \n")));
}

bool TGone::operator()(const TTemporary& Temp, std::string_view Start) {
  const auto Part = [](std::string_view Tag, int Index) {
    return Tag.substr(std::size_t(Index) * PartLength, PartLength);
  };
  if (Temp.Tag.size() != TagLength || FTag.size() != TagLength) return false;
  if (Part(Temp.Tag, 1) != Part(FTag, 1)) return Part(Temp.Tag, 0) == Part(FTag, 0) && Part(FTag, 0) != Unknown;
  if (Part(Temp.Tag, 2) == Part(FTag, 2)) {
    // A process of this saver's own may be saving meanwhile, on another thread.
    if (Temp.Pid == ::getpid()) return !Start.empty() && Start != ProcessStart(::getpid());
    if (::kill(Temp.Pid, 0) != 0 && errno == ESRCH) return true;
    // Its number given to a later process.
    const std::string Now = Start.empty() ? std::string() : ProcessStart(Temp.Pid);
    return !Now.empty() && Now != Start;
  }
  if (!FAsked) {
    FAsked = true;
    FKnown = LiveNamespaces(FLive);
  }
  return FKnown && std::find(FLive.begin(), FLive.end(), Part(Temp.Tag, 2)) == FLive.end();
}

namespace {

// Clears what killed saves of this file left beside it: only plain files of the saver's own, named as its new files
// are, of a process certainly gone. Names of another form, and copies of old bytes, are left alone: the in-place
// save finds those by what they carry, not by their names.
void TidyFolder(const TTarget& Target) {
  if (Target.Tag.size() != TagLength) return;
  const int Fd = ::openat(Target.Folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Fd < 0) return;
  DIR* const Folder = ::fdopendir(Fd);
  if (!Folder) {
    ::close(Fd);
    return;
  }
  const std::string Stem = TemporaryStem(Target.Name);
  TGone Gone(Target.Tag);
  while (const dirent* Entry = ::readdir(Folder)) {
    const std::string_view Name = Entry->d_name;
    const std::size_t Mark = Name.rfind(".~");
    TTemporary Temp;
    if (Mark == std::string_view::npos || !ReadTemporary(Name.substr(Mark + 2), Temp) || Temp.Copy ||
        Name.substr(0, Mark + 2) != Stem)
      continue;
    struct stat Info;
    if (Gone(Temp) && ::fstatat(Fd, Entry->d_name, &Info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(Info.st_mode) &&
        Info.st_uid == ::geteuid())
      ::unlinkat(Fd, Entry->d_name, 0);
  }
  ::closedir(Folder);
}

// A new file that no one else may open before it stands for the one it replaces; a file made where there was none
// takes the usual permissions at once.
mode_t NewFileMode(const TTarget& Target) { return Target.Exists ? 0600 : 0666; }

}  // namespace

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

int LinkUnnamed(int Fd, int Folder, const std::string& Name) {
  if (::linkat(AT_FDCWD, ProcEntry(Fd).c_str(), Folder, Name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  // Without /proc the descriptor itself is linked, which the system allows to few.
  const int ProcError = errno;
  if (ProcError != ENOENT && ProcError != ENOTDIR) return ProcError;
  return ::linkat(Fd, "", Folder, Name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

namespace {

// Writes Data into Fd, made to stand for the replaced file; only bytes on the disk may replace the old ones, as a
// crash after the rename must not leave an empty file. OwnerLost is set, and nothing written, where the new file
// cannot have the old one's owner and group.
ReplaceResult WriteNewFile(int Fd, const TTarget& Target, std::span<const std::uint8_t> Data, std::string& Why,
                           bool& OwnerLost) {
  if (Target.Exists && !KeepAccess(Fd, Target, Why, OwnerLost)) return ReplaceResult::NotCreated;
  int Error = 0;
  if (!WriteAllAt(Fd, Data, 0, Error)) return Why = SystemReason(Error), ReplaceResult::NotWritten;
  if (::fsync(Fd) != 0) return Why = SystemReason(errno), ReplaceResult::NotWritten;
  return ReplaceResult::Replaced;
}

// Gives the whole new file the target's name: a new name at once, an existing one through a temporary name
// renamed over it (the only moment the new file has another name, with all its bytes).
enum class TLinked { Done, Failed, Unsupported };
TLinked LinkInPlace(int Fd, const TTarget& Target, int& Error) {
  const auto link = [&](const std::string& Name) { return LinkUnnamed(Fd, Target.Folder.Get(), Name); };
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
ReplaceResult ReplaceThroughNamedFile(const TTarget& Target, std::span<const std::uint8_t> Data, std::string& Why,
                                      bool& OwnerLost) {
  std::string Temp;
  int Error = 0;
  Descriptor Fd = MakeNamedFile(Target, O_WRONLY, Temp, Error);
  if (!Fd.Valid()) return Why = SystemReason(Error), ReplaceResult::NotCreated;
  ReplaceResult Result = WriteNewFile(Fd.Get(), Target, Data, Why, OwnerLost);
  if (const int CloseError = Fd.Close(); CloseError != 0 && Result == ReplaceResult::Replaced)
    Why = SystemReason(CloseError), Result = ReplaceResult::NotWritten;
  if (Result == ReplaceResult::Replaced &&
      ::renameat(Target.Folder.Get(), Temp.c_str(), Target.Folder.Get(), Target.Name.c_str()) != 0)
    Why = SystemReason(errno), Result = ReplaceResult::NotWritten;
  if (Result != ReplaceResult::Replaced) ::unlinkat(Target.Folder.Get(), Temp.c_str(), 0);
  return Result;
}

// A new file in the target's folder, without a name until it is whole and on the disk, then given the target's.
ReplaceResult ReplaceThroughNewFile(const TTarget& Target, std::span<const std::uint8_t> Data, std::string& Why,
                                    bool& OwnerLost) {
  Descriptor Fd(::openat(Target.Folder.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, NewFileMode(Target)));
  if (!Fd.Valid()) {
    if (!NoUnnamedFiles(errno)) return Why = SystemReason(errno), ReplaceResult::NotCreated;
    return ReplaceThroughNamedFile(Target, Data, Why, OwnerLost);
  }
  if (const ReplaceResult Result = WriteNewFile(Fd.Get(), Target, Data, Why, OwnerLost);
      Result != ReplaceResult::Replaced)
    return Result;
  // Its bytes are on the disk already (the flush said so), so closing it can report nothing more.
  int Error = 0;
  switch (LinkInPlace(Fd.Get(), Target, Error)) {
    case TLinked::Done:
      return ReplaceResult::Replaced;
    case TLinked::Failed:
      return Why = SystemReason(Error), ReplaceResult::NotWritten;
    case TLinked::Unsupported:
      break;
  }
  return ReplaceThroughNamedFile(Target, Data, Why, OwnerLost);
}

// The kernel's rule for files in shared folders (sticky, and writable by others than their owner): a file owned by
// neither the saver nor the folder's owner is not opened for writing by its name, whatever the machine sets
// (fs.protected_regular). Another user may have placed it there to catch what the saver writes.
bool MayWriteInFolder(const TTarget& Target) {
  struct stat Folder;
  if (::fstat(Target.Folder.Get(), &Folder) != 0) return false;
  const bool Shared = (Folder.st_mode & S_ISVTX) && (Folder.st_mode & (S_IWGRP | S_IWOTH));
  return !Shared || Target.Info.st_uid == ::geteuid() || Target.Info.st_uid == Folder.st_uid;
}

// Whether the saver may give files away (root): it could give a new file back to the old one's owner.
bool MayGiveFilesAway() {
  __user_cap_header_struct Header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct Caps[_LINUX_CAPABILITY_U32S_3] = {};
  return ::syscall(SYS_capget, &Header, Caps) == 0 && (Caps[0].effective & (1u << CAP_CHOWN)) != 0;
}

bool InGroup(gid_t Group) {
  if (::getegid() == Group) return true;
  const int Count = ::getgroups(0, nullptr);
  if (Count <= 0) return false;
  std::vector<gid_t> Groups(std::size_t(Count), 0);
  const int Got = ::getgroups(Count, Groups.data());
  return Got > 0 && std::find(Groups.begin(), Groups.begin() + Got, Group) != Groups.begin() + Got;
}

// Whether the file's owner lets the saver write it as one of its group, or by name in its access list (the mask
// applied), rather than only as anyone may.
bool WritableByGrant(const TTarget& Target) {
  const auto List = std::find_if(Target.Attributes.begin(), Target.Attributes.end(),
                                 [](const TAttribute& Attribute) { return Attribute.Name == AccessList; });
  if (List == Target.Attributes.end()) return (Target.Info.st_mode & S_IWGRP) && InGroup(Target.Info.st_gid);
  const std::vector<TAclEntry> Entries = ReadAcl(List->Value);
  constexpr std::uint16_t Write = 2;
  std::uint16_t Allowed = 7;
  for (const TAclEntry& Entry : Entries)
    if (Entry.Kind == AclMask) Allowed = Entry.Permissions;
  bool Granted = false;
  for (const TAclEntry& Entry : Entries) {
    const std::uint16_t Permissions = Entry.Permissions & Allowed;
    // An entry naming the saver decides alone, as the system's own check does.
    if (Entry.Kind == AclUser && Entry.Id == ::geteuid()) return (Permissions & Write) != 0;
    if ((Entry.Kind == AclOwningGroup && InGroup(Target.Info.st_gid)) || (Entry.Kind == AclGroup && InGroup(Entry.Id)))
      Granted = Granted || (Permissions & Write) != 0;
  }
  return Granted;
}

// Whether the saver may write the file where it is: its own, one it could give back to its owner (root), or one its
// owner lets it write through the group or by name. One it may write only as anyone may could be another user's,
// placed to catch what the saver writes; a new file could not keep its owner and group either.
bool MayWriteInPlace(const TTarget& Target) {
  return Target.Info.st_uid == ::geteuid() || MayGiveFilesAway() || WritableByGrant(Target);
}

// Whether someone else may have given the file the name it is saved by, linking a file they may not write for the
// saver to overwrite: they may write the folder, and this system lets anyone link any file (fs.protected_hardlinks
// off, the kernel's own default).
bool NameMayBePlanted(const TTarget& Target) {
  struct stat Folder;
  if (::fstat(Target.Folder.Get(), &Folder) != 0) return true;
  const bool OthersWrite =
      (Folder.st_mode & (S_IWGRP | S_IWOTH)) || (Folder.st_uid != ::geteuid() && (Folder.st_mode & S_IWUSR));
  std::string Guard;
  return OthersWrite && !(ReadPlainFile("/proc/sys/fs/protected_hardlinks", 16, Guard) && Guard.substr(0, 1) == "1");
}

// The file written where it is where the saver may (see MayWriteInPlace), else refused as a new file that cannot
// keep its owner and group is.
ReplaceResult InPlace(const TTarget& Target, std::span<const std::uint8_t> Data, std::string& Why) {
  if (!MayWriteInPlace(Target)) {
    Why = Target.ForeignList.empty() ? "its group could not be kept"
                                     : Describe(Target.ForeignList) + " could not be kept";
    return ReplaceResult::NotCreated;
  }
  if (Target.Info.st_nlink > 1 && NameMayBePlanted(Target)) {
    Why =
        "a file of more than one name in a folder others may write is not written, as this system lets anyone "
        "link any file";
    return ReplaceResult::NotCreated;
  }
  return WriteInPlace(Target, Data, Why);
}

// A size limit (ulimit -f) raises SIGXFSZ at a write past it, which ends the program unless ignored: ignored, the
// write fails like one on a full disk, and the old bytes stay or are put back. A handler the program set is kept.
void IgnoreFileSizeSignal() {
  struct sigaction Old {};
  if (::sigaction(SIGXFSZ, nullptr, &Old) == 0 && !(Old.sa_flags & SA_SIGINFO) && Old.sa_handler == SIG_DFL)
    ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

ReplaceResult ReplaceFile(const std::string& Path, std::span<const std::uint8_t> Data, std::string* Reason) {
  IgnoreFileSizeSignal();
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
    if (!MayWriteInFolder(Target))
      return Why = "another user's file in a shared folder is not written", Refuse(ReplaceResult::NotCreated);
  }
  Target.Tag = SaverTag();
  TidyFolder(Target);
  bool Restored = false;
  std::string Pending;
  // A failed save says what a cut one left: the bytes it put back, or where they are.
  const auto Finish = [&](ReplaceResult Result, const std::string& Copy) {
    if (Result != ReplaceResult::Replaced) Why += CutNotes(Restored, Copy);
    return Done(Result);
  };
  if (Target.Exists) {
    if (!ReadKeptAttributes(Target, Why)) return Refuse(ReplaceResult::NotCreated);
    // Every name of the file is to see the new bytes, and an access list a new file cannot carry is to stay.
    if (Target.Info.st_nlink > 1 || !Target.ForeignList.empty()) return Done(InPlace(Target, Data, Why));
    if (!PutBackBeforeReplacing(Target, Why, Restored, Pending)) return Refuse(ReplaceResult::NotCreated);
  }
  bool OwnerLost = false;
  const ReplaceResult Result = ReplaceThroughNewFile(Target, Data, Why, OwnerLost);
  // A new file would take the file from its owner: it is written where it is instead, and says itself where
  // what a cut save left is.
  if (OwnerLost) return Finish(InPlace(Target, Data, Why), {});
  return Finish(Result, Pending);
}

}  // namespace plat::file
