/*
 * Makes and removes the folders tests work in, and finds the build and source roots, where an
 * environment variable set at run time wins over the path compiled in.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <random>

namespace testsupport {

static std::filesystem::path BuildRoot() {
  if (const char* b = std::getenv("LUMI_BINARY_DIR")) return b;
  return LUMI_BINARY_DIR_DEFAULT;
}

TempDir::TempDir() {
  std::random_device rd;
  auto base = BuildRoot() / "test-tmp";
  std::filesystem::create_directories(base);
  for (;;) {
    std::string leaf = std::to_string(rd());
    leaf.insert(0, 1, 't');
    auto p = base / leaf;
    // create_directory answers false for a name that already exists, so two runs that draw the
    // same number never share a folder: the loop draws again.
    if (std::filesystem::create_directory(p)) {
      FPath = p;
      break;
    }
  }
}

TempDir::TempDir(TReachableByAll) {
  char name[] = "/tmp/lumi-test-XXXXXX";
  if (!::mkdtemp(name)) return;
  FPath = name;
  std::error_code ec;
  // mkdtemp makes the folder with mode 0700, which would keep other users out.
  std::filesystem::permissions(FPath, std::filesystem::perms(0755), ec);
  if (ec) {
    std::filesystem::remove(FPath, ec);
    FPath.clear();
  }
}

TempDir::~TempDir() {
  if (FPath.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(FPath, ec);
}

std::filesystem::path OutputDir(const std::string& Sub) {
  auto p = BuildRoot() / "test-output" / Sub;
  std::filesystem::create_directories(p);
  return p;
}

std::filesystem::path SourceDir() {
  if (const char* s = std::getenv("LUMI_SOURCE_DIR")) return s;
  return LUMI_SOURCE_DIR_DEFAULT;
}

}  // namespace testsupport
