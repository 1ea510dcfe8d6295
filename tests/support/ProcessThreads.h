#pragma once
// The threads this process runs, as the kernel lists them.
#include <filesystem>
#include <set>
#include <string>

namespace testsupport {

// The ids of the process's threads, the calling one included.
inline std::set<std::string> ThreadIds() {
  std::set<std::string> Ids;
  for (const auto& Entry : std::filesystem::directory_iterator("/proc/self/task"))
    Ids.insert(Entry.path().filename().string());
  return Ids;
}

}  // namespace testsupport
