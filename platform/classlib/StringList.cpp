#include "StringList.h"

#include <cstdio>

#include "ClassBuilder.h"
#include "StrUtils.h"

const TClassInfo& TStringList::StaticClassInfo() { return ClassInfoOf<TStringList>("TStringList"); }

void TStringList::CheckIndex(int Index, bool AllowEnd) const {
  if (Index < 0 || Index > Count() || (Index == Count() && !AllowEnd)) throw EListError("List index error");
}

const std::string& TStringList::Strings(int Index) const {
  CheckIndex(Index, false);
  return FItems[static_cast<size_t>(Index)];
}

void TStringList::SetStrings(int Index, const std::string& S) {
  CheckIndex(Index, false);
  if (FItems[static_cast<size_t>(Index)] == S) return;
  FItems[static_cast<size_t>(Index)] = S;
  Changed();
}

int TStringList::Add(const std::string& S) {
  FItems.push_back(S);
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
  return i < 0 ? std::string() : FItems[static_cast<size_t>(i)].substr(FItems[static_cast<size_t>(i)].find('=') + 1);
}

void TStringList::SetValues(std::string_view Name, const std::string& Value) {
  const int i = IndexOfName(Name);
  if (Value.empty()) {
    if (i >= 0) Delete(i);
    return;
  }
  std::string line(Name);
  line += '=';
  line += Value;
  if (i < 0)
    Add(line);
  else
    SetStrings(i, line);
}

void TStringList::LoadFromFile(const std::string& FileName) {
  std::FILE* f = std::fopen(FileName.c_str(), "rb");
  if (!f) throw EStreamError(FormatMessage("Unable to open file \"%s\"", {FileName}));
  std::string text;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) throw EReadError(FormatMessage("Unable to read file \"%s\"", {FileName}));
  SetText(text);
}

void TStringList::SaveToFile(const std::string& FileName) const {
  const std::string text = Text();
  std::FILE* f = std::fopen(FileName.c_str(), "wb");
  if (!f) throw EStreamError(FormatMessage("Unable to create file \"%s\"", {FileName}));
  // A full disk shows only at the flush: the close is checked too.
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) throw EWriteError(FormatMessage("Unable to write file \"%s\"", {FileName}));
}

std::string TStringList::Text() const {
  std::string r;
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
  while (i < Value.size()) {
    size_t j = i;
    while (j < Value.size() && Value[j] != '\n' && Value[j] != '\r') ++j;
    FItems.emplace_back(Value.substr(i, j - i));
    if (j < Value.size() && Value[j] == '\r' && j + 1 < Value.size() && Value[j + 1] == '\n') ++j;
    i = j + 1;
  }
  FChangedInUpdate = true;
  EndUpdate();
}

void TStringList::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0 && FChangedInUpdate) {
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
  if (auto* s = dynamic_cast<const TStringList*>(Source)) {
    if (s == this) return;
    FItems = s->FItems;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

void TStringList::DefineProperties(TFiler& Filer) {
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
