// Text stream parser: anything it accepts must go to binary and back unchanged, and write as readable text.
#include <cstdint>
#include <string_view>

#include "classlib/StreamText.h"

using namespace plat::classlib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  StreamNode tree;
  try {
    tree = TextToTree({reinterpret_cast<const char*>(Data), Size});
  } catch (const EReadError&) {
    return 0;
  }
  if (!(BinaryToTree(TreeToBinary(tree)) == tree)) __builtin_trap();
  const std::string text = TreeToText(tree);
  const std::string second = TreeToText(TextToTree(text));
  if (TreeToText(TextToTree(second)) != second) __builtin_trap();
  return 0;
}
