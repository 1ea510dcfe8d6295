#pragma once
// The desktop's own choosers and message boxes, each shown modal over its parent window (or none) until the user
// answers. Every one runs the event loop meanwhile, and ends as cancelled when the application is quitting.
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

namespace plat::ui {

class Window;

// One entry of a file chooser's type list: "Pictures" with {"*.png", "*.jpg"}. Patterns match in any letter
// case.
struct FileFilter {
  std::string Name;
  std::vector<std::string> Patterns;
};

struct FileDialogOptions {
  std::string Title;
  std::string InitialDir;
  std::string FileName;  // suggested name (save) or file to select
  std::vector<FileFilter> Filters;
  int FilterIndex = 0;  // 0-based, the filter shown first
  bool MultiSelect = false;
  // Save: the extension (without a dot) added to a name typed without one, and whether replacing a file asks
  // first; the question names the file that will really be written.
  std::string DefaultExt;
  bool OverwritePrompt = false;
};

// Open: answers the chosen files (absolute paths); false when cancelled.
bool RunOpenDialog(Window* Parent, const FileDialogOptions& Options, std::vector<std::string>& Files);
// Save: answers the name to write, the default extension already added.
bool RunSaveDialog(Window* Parent, const FileDialogOptions& Options, std::string& File);
bool RunFolderDialog(Window* Parent, const FileDialogOptions& Options, std::string& Folder);

// Size in points.
struct FontChoice {
  std::string Family;
  double Size = 0;
  bool Bold = false;
  bool Italic = false;
};
// Font: Font is the preset on the way in and the choice on the way out; untouched when cancelled.
bool RunFontDialog(Window* Parent, const std::string& Title, FontChoice& Font);

// Colour: 0xAARRGGBB, not premultiplied; with Alpha the user can choose the opacity too.
bool RunColorDialog(Window* Parent, const std::string& Title, bool Alpha, uint32_t& Color);

enum class MessageKind { Information, Warning, Error, Question, Plain };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageAnswer { None, Ok, Cancel, Yes, No };
// A message box; closing it without a button answers Cancel (None for Yes/No, which has no cancel).
MessageAnswer RunMessageBox(Window* Parent, const std::string& Caption, const std::string& Text, MessageKind Kind,
                            MessageButtons Buttons);

}  // namespace plat::ui
