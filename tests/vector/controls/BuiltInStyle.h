#pragma once
// The program's own built-in style for tests of the ready-made controls: every class its entries are made of
// registered, and the style read afresh, as the first lookup of a process would.
#include <filesystem>
#include <string>

#include "foundation/Bitmap.h"

namespace testsupport {

// Registers the classes and reads the built-in style; false when it did not read.
bool UseBuiltInStyle();
void DropBuiltInStyle();

// Writes ABitmap as ANAME.png into the "controls" output folder for a person to look at; answers the file.
std::filesystem::path SaveForViewing(TvxBitmap& ABitmap, const std::string& AName);

}  // namespace testsupport
