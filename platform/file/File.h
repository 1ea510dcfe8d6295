#pragma once
// Files as the program reads and writes them whole: reading refuses what is no plain file without waiting on it and
// stops at a bound, writing replaces a file only once every byte of the new one is on the disk.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat::file {

// A descriptor of Path opened for reading, or -1 with a reason: also for a pipe, a device or a folder, which are
// refused without waiting for a writer. Size is the file's length. The caller closes the descriptor.
int OpenPlainFile(const std::string& Path, off_t& Size, std::string* Reason = nullptr);

// The whole of a plain file; refused with a reason when it is none, or when it holds more than MaxBytes.
bool ReadPlainFile(const std::string& Path, std::size_t MaxBytes, std::vector<std::uint8_t>& Out,
                   std::string* Reason = nullptr);
bool ReadPlainFile(const std::string& Path, std::size_t MaxBytes, std::string& Out, std::string* Reason = nullptr);

// How much of a file a check of its kind sees before the rest is read.
constexpr std::size_t HeadBytes = 4096;

// The lines of a plain file, split at LF, CR LF or CR and without their breaks, each read into a string of its own
// length: reading takes memory near the file's size once. Refused like ReadPlainFile, leaving Lines as they were.
// Head, when given, sees the file's first HeadBytes (all of a shorter file) before any more of it is read, and
// refuses the file by raising.
bool ReadPlainFileLines(const std::string& Path, std::size_t MaxBytes, std::vector<std::string>& Lines,
                        std::string* Reason = nullptr, const std::function<void(std::string_view Head)>& Head = {});

enum class ReplaceResult {
  Replaced,
  // No new file was begun, or it was dropped, and the file at Path is as it was: no name, a missing or closed
  // folder, a name too long, a path that is no plain file (a device or a folder is never replaced), a read-only
  // file, a link that must not be followed, another user's file in a shared folder, a file the saver may write only
  // as anyone may where a new file could not keep its owner and group, a file whose access list or extended
  // attributes cannot be kept, or one another save keeps locked.
  NotCreated,
  // The new bytes did not all reach the disk (a full disk, a size limit); the file at Path is as it was, unless the
  // reason says its old bytes could not all be put back, and where they are.
  NotWritten,
};

// Puts Data at Path through a new file in the same folder that has no name until it is whole, written, flushed to
// the disk and then renamed over Path: Path holds either all its old bytes or all the new ones, and no half-written
// file remains, even of a save killed midway. A replaced file keeps its permissions, owner, group, access list and
// the user's extended attributes, or the save is refused. Where a new file would not do (the file has more than one
// name, carries an access list a new file cannot be given, or would lose its owner or group) the file is written in
// place, keeping all it has, if its owner, root, or one it lets write through its group or its access list saves
// it: held against other saves, with a copy of the old bytes named beside it until the new ones are on the disk,
// readable by the file's readers, which the saver's next save puts back after a crash. A symbolic link keeps
// pointing where it did, and the file it names is replaced, or made when there is none. In a sticky folder others
// may write, a link or a file owned by neither the saver nor the folder's owner is refused, as the kernel refuses
// them when protecting such folders; so is a link in /proc to a file without a name.
ReplaceResult ReplaceFile(const std::string& Path, std::span<const std::uint8_t> Data, std::string* Reason = nullptr);

// The copies beside the file at Path in which in-place saves of it that were cut short left its last whole bytes, as
// paths: for the message of a load that finds it half written. Empty where there are none, or none can be told.
std::vector<std::string> CutSaveCopies(const std::string& Path);

}  // namespace plat::file
