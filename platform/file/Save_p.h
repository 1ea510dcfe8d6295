#pragma once
// What replacing a file through a new one and writing it in place share: the target found by walking its path, the
// names of temporaries and of copies of old bytes beside it, and whether the process that named one is gone.
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "file/File.h"
#include "file/File_p.h"

namespace plat::file {

constexpr const char* AccessList = "system.posix_acl_access";

struct TAttribute {
  std::string Name;
  std::string Value;
};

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
  std::string ForeignList;  // the name of one it carries, if any
  bool Marked = false;      // it carries an in-place save's mark
  std::string Tag;          // where the save runs, in the names of temporaries
};

bool FindTarget(const std::string& Path, TTarget& Target, std::string& Why);
bool HoldExisting(TTarget& Target, std::string& Why);
// The held file opened again for Flags, through its /proc entry where there is one.
Descriptor Reopen(const TTarget& Target, int Flags, int& Error);
std::string ProcEntry(int Fd);
// Makes the names given in the target's folder last through a power cut.
void SyncFolder(const TTarget& Target);

// The file systems that make no file without a name (and kernels that know none) say so in these ways.
inline bool NoUnnamedFiles(int Error) { return Error == EOPNOTSUPP || Error == EISDIR || Error == EINVAL; }
// A named new file in the target's folder, open to the saver alone, for where no file can be made without a name.
Descriptor MakeNamedFile(const TTarget& Target, int Flags, std::string& Temp, int& Error);
// Gives the file without a name open at Fd the name Name in Folder: 0, or the error.
int LinkUnnamed(int Fd, int Folder, const std::string& Name);

bool WriteAllAt(int Fd, std::span<const std::uint8_t> Data, std::uint64_t Offset, int& Error);
// All the bytes of From into To, both from their start, To then ending where From does; Copied is how many there
// were. A hole in From is written only as zeros over bytes To holds there.
bool CopyAll(int From, int To, std::uint64_t& Copied, int& Error);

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

// An access list's entries as the file system keeps them: a version (2), then entries of a kind, permissions and a
// user or group id, each number little-endian. Empty for bytes of another form.
struct TAclEntry {
  std::uint16_t Kind;
  std::uint16_t Permissions;
  std::uint32_t Id = ~0u;
};
constexpr std::uint16_t AclOwner = 0x01, AclUser = 0x02, AclOwningGroup = 0x04, AclGroup = 0x08, AclMask = 0x10,
                        AclOthers = 0x20;
std::vector<TAclEntry> ReadAcl(const std::string& Bytes);
std::string AclBytes(const std::vector<TAclEntry>& Entries);

// A tag is three parts of eight hex digits (machine, boot, PID namespace); all zeros stand for what is not known.
constexpr std::size_t PartLength = 8, TagLength = 3 * PartLength;

// The name part of a temporary's name: the file's name cut to 96 bytes at the start of a character, and ".~".
std::string TemporaryStem(const std::string& Name);
// NAME.~TAG-PID-INODE-N.old: the name of a copy of a file's old bytes that an in-place save keeps while it writes.
std::string CopyName(const TTarget& Target, int Attempt);

// A temporary of a save as its name tells it: NAME.~TAG-PID-N-N for a new file, NAME.~TAG-PID-INODE-N.old for a
// copy of old bytes. A name proves nothing of who made the file.
struct TTemporary {
  std::string_view Tag;
  pid_t Pid = 0;
  std::uint64_t First = 0;  // a copy's inode
  bool Copy = false;
};
// Reads what follows NAME.~ in a temporary's name.
bool ReadTemporary(std::string_view Entry, TTemporary& Out);

// Whether the process that named a temporary, or holds a mark, is certainly gone: one of this boot and PID namespace
// that kill does not find, or that has started since (Start, where known, is when it started), any of an earlier
// boot of this machine, and any of a namespace of this boot that no process is left in. Another machine's, or an
// unknown one's, may be running.
class TGone {
 public:
  explicit TGone(std::string_view Tag) : FTag(Tag) {}
  bool operator()(const TTemporary& Temp, std::string_view Start = {});

 private:
  std::string_view FTag;
  bool FAsked = false, FKnown = false;
  std::vector<std::string> FLive;
};

// When the process Pid started, as its status tells anyone; empty where that cannot be read.
std::string ProcessStart(pid_t Pid);

// The program's own attributes: never kept on a new file, as they speak of one file's bytes.
bool OwnAttribute(std::string_view Name);
bool IsSaveMark(std::string_view Name);

// Writes the file where it is, keeping its inode and so its other names, its owner, permissions and attributes.
ReplaceResult WriteInPlace(const TTarget& Target, std::span<const std::uint8_t> Data, std::string& Why);
// Before a new file replaces the one held, the whole bytes a cut in-place save of it left in a copy of the saver's
// own are put back, so that a failed save leaves a whole file; Restored says whether they were, Pending names the
// copy that holds them where it may not be put back. False, with a reason, when they could not all be put back.
bool PutBackBeforeReplacing(const TTarget& Target, std::string& Why, bool& Restored, std::string& Pending);
// What a failed save says beyond its reason: that it put back what a cut save left, and where the file's last whole
// bytes are when it could not.
std::string CutNotes(bool Restored, const std::string& Copy);

}  // namespace plat::file
