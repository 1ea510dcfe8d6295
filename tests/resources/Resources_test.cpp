/*
 * Runs two checks on text resources. One looks up a resource by name and compares it with its text
 * source, both as a parsed tree and as text written back. The other starts the converter as a
 * separate process on files in a temporary directory and compares its output with the library's
 * own conversion. Exit code, output file and error log together tell whether bad input was
 * refused.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "classlib/StreamText.h"
#include "lumi_resources.h"
#include "lumi_test_resources.h"
#include "support/TempDir.h"

using namespace plat::classlib;

namespace {

std::string ReadFile(const std::filesystem::path& P) {
  std::ifstream f(P, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

int RunRes2Bin(const std::filesystem::path& In, const std::filesystem::path& Out, const std::filesystem::path& Log) {
  // Single quotes keep a path with spaces in one piece for the shell, so no path may contain a
  // single quote. Only standard error goes to the log.
  const std::string cmd = std::string("'") + RES2BIN_PATH + "' '" + In.string() + "' '" + Out.string() + "' 2>'" +
                          Log.string() + "'";
  return std::system(cmd.c_str());
}

}  // namespace

TEST(Resources, EmbeddedResource_IsFoundByNameAndReadsAsItsText) {
  const std::string source = ReadFile(testsupport::SourceDir() / "tests/resources/sample.txt");
  ASSERT_FALSE(source.empty());
  const auto bytes = testresources::FindResource("Sample");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(BinaryToTree(*bytes), TextToTree(source));
  // Back to text it is the canonical form of its source ("Opacity = 0.5" comes back in the writer's float form).
  const std::string text = ObjectBinaryToText(*bytes);
  EXPECT_EQ(text, TreeToText(TextToTree(source)));
  EXPECT_NE(text.find("Opacity =  5.0000000000000000E-0001\n"), std::string::npos);
  // The same data pointer shows that case is ignored and that both lookups give the same stored
  // bytes.
  EXPECT_EQ(testresources::FindResource("SAMPLE")->data(), bytes->data());
}

TEST(Resources, UnknownName_IsNotFound) {
  EXPECT_FALSE(testresources::FindResource("sampl"));
  EXPECT_FALSE(testresources::FindResource(""));
  EXPECT_FALSE(resources::FindResource("no such resource"));
}

TEST(Resources, Converter_WritesTheStreamAndRefusesBadTextWithItsLine) {
  testsupport::TempDir dir;
  std::ofstream(dir / "good.txt") << "object TX\n  A = 300\nend\n";
  ASSERT_EQ(RunRes2Bin(dir / "good.txt", dir / "good.bin", dir / "good.log"), 0);
  const std::string bin = ReadFile(dir / "good.bin");
  EXPECT_EQ(Bytes(bin.begin(), bin.end()), ObjectTextToBinary("object TX\n  A = 300\nend\n"));

  std::ofstream(dir / "bad.txt") << "object TX\n  A = 300\n  B = 'open\nend\n";
  EXPECT_NE(RunRes2Bin(dir / "bad.txt", dir / "bad.bin", dir / "bad.log"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.bin"));
  // The quote left open stands on the third input line, hence the 3.
  EXPECT_NE(ReadFile(dir / "bad.log").find("bad.txt:3: error"), std::string::npos) << ReadFile(dir / "bad.log");
}
