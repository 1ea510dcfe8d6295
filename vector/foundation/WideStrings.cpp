/*
 * Holds lists of UTF-16 lines and reports changes to them. The base class builds text, assignment
 * and streaming on a few list operations; whole-content changes gather their lines first and hand
 * them to SetAll. Changes end in Changed, which fires OnChange at once or, inside an update,
 * leaves one event for the outermost EndUpdate.
 */
#include "foundation/WideStrings.h"

#include <algorithm>
#include <iterator>

#include "classlib/StringList.h"

// A line feed, a carriage return or the pair ends a line. "a\r\nb\n" gives "a" and "b", plus an
// empty third line with AKeepLastEmpty; empty text gives no lines either way.
std::vector<std::u16string> SplitLines(std::u16string_view AText, bool AKeepLastEmpty) {
  std::vector<std::u16string> lines;
  size_t i = 0;
  while (i < AText.size()) {
    size_t j = i;
    while (j < AText.size() && AText[j] != u'\n' && AText[j] != u'\r') ++j;
    lines.emplace_back(AText.substr(i, j - i));
    if (j < AText.size() && AText[j] == u'\r' && j + 1 < AText.size() && AText[j + 1] == u'\n') ++j;
    i = j + 1;
    // Equality means the text ended in a break: without a final break, i lands one past the size.
    if (i == AText.size() && AKeepLastEmpty) lines.emplace_back();
  }
  return lines;
}

// Wide strings

const TClassInfo& TvxWideStrings::StaticClassInfo() { return ClassInfoOf<TvxWideStrings>("TvxWideStrings"); }

void TvxWideStrings::CheckIndex(int Index, bool AllowEnd) const {
  // The end position is valid for inserting but not for reading, replacing or deleting a line.
  if (Index < 0 || Index > Count() || (Index == Count() && !AllowEnd)) throw EListError("List index error");
}

int TvxWideStrings::IndexOf(std::u16string_view S) const {
  for (int i = 0; i < Count(); ++i)
    if (Strings(i) == S) return i;
  return -1;
}

int TvxWideStrings::Add(const std::u16string& S) {
  Insert(Count(), S);
  return Count() - 1;
}

void TvxWideStrings::ReplaceLines(int Index, int ACount, std::vector<std::u16string> ALines) {
  CheckIndex(Index, true);
  // Comparing with the remaining count avoids overflow in Index + ACount: with 5 lines and Index
  // 2, at most 3 can be replaced.
  if (ACount < 0 || ACount > Count() - Index) throw EListError("List index error");
  BeginUpdate();
  try {
    for (int i = 0; i < ACount; ++i) Delete(Index);
    for (size_t i = 0; i < ALines.size(); ++i) Insert(Index + int(i), ALines[i]);
  } catch (...) {
    // Without this a failed edit would leave the update count raised and OnChange silent from then
    // on.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// Every line gets a line feed, the last one too; SetText drops the empty piece after it, so lines
// free of break characters come back unchanged.
std::u16string TvxWideStrings::Text() const {
  std::u16string r;
  for (int i = 0; i < Count(); ++i) {
    r += Strings(i);
    r += u'\n';
  }
  return r;
}

void TvxWideStrings::SetText(std::u16string_view Value) { SetAll(SplitLines(Value, false)); }

void TvxWideStrings::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0 && FChangedInUpdate) {
    // Cleared before firing, so changes the handler makes in an update of its own are recorded
    // afresh.
    FChangedInUpdate = false;
    Changed();
  }
}

void TvxWideStrings::Changed() {
  if (FUpdateCount > 0) {
    FChangedInUpdate = true;
    return;
  }
  OnChange(this);
}

void TvxWideStrings::Assign(const TPersistent* Source) {
  if (auto* s = dynamic_cast<const TvxWideStrings*>(Source)) {
    if (s == this) return;
    std::vector<std::u16string> lines;
    lines.reserve(size_t(s->Count()));
    for (int i = 0; i < s->Count(); ++i) lines.push_back(s->Strings(i));
    SetAll(std::move(lines));
    return;
  }
  if (auto* s = dynamic_cast<const TStringList*>(Source)) {
    std::vector<std::u16string> lines;
    lines.reserve(s->Items().size());
    for (const std::string& line : s->Items()) lines.push_back(Utf8ToUtf16(line));
    SetAll(std::move(lines));
    return;
  }
  TPersistent::Assign(Source);
}

void TvxWideStrings::DefineProperties(TFiler& Filer) {
  Filer.DefineProperty(
      "Strings",
      [this](TReader& R) {
        // Read whole before replacing, so a bad value leaves the list as it was.
        std::vector<std::u16string> lines;
        R.ReadListBegin();
        while (!R.EndOfList()) lines.push_back(R.ReadWideString());
        R.ReadListEnd();
        SetAll(std::move(lines));
      },
      [this](TWriter& W) {
        W.WriteListBegin();
        for (int i = 0; i < Count(); ++i) W.WriteWideString(Strings(i));
        W.WriteListEnd();
      },
      Count() > 0);
}

// Wide string list

const TClassInfo& TvxWideStringList::StaticClassInfo() { return ClassInfoOf<TvxWideStringList>("TvxWideStringList"); }

const std::u16string& TvxWideStringList::Strings(int Index) const {
  CheckIndex(Index, false);
  return FItems[size_t(Index)];
}

void TvxWideStringList::SetStrings(int Index, const std::u16string& S) {
  CheckIndex(Index, false);
  if (FItems[size_t(Index)] == S) return;
  FItems[size_t(Index)] = S;
  Changed();
}

void TvxWideStringList::Insert(int Index, const std::u16string& S) {
  CheckIndex(Index, true);
  FItems.insert(FItems.begin() + Index, S);
  Changed();
}

void TvxWideStringList::Delete(int Index) {
  CheckIndex(Index, false);
  FItems.erase(FItems.begin() + Index);
  Changed();
}

void TvxWideStringList::Clear() {
  if (FItems.empty()) return;
  FItems.clear();
  Changed();
}

// Does the replacement as one splice with one Changed call, and none when the new lines equal the
// old.
void TvxWideStringList::ReplaceLines(int Index, int ACount, std::vector<std::u16string> ALines) {
  CheckIndex(Index, true);
  if (ACount < 0 || ACount > Count() - Index) throw EListError("List index error");
  if (ACount == int(ALines.size()) && std::equal(ALines.begin(), ALines.end(), FItems.begin() + Index)) return;
  // Lines present on both sides are overwritten in place, and only the difference is erased or
  // inserted: replacing 3 lines with 5 overwrites 3 and inserts 2.
  const int common = std::min(ACount, int(ALines.size()));
  std::move(ALines.begin(), ALines.begin() + common, FItems.begin() + Index);
  if (ACount > common)
    FItems.erase(FItems.begin() + Index + common, FItems.begin() + Index + ACount);
  else
    FItems.insert(FItems.begin() + Index + common, std::make_move_iterator(ALines.begin() + common),
                  std::make_move_iterator(ALines.end()));
  Changed();
}

void TvxWideStringList::SetAll(std::vector<std::u16string> ALines) {
  // Setting identical content fires nothing, so assigning or reading back the same lines stays
  // silent.
  if (ALines == FItems) return;
  FItems = std::move(ALines);
  Changed();
}
