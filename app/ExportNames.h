#pragma once
// The names the export dialog writes under: the single save's file, the batch's names made from a pattern and kept
// clear of what a folder holds, and the texts that name them on its status line.
#include <ctime>
#include <string>
#include <system_error>

// The name without what follows the last "." of its file-name part (a dot in a folder name is no extension);
// unchanged when the file name has no ".".
std::string RemoveExtension(const std::string& Name);
// The name with every double quote, apostrophe, comma, "/" and "\" made "-".
std::string SanitizeFileName(const std::string& Text);
// The time in a date pattern: YYYY, YY, MMMM (month name), MMM (its first three letters), MM, M, DDDD (day name),
// DDD (its first three letters), DD and D; anything else is copied. Names are English, whatever the locale.
std::string FormatDateTime(const std::string& Pattern, const std::tm& Time);
// Name, or the first of Name without its extension + "-1", "-2", ... + the extension that names no file yet; ""
// with Error set when a name cannot be looked up (too long, a folder that loops or may not be searched).
std::string UniqueFileName(const std::string& Name, std::error_code& Error);
// The single save's file: the chosen name as typed when its extension names the format in any case ("jpg" and "jpeg"
// for JPEG), else with its extension replaced by the format's name in lower case.
std::string SingleSaveFileName(const std::string& Chosen, const std::string& Format);
// The batch's extension of a format: ".jpg" for "JPEG", else "." and the name in lower case.
std::string BatchExtension(const std::string& Format);
// Text cut to its first and last characters, Keep of them in all, with an ellipsis between; a character outside the
// basic plane (an emoji) is kept or dropped whole.
std::u16string ElideMiddle(const std::u16string& Text, size_t Keep);

// The file-name part of a path: what follows its last "/".
std::string FileNamePart(const std::string& Path);
// The folder part of a path, with its last "/"; "" when it has none.
std::string FolderPart(const std::string& Path);
// An entry of any kind (a dangling link too) takes the name. A name that cannot be looked up (too long, a folder
// that loops or may not be searched) is not taken but sets Error: nothing could be written there either.
bool NameTaken(const std::string& Name, std::error_code& Error);
// Why no file can be written into Folder (made first when missing), in the system's words; empty when it takes
// files.
std::string FolderProblem(const std::string& Folder);
// The file's modification time in local time; false when it cannot be read.
bool LocalModificationTime(const std::string& Path, std::tm& Time);
