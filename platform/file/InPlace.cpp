// Writing a file where it is: held against other saves, with a copy of its old bytes beside it until the new ones are
// on the disk, and the bytes a cut save left put back only from a copy that provably is that save's.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "file/File.h"
#include "file/File_p.h"
#include "file/Save_p.h"

namespace plat::file {

namespace {

// An in-place save marks the file it writes (who saves it, and the word of the copy that holds its last whole bytes
// while the new ones may be half written) and the copy it makes of the old bytes (the file it is of, and that word).
// Only one who may write a file sets its attributes; a name, or a file put beside, proves nothing.
constexpr std::string_view OwnPrefix = "user.lumitrope.";
constexpr const char* SaveMark = "user.lumitrope.save";
constexpr const char* TakerMark = "user.lumitrope.take";
constexpr const char* CopyMark = "user.lumitrope.copy";
constexpr std::string_view None = "-";

// How long a save waits for another's in-place write of the same file, and for programs that only read it.
constexpr std::chrono::seconds WriterWait(5);
constexpr std::chrono::seconds ReaderWait(1);

bool ReadAttribute(int Fd, const char* Name, std::string& Value, int& Error) {
  return ReadSized([&](char* Buffer, std::size_t Size) { return ::fgetxattr(Fd, Name, Buffer, Size); }, Value, Error);
}

bool SetAttribute(int Fd, const char* Name, const std::string& Value, int Flags) {
  return ::fsetxattr(Fd, Name, Value.data(), Value.size(), Flags) == 0;
}

// A file's mark: its holder (TAG-PID-START, or none when no save is under way) and the word of the copy holding its
// last whole bytes (none when the file is whole).
struct TMark {
  std::string Holder{None};
  std::string Copy{None};
};

// A text no save wrote stands for no one.
TMark ReadMark(std::string_view Text) {
  TMark Mark;
  const std::size_t Space = Text.find(' ');
  if (Space == std::string_view::npos) return Mark;
  Mark.Holder = Text.substr(0, Space);
  Mark.Copy = Text.substr(Space + 1);
  return Mark;
}

std::string MarkText(const TMark& Mark) { return Mark.Holder + " " + Mark.Copy; }

bool ReadHolder(std::string_view Holder, TTemporary& Process, std::string_view& Start) {
  const std::size_t StartAt = Holder.rfind('-');
  if (StartAt == std::string_view::npos || StartAt == 0) return false;
  const std::size_t PidAt = Holder.rfind('-', StartAt - 1);
  if (PidAt == std::string_view::npos) return false;
  Process.Tag = Holder.substr(0, PidAt);
  Start = Holder.substr(StartAt + 1);
  const char* const End = Holder.data() + StartAt;
  const auto [At, Error] = std::from_chars(Holder.data() + PidAt + 1, End, Process.Pid);
  return Error == std::errc() && At == End && Process.Pid > 0;
}

bool HolderGone(std::string_view Holder, TGone& Gone) {
  TTemporary Process;
  std::string_view Start;
  return Holder == None || !ReadHolder(Holder, Process, Start) || Gone(Process, Start);
}

// Whether the holder runs on this very system, in whatever PID namespace: it then holds a lock on the file for as
// long as it holds the mark, as every save does, which a save on another machine sharing the folder may not.
bool OnThisSystem(std::string_view Holder, std::string_view OwnTag) {
  TTemporary Process;
  std::string_view Start;
  constexpr std::size_t MachineAndBoot = 2 * PartLength;
  return ReadHolder(Holder, Process, Start) && Process.Tag.size() == TagLength && OwnTag.size() == TagLength &&
         OwnTag.substr(0, PartLength) != "00000000" &&
         Process.Tag.substr(0, MachineAndBoot) == OwnTag.substr(0, MachineAndBoot);
}

// Who holds the file, for a message.
std::string HolderText(std::string_view Holder, std::string_view OwnTag) {
  TTemporary Process;
  std::string_view Start;
  if (!ReadHolder(Holder, Process, Start)) return {};
  return " (process " + std::to_string(Process.Pid) +
         (Process.Tag == OwnTag ? "" : ", on another machine or in another container") + ")";
}

// The file as no other can be: its device and inode, and its birth where the file system keeps it, which tells it
// from a later file given the inode of a deleted one.
std::string Identity(int Fd) {
  struct statx Info {};
  if (::statx(Fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &Info) != 0) return {};
  const std::string Birth = (Info.stx_mask & STATX_BTIME) ? std::to_string(Info.stx_btime.tv_sec) + "." +
                                                                 std::to_string(Info.stx_btime.tv_nsec)
                                                           : std::string(None);
  return std::to_string(Info.stx_dev_major) + ":" + std::to_string(Info.stx_dev_minor) + ":" +
         std::to_string(Info.stx_ino) + ":" + Birth;
}

bool KnowsBirth(const std::string& Id) { return !Id.empty() && !Id.ends_with(None); }

// A word no one can guess, tying a copy to the mark of the one save that made it, after the saver's user: one who may
// only read the file cannot change its mark, so cannot have a copy of another user's shown for it. Empty where no
// word can be had.
std::string NewWord() {
  unsigned char Bytes[16];
  for (std::size_t Got = 0; Got < sizeof Bytes;) {
    const ssize_t N = ::getrandom(Bytes + Got, sizeof Bytes - Got, 0);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return {};
    Got += std::size_t(N);
  }
  std::string Word = std::to_string(::geteuid()) + ".";
  for (const unsigned char Byte : Bytes) {
    Word += "0123456789abcdef"[Byte >> 4];
    Word += "0123456789abcdef"[Byte & 15];
  }
  return Word;
}

// What an in-place save holds while it writes: the file open for writing, locked against other saves where readers'
// locks let it, and its mark where the file system keeps one. Given up, the mark still says which copy holds the
// file's last whole bytes, if any does.
class THold {
 public:
  THold() = default;
  THold(const THold&) = delete;
  THold& operator=(const THold&) = delete;
  ~THold() { Leave(FMark.Copy); }

  // The mark says no save holds the file, and that Copy's copy holds its last whole bytes (none: the file is whole).
  void Leave(const std::string& Copy) {
    if (!Marked) return;
    Marked = false;
    if (Copy == None)
      ::fremovexattr(File.Get(), SaveMark);
    else
      SetAttribute(File.Get(), SaveMark, MarkText({std::string(None), Copy}), XATTR_REPLACE);
  }
  // The mark names Copy's copy while the save holds the file.
  bool Say(const std::string& Copy) {
    const TMark Mark{Holder, Copy};
    if (!SetAttribute(File.Get(), SaveMark, MarkText(Mark), XATTR_REPLACE)) return false;
    FMark = Mark;
    return true;
  }
  void Took(const TMark& Mark) {
    Marked = true;
    FMark = Mark;
  }
  const std::string& Named() const { return FMark.Copy; }

  Descriptor File;
  std::string Holder;
  bool Marked = false;

 private:
  TMark FMark;
};

enum class TTake { Taken, NoMarks, Busy };

// Takes the file's mark: made where there is none, or taken over from a save certainly gone (cut short, or failed
// leaving the file's whole bytes in a copy). Only one saver takes one over, the one that makes the take mark; one
// left by a saver killed within those few steps is cleared only by a saver holding the lock. A saver that holds the
// file alone (Locked) knows that no save of this system holds a mark, however alive its process seems: one in a PID
// namespace this saver may not look into, or a number anyone who may write the file could have put there.
TTake TakeSaveMark(THold& Hold, TGone& Gone, bool Locked, std::string_view OwnTag, std::string& Why) {
  const int Fd = Hold.File.Get();
  const auto Left = [&](std::string_view Holder) {
    return HolderGone(Holder, Gone) || (Locked && OnThisSystem(Holder, OwnTag));
  };
  const TMark Ours{Hold.Holder, std::string(None)};
  if (SetAttribute(Fd, SaveMark, MarkText(Ours), XATTR_CREATE)) return Hold.Took(Ours), TTake::Taken;
  if (errno != EEXIST) return TTake::NoMarks;
  std::string Text;
  int Error = 0;
  Why = "another save of it is under way";
  // Taken off meanwhile: looked at again.
  if (!ReadAttribute(Fd, SaveMark, Text, Error)) return Error == ENODATA ? TTake::Busy : TTake::NoMarks;
  const TMark Found = ReadMark(Text);
  if (!Left(Found.Holder)) return Why += HolderText(Found.Holder, OwnTag), TTake::Busy;
  if (!SetAttribute(Fd, TakerMark, Hold.Holder, XATTR_CREATE)) {
    if (errno != EEXIST) return TTake::NoMarks;
    std::string Taker;
    if (ReadAttribute(Fd, TakerMark, Taker, Error) && Left(Taker)) {
      if (Locked) ::fremovexattr(Fd, TakerMark);
    } else {
      Why += HolderText(Taker, OwnTag);
    }
    return TTake::Busy;
  }
  std::string Now;
  const TMark Taken{Hold.Holder, Found.Copy};
  const bool Took = ReadAttribute(Fd, SaveMark, Now, Error) && Now == Text &&
                    SetAttribute(Fd, SaveMark, MarkText(Taken), XATTR_REPLACE);
  ::fremovexattr(Fd, TakerMark);
  if (!Took) return TTake::Busy;
  Hold.Took(Taken);
  return TTake::Taken;
}

// A read lock on the file beside the readers' locks that keep a save from locking it for writing: every save holds a
// lock on the file for as long as it marks it, so that one holding the file alone knows no save of this system does.
bool LockBesideReaders(int Fd) {
  struct flock Lock {};
  Lock.l_type = F_RDLCK;
  Lock.l_whence = SEEK_SET;
  return ::fcntl(Fd, F_OFD_SETLK, &Lock) == 0;
}

// Opens the held file for writing and holds it against other in-place saves: by a lock on it where one can be had,
// and by its mark. A lock only programs that read the file hold stops a save for a moment only (anyone who may
// read a file may lock it so): the mark, which only one who may write the file can set, keeps savers apart then.
// Where the file system keeps no marks the lock alone does, and the save waits for it.
bool TakeFile(const TTarget& Target, THold& Hold, std::string& Why) {
  int Error = 0;
  Hold.File = Reopen(Target, O_RDWR, Error);
  if (!Hold.File.Valid()) return Why = SystemReason(Error), false;
  const int Fd = Hold.File.Get();
  Hold.Holder =
      (Target.Tag.empty() ? "x" : Target.Tag) + "-" + std::to_string(::getpid()) + "-" + ProcessStart(::getpid());
  TGone Gone(Target.Tag);
  const auto Begun = std::chrono::steady_clock::now();
  // Locked: the file is held alone. Shared: beside readers' locks, or where the file system keeps no locks.
  bool Locked = false, Shared = false, Marks = true;
  for (auto Pause = std::chrono::milliseconds(1);; Pause = std::min(Pause * 2, std::chrono::milliseconds(10))) {
    const auto Waited = std::chrono::steady_clock::now() - Begun;
    if (!Locked && !Shared) {
      struct flock Lock {};
      Lock.l_type = F_WRLCK;
      Lock.l_whence = SEEK_SET;
      if (::fcntl(Fd, F_OFD_SETLK, &Lock) == 0) {
        Locked = true;
      } else if (errno == EINTR) {
        continue;
      } else if (errno != EAGAIN && errno != EACCES) {
        // A file system that keeps no locks.
        Shared = true;
      } else {
        struct flock Held {};
        Held.l_type = F_WRLCK;
        Held.l_whence = SEEK_SET;
        if (::fcntl(Fd, F_OFD_GETLK, &Held) == 0 && Held.l_type == F_UNLCK) continue;
        const bool Readers = Held.l_type == F_RDLCK;
        if (Readers && Marks && Waited >= ReaderWait && LockBesideReaders(Fd)) {
          Shared = true;
        } else if (Waited >= WriterWait) {
          Why = std::string(Readers ? "a program reading it" : "another program writing it") + " keeps it locked" +
                (Held.l_pid > 0 ? " (process " + std::to_string(Held.l_pid) + ")" : "");
          return false;
        } else {
          std::this_thread::sleep_for(Pause);
          continue;
        }
      }
    }
    if (!Marks) {
      if (Locked || Shared) return true;
      continue;
    }
    switch (TakeSaveMark(Hold, Gone, Locked, Target.Tag, Why)) {
      case TTake::Taken:
        return true;
      case TTake::NoMarks:
        // Only the lock keeps savers apart: readers' locks are waited for after all.
        Marks = false;
        if (!Locked && Shared && Waited < WriterWait) Shared = false;
        continue;
      case TTake::Busy:
        if (Waited >= WriterWait) return false;
        std::this_thread::sleep_for(Pause);
        continue;
    }
  }
}

// The names beside the file of the copy form that carry its inode; a name proves nothing more.
std::vector<std::string> CopyNames(const TTarget& Target) {
  std::vector<std::string> Names;
  const int Fd = ::openat(Target.Folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Fd < 0) return Names;
  DIR* const Folder = ::fdopendir(Fd);
  if (!Folder) {
    ::close(Fd);
    return Names;
  }
  while (const dirent* Entry = ::readdir(Folder)) {
    const std::string_view Name = Entry->d_name;
    const std::size_t Mark = Name.rfind(".~");
    TTemporary Temp;
    if (Mark != std::string_view::npos && ReadTemporary(Name.substr(Mark + 2), Temp) && Temp.Copy &&
        Temp.First == Target.Info.st_ino)
      Names.emplace_back(Name);
  }
  ::closedir(Folder);
  return Names;
}

// A plain file beside the target, opened for reading, without following a link or waiting on a device.
struct TBeside {
  std::string Name;
  Descriptor File;
  struct stat Info {};
};

bool OpenBeside(const TTarget& Target, const std::string& Name, TBeside& Out) {
  struct stat Named;
  if (::fstatat(Target.Folder.Get(), Name.c_str(), &Named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(Named.st_mode))
    return false;
  Out.Name = Name;
  Out.File = Descriptor(
      ::openat(Target.Folder.Get(), Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  return Out.File.Valid() && ::fstat(Out.File.Get(), &Out.Info) == 0 && Out.Info.st_dev == Named.st_dev &&
         Out.Info.st_ino == Named.st_ino;
}

// A copy beside the file that says it is of this very file, and its word: whoever could write the copy said so,
// which proves nothing more until its owner and permissions are looked at.
struct TCopy : TBeside {
  std::string Word;
};

std::vector<TCopy> CopiesOf(const TTarget& Target, const std::string& Id) {
  std::vector<TCopy> Copies;
  if (Id.empty()) return Copies;
  for (const std::string& Name : CopyNames(Target)) {
    TCopy Copy;
    std::string Text;
    int Error = 0;
    if (!OpenBeside(Target, Name, Copy) || !ReadAttribute(Copy.File.Get(), CopyMark, Text, Error)) continue;
    const std::size_t Space = Text.find(' ');
    if (Space == std::string::npos || Text.substr(0, Space) != Id) continue;
    Copy.Word = Text.substr(Space + 1);
    Copies.push_back(std::move(Copy));
  }
  return Copies;
}

// The saver's own, which no one else may change: so its bytes and what it carries are the saver's.
bool OwnAndFixed(const struct stat& Info) {
  return Info.st_uid == ::geteuid() && (Info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Removes a copy by its name only while the name still leads to it: one who may write the folder may have given the
// name to another file meanwhile.
void RemoveCopy(const TTarget& Target, const std::string& Name, const struct stat& Info) {
  struct stat Now;
  if (::fstatat(Target.Folder.Get(), Name.c_str(), &Now, AT_SYMLINK_NOFOLLOW) == 0 && Now.st_dev == Info.st_dev &&
      Now.st_ino == Info.st_ino)
    ::unlinkat(Target.Folder.Get(), Name.c_str(), 0);
}

// The copy of Word's to show: the one its word says made it, which no one else may change.
const TCopy* Shown(const std::vector<TCopy>& Copies, const std::string& Word) {
  std::uint32_t User = 0;
  const auto [End, Error] = std::from_chars(Word.data(), Word.data() + Word.size(), User);
  if (Error != std::errc() || End == Word.data() + Word.size() || *End != '.') return nullptr;
  for (const TCopy& Copy : Copies)
    if (Copy.Word == Word && Copy.Info.st_uid == User && (Copy.Info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return &Copy;
  return nullptr;
}

enum class TPutBack { Nothing, Done, Failed };

// Puts the whole bytes a cut save left back into the held file, open for writing: only from a copy of the saver's
// own that no one else may change, bound to this very file and named by the word its mark holds. Only where the
// file's birth (in Id) tells it from a later file given the same inode, whose mark one who may write it could make
// name the deleted file's copy: elsewhere the copy is only named.
TPutBack PutBack(const TTarget& Target, int File, const std::string& Id, const std::string& Word,
                 const std::vector<TCopy>& Copies, std::string& Why) {
  if (!KnowsBirth(Id)) return TPutBack::Nothing;
  for (const TCopy& Copy : Copies) {
    if (Copy.Word != Word || !OwnAndFixed(Copy.Info)) continue;
    std::uint64_t Size = 0;
    int Error = 0;
    bool Back = CopyAll(Copy.File.Get(), File, Size, Error);
    if (Back && ::fsync(File) != 0) Back = false, Error = errno;
    if (!Back) {
      Why = "a save of it was cut short, and its whole bytes from before that save, in " + Copy.Name +
            ", could not all be put back: " + SystemReason(Error);
      return TPutBack::Failed;
    }
    RemoveCopy(Target, Copy.Name, Copy.Info);
    return TPutBack::Done;
  }
  return TPutBack::Nothing;
}

// Copies of the saver's own that a save made of this very file before another succeeded, or that a save killed
// before its mark named them left: no whole version anyone waits for. Only where the file's birth tells it from a
// later file on the same inode, whose save would otherwise take a deleted file's copy for its own.
void RemoveStale(const TTarget& Target, const std::vector<TCopy>& Copies, const std::string& Cut,
                 const std::string& Id) {
  if (!KnowsBirth(Id)) return;
  for (const TCopy& Copy : Copies)
    if (Copy.Word != Cut && OwnAndFixed(Copy.Info)) RemoveCopy(Target, Copy.Name, Copy.Info);
}

// The copy of a file's old bytes is for whoever may read the file, to find its last whole version after a cut save:
// its owner too, where another saves it. No one else may change it, and no one the file shuts out may read it: a
// user or group its list names without reading keeps out, though the group or anyone may read. Where no access list
// can say so, others may not read the copy; and where its owner then could not read it, no copy is made.
bool GiveReaders(int Copy, const TTarget& Target, std::string& Why) {
  const struct stat& Old = Target.Info;
  constexpr std::uint16_t Read = 4;
  std::vector<TAclEntry> List;
  for (const TAttribute& Attribute : Target.Attributes)
    if (Attribute.Name == AccessList) List = ReadAcl(Attribute.Value);
  if (List.empty())
    List = {{AclOwner, std::uint16_t(Old.st_mode >> 6 & 7)},
            {AclOwningGroup, std::uint16_t(Old.st_mode >> 3 & 7)},
            {AclOthers, std::uint16_t(Old.st_mode & 7)}};
  std::uint16_t Allowed = 7;
  for (const TAclEntry& Entry : List)
    if (Entry.Kind == AclMask) Allowed = Entry.Permissions;
  const uid_t Saver = ::geteuid();
  bool OwnerReads = false, GroupReads = false, OthersRead = false;
  // The users and groups the file names, reading or not, by id: the saver owns the copy, and the file's owner, where
  // another saves it, is named as her own entry says.
  std::vector<std::pair<std::uint32_t, std::uint16_t>> Users, Groups;
  for (const TAclEntry& Entry : List) {
    const bool Reads = (Entry.Permissions & Read) != 0;
    const std::uint16_t Granted = Entry.Permissions & Allowed & Read;
    if (Entry.Kind == AclOwner) OwnerReads = Reads;
    if (Entry.Kind == AclUser && Entry.Id != Saver && Entry.Id != Old.st_uid) Users.emplace_back(Entry.Id, Granted);
    if (Entry.Kind == AclOwningGroup) GroupReads = Granted != 0;
    if (Entry.Kind == AclGroup) Groups.emplace_back(Entry.Id, Granted);
    if (Entry.Kind == AclOthers) OthersRead = Reads;
  }
  if (Old.st_uid != Saver) Users.emplace_back(Old.st_uid, OwnerReads ? Read : 0);
  struct stat Info;
  if (::fstat(Copy, &Info) != 0) return Why = SystemReason(errno), false;
  if (Info.st_gid != Old.st_gid && ::fchown(Copy, uid_t(-1), Old.st_gid) == 0) Info.st_gid = Old.st_gid;
  const bool OwnGroup = Info.st_gid == Old.st_gid;
  // A copy of another group names the file's: its members are not to fall to what others may.
  if (!OwnGroup) Groups.emplace_back(Old.st_gid, GroupReads ? Read : 0);
  bool ShutOut = false;
  for (auto* Ids : {&Users, &Groups}) {
    std::sort(Ids->begin(), Ids->end());
    // A group named twice reads where either entry lets it.
    for (auto At = Ids->begin(); At != Ids->end() && At + 1 != Ids->end();)
      if (At->first == (At + 1)->first)
        (At + 1)->second |= At->second, At = Ids->erase(At);
      else
        ++At;
    for (const auto& [Id, Permissions] : *Ids) ShutOut = ShutOut || Permissions == 0;
  }
  const auto Failed = [&](int Error) {
    Why = "no copy of its old bytes could be made: " + SystemReason(Error);
    return false;
  };
  // A list the folder gives its new files may open the copy to others than the file's readers.
  if (::fremovexattr(Copy, AccessList) != 0 && errno != ENODATA && errno != EOPNOTSUPP) return Failed(errno);
  // Others' read only where no list is needed to keep anyone out.
  const bool OthersOpen = OthersRead && !ShutOut;
  if (::fchmod(Copy, 0600 | (OwnGroup && GroupReads ? 040 : 0) | (OthersOpen ? 04 : 0)) != 0) return Failed(errno);
  if (Users.empty() && Groups.empty()) return true;
  std::vector<TAclEntry> Given{{AclOwner, 6}};
  for (const auto& [User, Permissions] : Users) Given.push_back({AclUser, Permissions, User});
  Given.push_back({AclOwningGroup, std::uint16_t(OwnGroup && GroupReads ? Read : 0)});
  for (const auto& [Group, Permissions] : Groups) Given.push_back({AclGroup, Permissions, Group});
  Given.push_back({AclMask, Read});
  Given.push_back({AclOthers, std::uint16_t(OthersRead ? Read : 0)});
  if (SetAttribute(Copy, AccessList, AclBytes(Given), 0)) return true;
  const int Error = errno;
  if (Old.st_uid == Saver || !OwnerReads || OthersOpen) return true;
  Why = "no copy of its old bytes that its owner could read could be made: " + SystemReason(Error);
  return false;
}

// Renames From to To unless a file has that name: another user's file put there is never replaced.
int RenameAlone(int Folder, const std::string& From, const std::string& To) {
  if (::renameat2(Folder, From.c_str(), Folder, To.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system that cannot refuse to replace in a rename: a link, which never replaces.
  if (::linkat(Folder, From.c_str(), Folder, To.c_str(), 0) != 0) return errno;
  ::unlinkat(Folder, From.c_str(), 0);
  return 0;
}

// A copy of the file's old bytes, for the in-place write to put back when the new ones do not all reach the disk, and
// for the next save after a cut one. It gets its name beside the file once whole and on the disk, before the first
// new byte is written, carrying Binding (what ties it to the file) and readable by the file's readers: a save cut
// short, even by a power cut, leaves it whole. In a folder the saver may not write it is kept without a name in the
// temporary folder, and Name is empty: a save killed there may leave the file half written.
Descriptor MakeOldCopy(const TTarget& Target, int File, const std::string& Binding, std::string& Name,
                       std::string& Why) {
  const int Folder = Target.Folder.Get();
  int Error = 0;
  std::uint64_t Size = 0;
  const auto Failed = [&](int Cause) {
    Why = "no copy of its old bytes could be made: " + SystemReason(Cause);
    return Descriptor();
  };
  for (const bool Unnamed : {true, false}) {
    std::string Temp;
    Descriptor Copy = Unnamed ? Descriptor(::openat(Folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600))
                              : MakeNamedFile(Target, O_RDWR, Temp, Error);
    if (Unnamed && !Copy.Valid()) {
      Error = errno;
      if (NoUnnamedFiles(Error)) continue;
    }
    if (!Copy.Valid() && Error == EACCES) {
      const char* const Chosen = std::getenv("TMPDIR");
      for (const char* Aside : {Chosen && *Chosen ? Chosen : "/tmp", "/tmp"})
        if (!Copy.Valid()) Copy = Descriptor(::open(Aside, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
      if (!Copy.Valid()) return Failed(errno);
      if (!CopyAll(File, Copy.Get(), Size, Error)) return Failed(Error);
      Name.clear();
      return Copy;
    }
    if (!Copy.Valid()) return Failed(Error);
    const auto Drop = [&](int Cause) {
      if (!Temp.empty()) ::unlinkat(Folder, Temp.c_str(), 0);
      return Cause ? Failed(Cause) : Descriptor();
    };
    if (!CopyAll(File, Copy.Get(), Size, Error)) return Drop(Error);
    // Without it the copy is never put back by a save, only named.
    if (!Binding.empty()) SetAttribute(Copy.Get(), CopyMark, Binding, 0);
    if (!GiveReaders(Copy.Get(), Target, Why)) return Drop(0);
    if (::fsync(Copy.Get()) != 0) return Drop(errno);
    for (int Attempt = 0; Attempt < 16; ++Attempt) {
      Name = CopyName(Target, Attempt);
      Error = Unnamed ? LinkUnnamed(Copy.Get(), Folder, Name) : RenameAlone(Folder, Temp, Name);
      if (Error != EEXIST) break;
    }
    if (Error == 0) {
      SyncFolder(Target);
      return Copy;
    }
    Name.clear();
    // No file without a name can be linked here: a named one is made instead.
    if (Unnamed && (Error == ENOENT || Error == EPERM)) continue;
    return Drop(Error);
  }
  return Failed(Error);
}

}  // namespace

bool OwnAttribute(std::string_view Name) { return Name.starts_with(OwnPrefix); }

bool IsSaveMark(std::string_view Name) { return Name == SaveMark; }

// Held against other in-place saves, it first gets back what a cut one left; then a copy of its old bytes is kept
// beside it until the new ones are written, cut to length and on the disk, and put back when they do not all reach
// it.
ReplaceResult WriteInPlace(const TTarget& Target, std::span<const std::uint8_t> Data, std::string& Why) {
  THold Hold;
  if (!TakeFile(Target, Hold, Why)) return ReplaceResult::NotCreated;
  const int File = Hold.File.Get();
  const std::string Id = Identity(File), Cut = Hold.Marked ? Hold.Named() : std::string(None);
  const std::vector<TCopy> Copies = Hold.Marked ? CopiesOf(Target, Id) : std::vector<TCopy>();
  bool PutBackDone = false;
  if (Cut != None) switch (PutBack(Target, File, Id, Cut, Copies, Why)) {
      case TPutBack::Failed:
        Hold.Leave(Cut);
        return ReplaceResult::NotCreated;
      case TPutBack::Done:
        PutBackDone = true;
        break;
      case TPutBack::Nothing:
        break;
    }
  // The file's last whole bytes are in a copy this save may not put back (another user's, beside another of its
  // names, or of a file whose birth is not known): the mark keeps naming it until a save succeeds.
  const std::string Pending = PutBackDone ? std::string(None) : Cut;
  RemoveStale(Target, Copies, Cut, Id);
  const auto Notes = [&] {
    const TCopy* const Copy = Pending == None ? nullptr : Shown(Copies, Pending);
    return CutNotes(PutBackDone, Copy ? Copy->Name : std::string());
  };
  std::string Name;
  const std::string Word = Hold.Marked && !Id.empty() ? NewWord() : std::string();
  const Descriptor Copy = MakeOldCopy(Target, File, Word.empty() ? std::string() : Id + " " + Word, Name, Why);
  if (!Copy.Valid()) {
    Hold.Leave(Pending);
    Why += Notes();
    return ReplaceResult::NotCreated;
  }
  const auto Forget = [&] {
    struct stat Info;
    if (!Name.empty() && ::fstat(Copy.Get(), &Info) == 0) RemoveCopy(Target, Name, Info);
  };
  // The mark names the new copy, on the disk before the first new byte is written.
  bool Named = false;
  if (Hold.Marked && Pending == None && !Name.empty() && !Word.empty()) {
    if (!Hold.Say(Word) || ::fsync(File) != 0) {
      Why = "it could not be marked as being saved: " + SystemReason(errno) + Notes();
      Forget();
      Hold.Leave(std::string(None));
      return ReplaceResult::NotCreated;
    }
    Named = true;
  }
  int Error = 0;
  const auto Write = [&] {
    if (!WriteAllAt(File, Data, 0, Error)) return false;
    if (::ftruncate(File, off_t(Data.size())) != 0 || ::fsync(File) != 0) return Error = errno, false;
    return true;
  };
  if (Write()) {
    Forget();
    Hold.Leave(std::string(None));
    return ReplaceResult::Replaced;
  }
  Why = SystemReason(Error);
  std::uint64_t Restored = 0;
  if (CopyAll(Copy.Get(), File, Restored, Error) && ::fsync(File) == 0) {
    Forget();
    Hold.Leave(Pending);
  } else {
    Why += "; its old bytes could not all be put back" + (Name.empty() ? std::string() : ": they are in " + Name);
    Hold.Leave(Pending != None ? Pending : Named ? Word : std::string(None));
  }
  Why += Notes();
  return ReplaceResult::NotWritten;
}

std::string CutNotes(bool Restored, const std::string& Copy) {
  std::string Text;
  if (Restored) Text += "; before that, the whole bytes it held before a save of it was cut short were put back";
  if (!Copy.empty())
    Text += "; a save of it was cut short before, and its whole bytes from before that save are in " + Copy;
  return Text;
}

bool PutBackBeforeReplacing(const TTarget& Target, std::string& Why, bool& Restored, std::string& Pending) {
  Restored = false;
  if (!Target.Marked) return true;
  THold Hold;
  std::string Busy;
  // A save under way, or a file that cannot be held: it is replaced as it is.
  if (!TakeFile(Target, Hold, Busy) || !Hold.Marked) return true;
  const std::string Cut = Hold.Named();
  if (Cut == None) {
    Hold.Leave(Cut);
    return true;
  }
  const std::string Id = Identity(Hold.File.Get());
  const std::vector<TCopy> Copies = CopiesOf(Target, Id);
  const TPutBack Result = PutBack(Target, Hold.File.Get(), Id, Cut, Copies, Why);
  if (Result == TPutBack::Failed) {
    Hold.Leave(Cut);
    return false;
  }
  RemoveStale(Target, Copies, Cut, Id);
  Restored = Result == TPutBack::Done;
  if (const TCopy* const Copy = Restored ? nullptr : Shown(Copies, Cut)) Pending = Copy->Name;
  Hold.Leave(Restored ? std::string(None) : Cut);
  return true;
}

std::vector<std::string> CutSaveCopies(const std::string& Path) {
  std::vector<std::string> Names;
  TTarget Target;
  std::string Why;
  if (Path.empty() || !FindTarget(Path, Target, Why) || !Target.Exists || !HoldExisting(Target, Why) ||
      !S_ISREG(Target.Info.st_mode))
    return Names;
  int Error = 0;
  const Descriptor File = Reopen(Target, O_RDONLY, Error);
  if (!File.Valid()) return Names;
  std::string Text;
  if (ReadAttribute(File.Get(), SaveMark, Text, Error)) {
    const TMark Mark = ReadMark(Text);
    const std::vector<TCopy> Copies = CopiesOf(Target, Identity(File.Get()));
    if (const TCopy* const Copy = Mark.Copy == None ? nullptr : Shown(Copies, Mark.Copy)) Names.push_back(Copy->Name);
  } else if (Error == EOPNOTSUPP) {
    // Where the file system keeps no marks, the copies named for this file that no one else may change are all
    // that tells.
    for (const std::string& Name : CopyNames(Target)) {
      TBeside Copy;
      if (OpenBeside(Target, Name, Copy) && (Copy.Info.st_mode & (S_IWGRP | S_IWOTH)) == 0) Names.push_back(Name);
    }
  }
  char Folder[PATH_MAX];
  const ssize_t Length = ::readlink(ProcEntry(Target.Folder.Get()).c_str(), Folder, sizeof Folder);
  if (Length > 0 && std::size_t(Length) < sizeof Folder)
    for (std::string& Name : Names) Name = std::string(Folder, std::size_t(Length)) + "/" + Name;
  return Names;
}

}  // namespace plat::file
