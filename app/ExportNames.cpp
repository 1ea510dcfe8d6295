/*
 * Makes and checks the file names an export is written under, as free functions that keep no state
 * between calls. A path is split at its last "/" and the extension at the last dot after it, and
 * the naming functions build on that one split. Functions that only work on text never touch the
 * disk; the others ask the file system through error codes rather than exceptions. The folder
 * check borrows the unique-name search to find a name for its trial entry.
 */
#include "ExportNames.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <vector>

#include "classlib/StrUtils.h"

namespace fs = std::filesystem;

namespace {

// Indexed by tm_mon, which counts from 0 for January.
constexpr std::array<const char*, 12> MonthNames = {"January", "February", "March",     "April",   "May",      "June",
                                                    "July",    "August",   "September", "October", "November",
                                                    "December"};
// Indexed by tm_wday, where Sunday is 0.
constexpr std::array<const char*, 7> DayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                 "Thursday", "Friday", "Saturday"};

std::string Digits(int Value, int Width) {
  std::string s = std::to_string(Value);
  // Only pads, never cuts: 7 at width 2 gives "07", while 123 stays "123".
  if (int(s.size()) < Width) s.insert(0, size_t(Width - int(s.size())), '0');
  return s;
}

// Where the file-name part of a path starts.
size_t FileNameStart(const std::string& Name) {
  const size_t slash = Name.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

std::string FileNamePart(const std::string& Path) { return Path.substr(FileNameStart(Path)); }

std::string FolderPart(const std::string& Path) { return Path.substr(0, FileNameStart(Path)); }

std::string RemoveExtension(const std::string& Name) {
  const size_t dot = Name.rfind('.');
  // In "a.b/c" the last dot is at 1 and the file name starts at 4, so the path comes back whole.
  if (dot == std::string::npos || dot < FileNameStart(Name)) return Name;
  return Name.substr(0, dot);
}

std::string SanitizeFileName(const std::string& Text) {
  std::string out = Text;
  for (char& c : out)
    if (c == '"' || c == '\'' || c == ',' || c == '/' || c == '\\') c = '-';
  return out;
}

std::string FormatDateTime(const std::string& Pattern, const std::tm& Time) {
  std::string out;
  // Clamped because both index the name tables: an out-of-range field gives a wrong name, not a
  // read past the array.
  const int month = std::clamp(Time.tm_mon, 0, 11), weekday = std::clamp(Time.tm_wday, 0, 6);
  for (size_t i = 0; i < Pattern.size();) {
    // Upper case serves the matching only, so "yyyy" works like "YYYY"; text that is copied keeps
    // its own case.
    const char letter = char(std::toupper(static_cast<unsigned char>(Pattern[i])));
    size_t run = 1;
    while (i + run < Pattern.size() && std::toupper(static_cast<unsigned char>(Pattern[i + run])) == letter) ++run;
    // A run longer than four counts as four but is consumed whole, so "MMMMM" gives one month
    // name.
    const int n = int(std::min<size_t>(run, 4));
    switch (letter) {
      case 'Y':
        // tm_year counts from 1900: 124 gives "24" for Y or YY and "2024" for three or more.
        out += n <= 2 ? Digits((Time.tm_year + 1900) % 100, 2) : Digits(Time.tm_year + 1900, 4);
        break;
      case 'M':
        out += n == 1   ? std::to_string(month + 1)
               : n == 2 ? Digits(month + 1, 2)
               : n == 3 ? std::string(MonthNames[size_t(month)]).substr(0, 3)
                        : std::string(MonthNames[size_t(month)]);
        break;
      case 'D':
        out += n == 1   ? std::to_string(Time.tm_mday)
               : n == 2 ? Digits(Time.tm_mday, 2)
               : n == 3 ? std::string(DayNames[size_t(weekday)]).substr(0, 3)
                        : std::string(DayNames[size_t(weekday)]);
        break;
      default: out.append(Pattern, i, run); break;
    }
    i += run;
  }
  return out;
}

bool NameTaken(const std::string& Name, std::error_code& Error) {
  const fs::file_status status = fs::symlink_status(Name, Error);
  // A missing entry can come with an error code too; clearing it leaves Error for lookups that
  // really failed.
  if (status.type() == fs::file_type::not_found) {
    Error.clear();
    return false;
  }
  return !Error;
}

std::string UniqueFileName(const std::string& Name, std::error_code& Error) {
  const std::string stem = RemoveExtension(Name);
  const std::string extension = Name.substr(stem.size());
  std::string candidate = Name;
  // A failed lookup ends the loop as a free name does, so Error tells the two apart afterwards.
  // With "a.jpg" and "a-1.jpg" present the result is "a-2.jpg".
  for (int k = 1; NameTaken(candidate, Error); ++k) candidate = stem + "-" + std::to_string(k) + extension;
  return Error ? std::string() : candidate;
}

std::string SingleSaveFileName(const std::string& Chosen, const std::string& Format) {
  const std::string format = LowerCase(Format);
  const std::string stem = RemoveExtension(Chosen);
  // The + 1 skips the dot; "photo." gives an empty extension, which for PNG ends as "photo.png".
  const std::string typed = stem.size() < Chosen.size() ? LowerCase(Chosen.substr(stem.size() + 1)) : std::string();
  // The names the codec writes in each format besides the format's own.
  struct TOtherName {
    const char* Format;
    const char* Extension;
  };
  static constexpr TOtherName OtherNames[] = {{"jpeg", "jpg"}, {"tiff", "tif"}};
  if (typed == format) return Chosen;
  for (const TOtherName& o : OtherNames)
    if (format == o.Format && typed == o.Extension) return Chosen;
  return stem + "." + format;
}

std::string BatchExtension(const std::string& Format) {
  if (Format == "JPEG") return ".jpg";
  std::string extension = "." + Format;
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

std::u16string ElideMiddle(const std::u16string& Text, size_t Keep) {
  // Whole characters: a surrogate pair (an emoji) is kept or dropped whole.
  std::vector<size_t> starts;
  for (size_t i = 0; i < Text.size(); ++i)
    if (!(Text[i] >= 0xDC00 && Text[i] <= 0xDFFF && i > 0 && Text[i - 1] >= 0xD800 && Text[i - 1] <= 0xDBFF))
      starts.push_back(i);
  if (starts.size() <= Keep) return Text;
  // An odd Keep favours the start: 5 of "abcdefgh" gives head 3 and tail 2, "abc…gh".
  const size_t head = (Keep + 1) / 2, tail = Keep - head;
  const size_t headEnd = starts[head];
  const size_t tailStart = starts[starts.size() - tail];
  return Text.substr(0, headEnd) + u"\u2026" + Text.substr(tailStart);
}

std::string FolderProblem(const std::string& Folder) {
  fs::path folder = Folder.empty() ? fs::path(".") : fs::path(Folder);
  // "out/" becomes "out"; a lone "/" is its own parent and stays.
  if (!folder.has_filename() && folder.has_parent_path()) folder = folder.parent_path();
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return error.message();
  if (!fs::is_directory(folder, error)) return std::make_error_code(std::errc::not_a_directory).message();
  // An entry made and removed there tells what its permissions and its disk allow.
  const fs::path probe = UniqueFileName((folder / ".lumitrope-write-test").string(), error);
  if (error) return error.message();
  // False without an error means the entry already existed, made since the name was looked up.
  if (!fs::create_directory(probe, error))
    return (error ? error : std::make_error_code(std::errc::file_exists)).message();
  fs::remove(probe, error);
  // Some disks take a folder entry and no data.
  const fs::space_info space = fs::space(folder, error);
  // A disk whose free space cannot be read is not refused.
  if (!error && space.available == 0) return std::make_error_code(std::errc::no_space_on_device).message();
  return {};
}

bool LocalModificationTime(const std::string& Path, std::tm& Time) {
  std::error_code error;
  const fs::file_time_type written = fs::last_write_time(Path, error);
  if (error) return false;
  // The file clock may count from another epoch, so its time is converted to the system clock
  // first.
  const std::time_t t = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(std::chrono::file_clock::to_sys(written)));
  return localtime_r(&t, &Time) != nullptr;
}
