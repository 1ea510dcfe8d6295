// Project document text from arbitrary bytes: every key is read in every kind a document holds, and the comment
// items are measured and decoded up to the first one missing, whatever the count claims. Reading raises only the
// conversion error, reads nothing outside the text, and hexadecimal text written back from what is decoded decodes
// the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "DocumentText.h"
#include "classlib/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TStringList lines;
  lines.SetText(std::string_view(reinterpret_cast<const char*>(Data), Size));
  const TDocumentValues values(lines);
  for (const char* key : {"background", "3drotate", "cornertype", "camerapos", "count"}) {
    try {
      (void)values.Boolean(key);
    } catch (const EConvertError&) {
    }
    try {
      (void)values.Number(key);
    } catch (const EConvertError&) {
    }
    try {
      (void)values.Integer(key);
    } catch (const EConvertError&) {
    }
    (void)values.Point(key);
  }
  for (int i = 0; values.Has("item" + std::to_string(i)); ++i) {
    // A comment's size is counted no further than just past its limits.
    const TComponentTextSize size = HexComponentTextSize(values.Value("item" + std::to_string(i)), {64, 16, 16});
    if (size.Text > 65 || size.LongestString > 17 || size.Other > 17) __builtin_trap();
    try {
      const std::string text = HexDecode(values.Value("item" + std::to_string(i)));
      if (HexDecode(HexEncode(text)) != text) __builtin_trap();
    } catch (const EConvertError&) {
    }
  }
  return 0;
}
