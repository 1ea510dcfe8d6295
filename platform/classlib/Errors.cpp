/*
 * Replaces each %s with the next argument; surplus placeholders vanish, surplus arguments are
 * ignored, other percent signs stay.
 */
#include "Errors.h"

std::string FormatMessage(const std::string& Fmt, std::initializer_list<std::string> Args) {
  std::string out;
  auto arg = Args.begin();
  for (size_t i = 0; i < Fmt.size(); ++i) {
    if (Fmt[i] == '%' && i + 1 < Fmt.size() && Fmt[i + 1] == 's') {
      if (arg != Args.end()) out += *arg++;
      ++i;
    } else {
      out += Fmt[i];
    }
  }
  return out;
}
