#pragma once
// Helpers shared by the stream tests: byte literals and the committed fixtures.
#include <filesystem>
#include <ostream>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include "classlib/StreamBytes.h"
#include "classlib/StreamText.h"
#include "classlib/StreamTree.h"
#include "support/TempDir.h"

namespace streamtest {

// "06 03 'one' 00": hex pairs and quoted ASCII runs, blanks ignored.
inline plat::classlib::Bytes Hex(std::string_view S) {
  plat::classlib::Bytes b;
  auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (size_t i = 0; i < S.size();) {
    if (S[i] == ' ') {
      ++i;
    } else if (S[i] == '\'') {
      const size_t end = S.find('\'', i + 1);
      for (size_t j = i + 1; j < end; ++j) b.push_back(uint8_t(S[j]));
      i = end + 1;
    } else {
      b.push_back(uint8_t(digit(S[i]) * 16 + digit(S[i + 1])));
      i += 2;
    }
  }
  return b;
}

inline std::string ReadFile(const std::filesystem::path& P) {
  std::ifstream f(P, std::ios::binary);
  if (!f) throw std::runtime_error("missing fixture " + P.string());
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline std::string FixtureText(const std::string& Name) {
  return ReadFile(testsupport::SourceDir() / "tests/platform/classlib/fixtures" / Name);
}

inline plat::classlib::Bytes FixtureBytes(const std::string& Name) {
  const std::string s = FixtureText(Name);
  return plat::classlib::Bytes(s.begin(), s.end());
}

}  // namespace streamtest

namespace plat::classlib {

// Failure messages show trees and values as stream text (or their type when text cannot hold them).
inline void PrintTo(const StreamNode& N, std::ostream* Os) {
  try {
    *Os << "\n" << TreeToText(N);
  } catch (const std::exception& e) {
    *Os << "<" << e.what() << ">";
  }
}

inline void PrintTo(const StreamValue& V, std::ostream* Os) {
  StreamNode n;
  n.ClassName = "V";
  n.Properties.push_back({"Value", V});
  *Os << ValueTypeName(uint8_t(V.Type)) << " ";
  PrintTo(n, Os);
}

}  // namespace plat::classlib
