#pragma once
// What the desktop offers every program: the clipboard's text and opening a web address in the default browser.
// Main thread only.
#include <string>

namespace plat::ui {

// Puts UTF-8 text on the clipboard; other programs can paste it while this program runs.
void SetClipboardText(const std::string& Text);
// The clipboard's text, from this program or another; false when it holds none. Runs the event loop while the
// owner answers.
bool ClipboardText(std::string& Text);

// Opens an absolute web address (scheme and host) in the default browser. Nothing happens, and nothing is
// reported, for an address that is no such URI or that nothing could open.
void OpenUrl(const std::string& Address);

}  // namespace plat::ui
