#pragma once
// Lists of UTF-16 texts with one change event: the items of pop-up boxes and the lines of memos. Streams write
// them as the named property "Strings", a list of wide strings.
#include <string>
#include <string_view>
#include <vector>

#include "classlib/classlib.h"

class TvxWideStrings : public TPersistent {
  DECLARE_CLASS(TvxWideStrings, TPersistent)

 public:
  TvxWideStrings() = default;

  int Count() const { return static_cast<int>(FItems.size()); }
  // An index outside the list raises EListError.
  const std::u16string& Strings(int Index) const;
  void SetStrings(int Index, const std::u16string& S);
  int Add(const std::u16string& S);
  void Insert(int Index, const std::u16string& S);
  void Delete(int Index);
  void Clear();
  // -1 when no item is equal to S.
  int IndexOf(std::u16string_view S) const;
  // Lines each ended by LF; setting splits at LF, CR LF or CR.
  std::u16string Text() const;
  void SetText(std::u16string_view Value);
  const std::vector<std::u16string>& Items() const { return FItems; }

  // Changes between these two tell once, at the end.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();

  void Assign(const TPersistent* Source) override;
  void DefineProperties(TFiler& Filer) override;

  TNotifyEvent OnChange;

 protected:
  void Changed();

 private:
  void CheckIndex(int Index, bool AllowEnd) const;

  std::vector<std::u16string> FItems;
  int FUpdateCount = 0;
  bool FChangedInUpdate = false;
};

// The list a control owns; the class layouts name.
class TvxWideStringList : public TvxWideStrings {
  DECLARE_CLASS(TvxWideStringList, TvxWideStrings)

 public:
  TvxWideStringList() = default;
};
