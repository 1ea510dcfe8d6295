#pragma once
#include <filesystem>
#include <string>

namespace testsupport {

// A fresh folder under the build tree, removed when the object goes.
class TempDir {
 public:
  TempDir();
  // A fresh folder every user may reach, for tests that act as other users: under /tmp, as the build tree may lie
  // in a folder only its owner may enter. Empty where none can be made.
  struct TReachableByAll {};
  explicit TempDir(TReachableByAll);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return FPath; }
  std::filesystem::path operator/(const std::string& Name) const { return FPath / Name; }

 private:
  std::filesystem::path FPath;
};

// The folder tests write viewable output into (galleries, failed-compare images): <build>/test-output/<Sub>.
std::filesystem::path OutputDir(const std::string& Sub);

// The source tree's root, for committed fixtures.
std::filesystem::path SourceDir();

}  // namespace testsupport
