#pragma once
// The inspector: lists the published properties of SelectedObject by name, one row each, with their current values
// as the class library describes them; the properties of a value object it holds (Position, Fill, Font, ...) follow
// under dotted names. Simple properties are edited in place: numbers in a number box, text in a text box, truth
// values in a check box, colours (text properties named ...Color) with a colour button, enumerations in a pop-up
// box; every other property, and every read-only one, shows its value as text. An edit is written to the object at
// once and every row then shows the object's values again; a value the object refuses leaves the object as it was.
#include <string>
#include <vector>

#include "controls/ScrollBox.h"

class TvxLayout;
class TvxLabel;
class TPropInfo;

class TvxInspector : public TvxFramedVertScrollBox {
  DECLARE_CLASS(TvxInspector, TvxFramedVertScrollBox)
  static void DescribeClass(TClassBuilder<TvxInspector>& c);

 public:
  explicit TvxInspector(TComponent* AOwner);

  // Nil shows no rows; nil once the object is freed.
  TComponent* SelectedObject() const { return FSelectedObject.Get(); }
  void SetSelectedObject(TComponent* Value);
  // Told after each edit the object took.
  TNotifyEvent OnChange;

  int RowCount() const { return int(FRows.size()); }
  // The row of the property at the dotted path, -1 when none.
  int RowOf(const std::string& APath) const;
  const std::string& RowPath(int AIndex) const { return FRows.at(size_t(AIndex)).Path; }
  // The control that shows or edits the row's value.
  TvxControl* RowEditor(int AIndex) const { return FRows.at(size_t(AIndex)).Editor.Get(); }
  // The row's value as its editor shows it.
  std::string RowText(int AIndex) const;
  // Shows the object's current values again, after it changed by other means.
  void Refresh();

  void Notification(TComponent* AComponent, TOperation Operation) override;

 protected:
  ~TvxInspector() override = default;
  void ArrangeContent(const TvxPoint& ASize) override;

 private:
  struct TRow {
    std::string Path;
    const TPropInfo* Prop = nullptr;
    TWeak<TvxLayout> Line;
    TWeak<TvxLabel> Name;
    TWeak<TvxControl> Editor;
  };
  void ClearRows();
  void AddRows(TPersistent& AInstance, const std::string& APrefix, int ADepth);
  void AddRow(const std::string& APath, const TPropInfo& AProp);
  // Shows the object's value in every row but ASkip.
  void ShowValues(int ASkip);
  void ShowValue(TRow& ARow);
  // Writes AValue to the row's property; false when the object refused it.
  void Edited(const std::string& APath, const TVariant& AValue);

  TWeak<TComponent> FSelectedObject;
  // Compared only, never followed.
  const TComponent* FSelected = nullptr;
  std::vector<TRow> FRows;
  bool FShowing = false;
};
