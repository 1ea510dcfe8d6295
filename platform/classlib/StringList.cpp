/*
 * Keeps an ordered list of strings in one vector and reports edits through a single change event.
 * The editing methods alter the vector and then go through Changed, which either fires OnChange at
 * once or, inside a BeginUpdate/EndUpdate pair, only records that something happened. Name=value
 * access is layered on the plain lines: lookups parse them on demand, so no index has to be kept
 * in step. Loading from a file or a stream collects the new lines apart and swaps them in once
 * complete.
 */
#include "StringList.h"

#include <cstdint>
#include <span>

#include "ClassBuilder.h"
#include "StrUtils.h"
#include "file/File.h"

const TClassInfo& TStringList::StaticClassInfo() { return ClassInfoOf<TStringList>("TStringList"); }

// AllowEnd admits the position just past the last line, which only Insert accepts: with 3 lines,
// index 3 is good for Insert but raises for Strings or Delete.
void TStringList::CheckIndex(int Index, bool AllowEnd) const {
  if (Index < 0 || Index > Count() || (Index == Count() && !AllowEnd)) throw EListError("List index error");
}

// The reference points into the vector, so an edit of the list may invalidate it; copy the string
// to keep it longer.
const std::string& TStringList::Strings(int Index) const {
  CheckIndex(Index, false);
  return FItems[static_cast<size_t>(Index)];
}

void TStringList::SetStrings(int Index, const std::string& S) {
  CheckIndex(Index, false);
  // Storing an equal string fires no event. The comparison is exact, so a change of case alone
  // still counts as a change.
  if (FItems[static_cast<size_t>(Index)] == S) return;
  FItems[static_cast<size_t>(Index)] = S;
  Changed();
}

int TStringList::Add(const std::string& S) {
  FItems.push_back(S);
  Changed();
  return Count() - 1;
}

int TStringList::Add(std::string&& S) {
  FItems.push_back(std::move(S));
  Changed();
  return Count() - 1;
}

void TStringList::Insert(int Index, const std::string& S) {
  CheckIndex(Index, true);
  FItems.insert(FItems.begin() + Index, S);
  Changed();
}

void TStringList::Delete(int Index) {
  CheckIndex(Index, false);
  FItems.erase(FItems.begin() + Index);
  Changed();
}

void TStringList::Clear() {
  if (FItems.empty()) return;
  FItems.clear();
  Changed();
}

int TStringList::IndexOf(std::string_view S) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (SameText(FItems[i], S)) return static_cast<int>(i);
  return -1;
}

namespace {
// The name part of a name=value line; nothing for a line without "=".
bool NameOf(std::string_view Line, std::string_view& Name) {
  const size_t eq = Line.find('=');
  if (eq == std::string_view::npos) return false;
  Name = Line.substr(0, eq);
  return true;
}
}  // namespace

std::string TStringList::Names(int Index) const {
  std::string_view name;
  // An empty result can mean either a line without "=" or a line that starts with it.
  return NameOf(Strings(Index), name) ? std::string(name) : std::string();
}

int TStringList::IndexOfName(std::string_view Name) const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    std::string_view name;
    if (NameOf(FItems[i], name) && SameText(name, Name)) return static_cast<int>(i);
  }
  return -1;
}

std::string TStringList::Values(std::string_view Name) const {
  const int i = IndexOfName(Name);
  // IndexOfName only returns lines that hold "=", so find cannot fail here. The value is all after
  // the first one: "a=b=c" gives "b=c".
  return i < 0 ? std::string() : FItems[static_cast<size_t>(i)].substr(FItems[static_cast<size_t>(i)].find('=') + 1);
}

void TStringList::SetValues(std::string_view Name, const std::string& Value) {
  const int i = IndexOfName(Name);
  if (Value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  // The new line carries the name as the caller spelled it, so setting "KEY" over "key=1" also
  // changes the stored case.
  std::string line(Name);
  line += '=';
  line += Value;
  if (i < 0)
    Add(line);
  else
    SetStrings(i, line);
}

void TStringList::LoadFromFile(const std::string& FileName, size_t MaxBytes,
                               const std::function<void(std::string_view Head)>& CheckStart) {
  std::vector<std::string> lines;
  std::string reason;
  if (!plat::file::ReadPlainFileLines(FileName, MaxBytes, lines, &reason, CheckStart))
    throw EStreamError(FormatMessage("Unable to open file \"%s\": %s", {FileName, reason}));
  // Reached only after a successful read, so a throw above leaves the old lines in place and fires
  // no event.
  FItems = std::move(lines);
  Changed();
}

void TStringList::SaveToFile(const std::string& FileName) const {
  // Must be a named local: the span passed below only points at its characters.
  const std::string text = Text();
  std::string reason;
  const auto result = plat::file::ReplaceFile(
      FileName, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), &reason);
  if (result == plat::file::ReplaceResult::NotCreated)
    throw EStreamError(FormatMessage("Unable to create file \"%s\": %s", {FileName, reason}));
  if (result == plat::file::ReplaceResult::NotWritten)
    throw EWriteError(FormatMessage("Unable to write file \"%s\": %s", {FileName, reason}));
}

std::string TStringList::Text() const {
  // Sized once: a project's document is tens of megabytes, which growing by doubling copies again and again.
  size_t size = 0;
  // The extra 1 is for the line feed after each line: "ab" and "c" need 3 + 2 = 5 bytes.
  for (const auto& s : FItems) size += s.size() + 1;
  std::string r;
  r.reserve(size);
  for (auto& s : FItems) {
    r += s;
    r += '\n';
  }
  return r;
}

void TStringList::SetText(std::string_view Value) {
  BeginUpdate();
  FItems.clear();
  size_t i = 0;
  // Each pass takes one line and its terminator. "a\r\n\nb" gives "a", "" and "b"; a final
  // terminator adds no empty line, so the output of Text reads back with the same count, provided
  // no line itself holds a CR or LF.
  while (i < Value.size()) {
    size_t j = i;
    while (j < Value.size() && Value[j] != '\n' && Value[j] != '\r') ++j;
    FItems.emplace_back(Value.substr(i, j - i));
    // Steps over the CR so that a CR LF pair ends one line, not two.
    if (j < Value.size() && Value[j] == '\r' && j + 1 < Value.size() && Value[j + 1] == '\n') ++j;
    i = j + 1;
  }
  // Set directly, so the event follows even when the new text equals the old. Within an outer
  // update it waits for the outermost EndUpdate.
  FChangedInUpdate = true;
  EndUpdate();
}

void TStringList::EndUpdate() {
  // Only the outermost EndUpdate fires, and only if something changed. A call without a matching
  // BeginUpdate does nothing and keeps the count from going negative.
  if (FUpdateCount > 0 && --FUpdateCount == 0 && FChangedInUpdate) {
    // Cleared before the event, so a handler that runs its own update starts with a clean flag.
    FChangedInUpdate = false;
    Changed();
  }
}

void TStringList::Changed() {
  if (FUpdateCount > 0) {
    FChangedInUpdate = true;
    return;
  }
  OnChange(this);
}

void TStringList::Assign(const TPersistent* Source) {
  // Only another string list is copied here, lines alone and not its OnChange or update count;
  // other sources go to the base class.
  if (auto* s = dynamic_cast<const TStringList*>(Source)) {
    if (s == this) return;
    FItems = s->FItems;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

void TStringList::DefineProperties(TFiler& Filer) {
  // Reader and writer must agree on the layout: a list begin, one string per line, a list end. The
  // last argument is false for an empty list.
  Filer.DefineProperty(
      "Strings",
      [this](TReader& R) {
        // Read whole before replacing, so a bad value leaves the list as it was.
        std::vector<std::string> items;
        R.ReadListBegin();
        while (!R.EndOfList()) items.push_back(R.ReadString());
        R.ReadListEnd();
        FItems = std::move(items);
        Changed();
      },
      [this](TWriter& W) {
        W.WriteListBegin();
        for (auto& s : FItems) W.WriteString(s);
        W.WriteListEnd();
      },
      !FItems.empty());
}
