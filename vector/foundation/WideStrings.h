#pragma once
// Lists of UTF-16 lines, as a memo keeps its text: the abstract list every holder publishes, and the list that
// stores them. They stream as the defined property "Strings", a list of UTF-16 strings, and tell OnChange of every
// real change (once for a batch between BeginUpdate and EndUpdate).
#include <string>
#include <string_view>
#include <vector>

#include "classlib/classlib.h"

class TvxWideStrings : public TPersistent {
  DECLARE_CLASS(TvxWideStrings, TPersistent)

 public:
  TvxWideStrings() = default;

  virtual int Count() const = 0;
  // An index outside the list raises EListError; Insert also takes Count.
  virtual const std::u16string& Strings(int Index) const = 0;
  virtual void SetStrings(int Index, const std::u16string& S) = 0;
  virtual void Insert(int Index, const std::u16string& S) = 0;
  virtual void Delete(int Index) = 0;
  virtual void Clear() = 0;
  // ACount lines from Index on give way to ALines, with one change; the list's own form does it in one move.
  virtual void ReplaceLines(int Index, int ACount, std::vector<std::u16string> ALines);
  int Add(const std::u16string& S);
  // The first line equal to S (case counts), or -1.
  int IndexOf(std::u16string_view S) const;
  // Every line followed by LF; setting splits at LF, CR LF or CR, and a closing break opens no empty line.
  std::u16string Text() const;
  void SetText(std::u16string_view Value);

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();

  // Copies the lines of another wide list, or of a byte string list (UTF-8).
  void Assign(const TPersistent* Source) override;
  void DefineProperties(TFiler& Filer) override;

  TNotifyEvent OnChange;

 protected:
  // Told after every real change; batched while updating.
  void Changed();
  void CheckIndex(int Index, bool AllowEnd) const;
  // Replaces every line at once, with one change.
  virtual void SetAll(std::vector<std::u16string> ALines) = 0;

 private:
  int FUpdateCount = 0;
  bool FChangedInUpdate = false;
};

class TvxWideStringList : public TvxWideStrings {
  DECLARE_CLASS(TvxWideStringList, TvxWideStrings)

 public:
  TvxWideStringList() = default;
  ~TvxWideStringList() override = default;

  int Count() const override { return int(FItems.size()); }
  const std::u16string& Strings(int Index) const override;
  void SetStrings(int Index, const std::u16string& S) override;
  void Insert(int Index, const std::u16string& S) override;
  void Delete(int Index) override;
  void Clear() override;
  void ReplaceLines(int Index, int ACount, std::vector<std::u16string> ALines) override;
  const std::vector<std::u16string>& Items() const { return FItems; }

 protected:
  void SetAll(std::vector<std::u16string> ALines) override;

 private:
  std::vector<std::u16string> FItems;
};

// Splits AText into lines at LF, CR LF and CR; a closing break opens a last, empty line only with AKeepLastEmpty.
std::vector<std::u16string> SplitLines(std::u16string_view AText, bool AKeepLastEmpty);
