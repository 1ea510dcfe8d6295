#pragma once
// Keys added to the X server's keyboard for tests that type what it has no key for.
#include <cstddef>
#include <vector>

typedef struct _XDisplay Display;

namespace testsupport {

// Gives keysyms the server's keyboard lacks keys of their own while it lives. xdotool would otherwise map a spare
// key for each keystroke and take it back at once, and GTK may read the keyboard after it was taken back.
class TExtraKeys {
 public:
  explicit TExtraKeys(const std::vector<unsigned long>& ASyms);
  ~TExtraKeys();
  TExtraKeys(const TExtraKeys&) = delete;
  TExtraKeys& operator=(const TExtraKeys&) = delete;
  // How many of the keysyms found a spare key.
  size_t Count() const { return FCodes.size(); }

 private:
  Display* FDisplay;
  std::vector<int> FCodes;
};

}  // namespace testsupport
