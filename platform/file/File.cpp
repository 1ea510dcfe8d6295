#include "file/File.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "file/File_p.h"

namespace plat::file {

namespace {

// A bound as a person reads it.
std::string SizeText(std::size_t Bytes) {
  if (Bytes >= (1 << 20) && Bytes % (1 << 20) == 0) return std::to_string(Bytes >> 20) + " MB";
  if (Bytes >= (1 << 10) && Bytes % (1 << 10) == 0) return std::to_string(Bytes >> 10) + " KB";
  return std::to_string(Bytes) + " bytes";
}

bool TooLarge(std::string* Reason, std::size_t MaxBytes) { return Fail(Reason, "larger than " + SizeText(MaxBytes)); }

// Asks for huge pages on the whole huge pages inside a large file's room before it is read into: taken 4 KiB at a
// time, faulting the room in took longer than reading the file (a 12 MB photo: 35-60 ms against 10-20).
void AdviseHugePages(void* Room, std::size_t Bytes) {
  constexpr std::size_t HugePage = std::size_t(2) << 20;
  if (Bytes < 4 * HugePage) return;
  const std::uintptr_t First = (std::uintptr_t(Room) + HugePage - 1) / HugePage * HugePage;
  const std::uintptr_t End = (std::uintptr_t(Room) + Bytes) / HugePage * HugePage;
  if (End > First) madvise(reinterpret_cast<void*>(First), End - First, MADV_HUGEPAGE);
}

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
    AdviseHugePages(Data.data(), Data.capacity());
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

}  // namespace plat::file
