#pragma once
// A writer that comes to a named pipe only after a while: a read that waited on the pipe is then let go with a
// line of text, so a test sees the wait as a wrong result rather than hanging for ever.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace testsupport {

class LatePipeWriter {
 public:
  LatePipeWriter(std::string Path, std::chrono::milliseconds After)
      : FThread([this, Path = std::move(Path), After] {
          const auto until = std::chrono::steady_clock::now() + After;
          while (!FDone && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          if (FDone) return;
          // Opens only while a reader is there; otherwise nobody waited.
          const int fd = ::open(Path.c_str(), O_WRONLY | O_NONBLOCK);
          if (fd < 0) return;
          [[maybe_unused]] const ssize_t n = ::write(fd, "a=1\n", 4);
          ::close(fd);
        }) {}
  ~LatePipeWriter() {
    FDone = true;
    FThread.join();
  }
  LatePipeWriter(const LatePipeWriter&) = delete;
  LatePipeWriter& operator=(const LatePipeWriter&) = delete;

 private:
  std::atomic<bool> FDone{false};
  std::thread FThread;
};

}  // namespace testsupport
