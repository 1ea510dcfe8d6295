#pragma once
// What the file layer's reading and saving share: descriptors that close themselves, reasons in the system's words.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

namespace plat::file {

inline bool Fail(std::string* Reason, const std::string& Why) {
  if (Reason) *Reason = Why;
  return false;
}

// The system's words for the last error.
inline std::string SystemReason(int Error) { return std::generic_category().message(Error); }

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

// Up to Count bytes of the file at Offset, fewer only at its end; -1 with errno on an error.
inline ssize_t ReadAt(int Fd, char* Buffer, std::size_t Count, std::uint64_t Offset) {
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

}  // namespace plat::file
