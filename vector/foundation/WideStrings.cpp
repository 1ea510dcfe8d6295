#include "foundation/WideStrings.h"

const TClassInfo& TvxWideStrings::StaticClassInfo() { return ClassInfoOf<TvxWideStrings>("TvxWideStrings"); }
const TClassInfo& TvxWideStringList::StaticClassInfo() {
  return ClassInfoOf<TvxWideStringList>("TvxWideStringList");
}

void TvxWideStrings::CheckIndex(int Index, bool AllowEnd) const {
  if (Index < 0 || Index > Count() || (Index == Count() && !AllowEnd)) throw EListError("List index error");
}

const std::u16string& TvxWideStrings::Strings(int Index) const {
  CheckIndex(Index, false);
  return FItems[size_t(Index)];
}

void TvxWideStrings::SetStrings(int Index, const std::u16string& S) {
  CheckIndex(Index, false);
  if (FItems[size_t(Index)] == S) return;
  FItems[size_t(Index)] = S;
  Changed();
}

int TvxWideStrings::Add(const std::u16string& S) {
  FItems.push_back(S);
  Changed();
  return Count() - 1;
}

void TvxWideStrings::Insert(int Index, const std::u16string& S) {
  CheckIndex(Index, true);
  FItems.insert(FItems.begin() + Index, S);
  Changed();
}

void TvxWideStrings::Delete(int Index) {
  CheckIndex(Index, false);
  FItems.erase(FItems.begin() + Index);
  Changed();
}

void TvxWideStrings::Clear() {
  if (FItems.empty()) return;
  FItems.clear();
  Changed();
}

int TvxWideStrings::IndexOf(std::u16string_view S) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i] == S) return int(i);
  return -1;
}

std::u16string TvxWideStrings::Text() const {
  std::u16string r;
  for (const std::u16string& s : FItems) {
    r += s;
    r += u'\n';
  }
  return r;
}

void TvxWideStrings::SetText(std::u16string_view Value) {
  std::vector<std::u16string> items;
  size_t i = 0;
  while (i < Value.size()) {
    size_t j = i;
    while (j < Value.size() && Value[j] != u'\n' && Value[j] != u'\r') ++j;
    items.emplace_back(Value.substr(i, j - i));
    if (j < Value.size() && Value[j] == u'\r' && j + 1 < Value.size() && Value[j + 1] == u'\n') ++j;
    i = j + 1;
  }
  if (items == FItems) return;
  FItems = std::move(items);
  Changed();
}

void TvxWideStrings::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0 && FChangedInUpdate) {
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
    if (s == this || s->FItems == FItems) return;
    FItems = s->FItems;
    Changed();
    return;
  }
  TPersistent::Assign(Source);
}

void TvxWideStrings::DefineProperties(TFiler& Filer) {
  Filer.DefineProperty(
      "Strings",
      [this](TReader& R) {
        // Read whole before replacing, so a bad value leaves the list as it was.
        std::vector<std::u16string> items;
        R.ReadListBegin();
        while (!R.EndOfList()) items.push_back(R.ReadWideString());
        R.ReadListEnd();
        if (items == FItems) return;
        FItems = std::move(items);
        Changed();
      },
      [this](TWriter& W) {
        W.WriteListBegin();
        for (const std::u16string& s : FItems) W.WriteWideString(s);
        W.WriteListEnd();
      },
      !FItems.empty());
}
