#pragma once
// A list of UTF-8 strings with a change event; streams as its named property "Strings".
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Method.h"
#include "Persistent.h"

class TStringList : public TPersistent {
  DECLARE_CLASS(TStringList, TPersistent)

 public:
  TStringList() = default;

  int Count() const { return static_cast<int>(FItems.size()); }
  // Index outside the list raises EListError.
  const std::string& Strings(int Index) const;
  void SetStrings(int Index, const std::string& S);
  int Add(const std::string& S);
  int Add(std::string&& S);
  void Insert(int Index, const std::string& S);
  void Delete(int Index);
  void Clear();
  int IndexOf(std::string_view S) const;  // ignoring ASCII case, as the class library's lists do
  // Lines joined with LF (each line ends with one); setting splits at LF, CR LF or CR.
  std::string Text() const;
  void SetText(std::string_view Value);
  const std::vector<std::string>& Items() const { return FItems; }

  // Name=value lines: the name is the text before the first "=" (a line without one has no name); names are looked
  // up ignoring ASCII case and the first line of a name wins.
  std::string Names(int Index) const;
  int IndexOfName(std::string_view Name) const;
  // "" for a name no line has.
  std::string Values(std::string_view Name) const;
  // Replaces the value of the name's first line, or adds a line; an empty value deletes that line.
  void SetValues(std::string_view Name, const std::string& Value);

  // The file's lines (LF, CR LF or CR), each read straight into its line; raises EStreamError when it cannot be
  // read, is no plain file (a pipe is not waited on) or holds more than MaxBytes, and leaves the list as it was.
  // CheckStart, when given, sees the file's first bytes (plat::file::HeadBytes of them, all of a shorter file) before
  // the rest is read, and refuses the file by raising.
  void LoadFromFile(const std::string& FileName, size_t MaxBytes = SIZE_MAX,
                    const std::function<void(std::string_view Head)>& CheckStart = {});
  // Writes Text through a new file renamed over the old one once all of it is on the disk, so a failure leaves the
  // old file as it was: raises EStreamError when the file cannot be created (or the name is no plain file),
  // EWriteError when not all of it could be written.
  void SaveToFile(const std::string& FileName) const;

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();

  void Assign(const TPersistent* Source) override;
  void DefineProperties(TFiler& Filer) override;

  TNotifyEvent OnChange;

 private:
  void Changed();
  void CheckIndex(int Index, bool AllowEnd) const;

  std::vector<std::string> FItems;
  int FUpdateCount = 0;
  bool FChangedInUpdate = false;
};
