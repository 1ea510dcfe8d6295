// Binary stream reader: anything it accepts must write back to the same bytes, and its text must read back.
#include <cstdint>
#include <cstring>

#include "classlib/StreamText.h"

using namespace plat::classlib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  StreamNode tree;
  size_t consumed = 0;
  try {
    tree = BinaryToTree({Data, Size}, &consumed);
  } catch (const EReadError&) {
    return 0;
  }
  const Bytes again = TreeToBinary(tree);
  if (again.size() != consumed || std::memcmp(again.data(), Data, consumed) != 0) __builtin_trap();
  std::string text;
  try {
    text = TreeToText(tree);
  } catch (const EWriteError&) {
    return 0;
  }
  // Text we write must read; from then on the text is stable.
  const std::string second = TreeToText(TextToTree(text));
  if (TreeToText(TextToTree(second)) != second) __builtin_trap();
  return 0;
}
