/*
 * Lists the published properties of the selected object as rows and keeps row editors and object
 * in step both ways. SetSelectedObject drops the old rows, AddRows walks the property descriptions
 * down into value objects, and AddRow picks an editor by the property's kind. An edit runs from
 * the editor's OnChange to Edited, which writes it under its dotted path and then has ShowValues
 * read the other rows anew; FShowing keeps those readings from coming back as edits. The object is
 * held by a weak link and by its bare address, which Notification compares when the object goes.
 */
#include "controls/Inspector.h"

#include <algorithm>
#include <cmath>

#include "classlib/StrUtils.h"
#include "controls/ColorButton.h"
#include "controls/Labels.h"
#include "controls/PopupBox.h"
#include "controls/TextBox.h"
#include "foundation/NumberText.h"
#include "visual/Layout.h"

namespace {

constexpr float RowHeight = 22;
constexpr float NameShare = 0.45f;
// Value objects inside value objects are listed this deep (Fill.Gradient.StartPosition.X), no deeper.
constexpr int MaxDepth = 3;
// What a number box takes; the numbers a layout holds lie far inside.
constexpr float NumberLimit = 1e9f;

// Looks only at the end of the path, letter case aside, so "Fill.Color" passes and so does a bare
// "Color".
bool IsColorText(const std::string& APath) {
  const std::string suffix = "color";
  return APath.size() >= suffix.size() && SameText(APath.substr(APath.size() - suffix.size()), suffix);
}

// Gives the text for rows shown by a label. A component shows its name, another object its class
// name in parentheses, and nil an empty text.
std::string ValueText(const TPropInfo& P, const TVariant& V) {
  switch (P.Kind) {
    case TPropKind::Boolean: return V.AsBoolean() ? "True" : "False";
    case TPropKind::Enumeration: return P.NameOfValue(V.AsInteger());
    case TPropKind::Set: {
      std::string text;
      const uint64_t mask = uint64_t(V.AsInteger());
      // Bit n stands for the set's value n: mask 5 has bits 0 and 2, so their two names appear in
      // brackets with a comma between. Bits from 32 up are not looked at.
      for (int64_t bit = 0; bit < 32; ++bit)
        if (mask >> bit & 1) text += (text.empty() ? "" : ",") + P.NameOfValue(bit);
      return "[" + text + "]";
    }
    case TPropKind::Single:
    case TPropKind::Double: return FloatToText(float(V.AsFloat()));
    case TPropKind::Component:
    case TPropKind::Object: {
      TPersistent* o = V.AsObject();
      if (auto* c = dynamic_cast<TComponent*>(o)) return c->Name();
      return o ? "(" + o->ClassInfo().Name() + ")" : "";
    }
    default: return V.AsString();
  }
}

}  // namespace

const TClassInfo& TvxInspector::StaticClassInfo() { return ClassInfoOf<TvxInspector>("TvxInspector"); }

void TvxInspector::DescribeClass(TClassBuilder<TvxInspector>& c) {
  c.Property("SelectedObject", &TvxInspector::SelectedObject, &TvxInspector::SetSelectedObject);
  c.Event("OnChange", &TvxInspector::OnChange);
}

TvxInspector::TvxInspector(TComponent* AOwner) : TvxFramedVertScrollBox(AOwner) {
  // No look of its own: the framed scroll box's, from the host's style first.
  InitResource("framedscrollboxstyle");
  SetBounds(0, 0, 220, 240);
}

void TvxInspector::SetSelectedObject(TComponent* Value) {
  // Nil goes on while rows are left: the weak link of a freed object already reads nil, so
  // comparing the two alone would leave its rows standing.
  if (Value == FSelectedObject.Get() && (Value || FRows.empty())) return;
  if (TComponent* old = FSelectedObject.Get()) old->RemoveFreeNotification(this);
  FSelectedObject.Reset(Value);
  FSelected = Value;
  if (Value) Value->FreeNotification(this);
  if (IsLoading()) return;
  ClearRows();
  if (Value) AddRows(*Value, "", 0);
  ShowValues(-1);
  Realign();
}

// Drops the rows when the inspected object is freed, as they describe an object that can no longer
// be read. An inspector being destroyed itself skips this.
void TvxInspector::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  // The weak link of an object being freed is already cleared: it is known by its address.
  if (Operation == opRemove && AComponent && AComponent == FSelected && !IsDestroying()) {
    FSelectedObject.Reset(nullptr);
    FSelected = nullptr;
    ClearRows();
    Realign();
  }
}

// FRows is emptied before the first line is freed, so code that runs during the freeing finds no
// half-removed rows.
void TvxInspector::ClearRows() {
  std::vector<TRow> rows;
  rows.swap(FRows);
  for (TRow& r : rows)
    if (TvxLayout* line = r.Line.Get()) line->Free();
}

// Calls itself for each value object, with the path grown by a dot. For
// Fill.Gradient.StartPosition.X the depths are 0, 1 and 2 for the objects and 3 for X; an object
// met at depth 3 gets a row of its own instead. References of kind Component are not opened, so
// links between components are not followed.
void TvxInspector::AddRows(TPersistent& AInstance, const std::string& APrefix, int ADepth) {
  for (const TPropInfo* p : AInstance.ClassInfo().Properties()) {
    if (p->Kind == TPropKind::Method) continue;
    const std::string path = APrefix + p->Name;
    if (p->Kind == TPropKind::Object && ADepth < MaxDepth) {
      TPersistent* inner = nullptr;
      // A getter that throws leaves inner nil, and the property then gets a plain row.
      try {
        inner = p->Getter(AInstance).AsObject();
      } catch (const Exception&) {
      }
      // A collection's items have no names to list them by.
      if (inner && !dynamic_cast<TCollection*>(inner)) {
        AddRows(*inner, path + ".", ADepth + 1);
        continue;
      }
    }
    AddRow(path, *p);
  }
}

void TvxInspector::AddRow(const std::string& APath, const TPropInfo& AProp) {
  auto* line = new TvxLayout(this);
  line->SetStored(false);
  auto* name = new TvxLabel(this);
  name->SetStored(false);
  name->SetText(Utf8ToUtf16(APath));
  name->SetTextAlign(vgTextAlignNear);
  name->SetAlign(vaLeft);
  name->SetPadding(TvxBounds(MakeRect(4, 0, 0, 0)));
  name->SetParent(line);

  // The handlers hold a weak link and their own copy of the path, so a late change finds no
  // inspector rather than a dead one, and no row number can go stale.
  const TWeak<TvxInspector> self(this);
  const std::string path = APath;
  auto edited = [self, path](const TVariant& AValue) {
    if (TvxInspector* i = self.Get()) i->Edited(path, AValue);
  };
  TvxControl* editor = nullptr;
  const bool writable = !AProp.IsReadOnly();
  // Variant has no case below, so a read-only property of whatever kind ends in the default branch
  // and is shown by a label.
  switch (writable ? AProp.Kind : TPropKind::Variant) {
    case TPropKind::Boolean: {
      auto* box = new TvxCheckBox(this);
      box->OnChange = [box, edited](TPersistent*) { edited(TVariant(box->IsChecked())); };
      editor = box;
      break;
    }
    case TPropKind::Integer:
    case TPropKind::Int64:
    case TPropKind::Single:
    case TPropKind::Double: {
      auto* box = new TvxNumberBox(this);
      const bool whole = AProp.Kind == TPropKind::Integer || AProp.Kind == TPropKind::Int64;
      box->SetValueType(whole ? vgValueInteger : vgValueFloat);
      // The property's own range counts only inside the general limit: a largest value of 255
      // stays 255, while 2147483647 becomes 1e9.
      box->SetMin(whole ? std::max(float(AProp.MinValue), -NumberLimit) : -NumberLimit);
      box->SetMax(whole ? std::min(float(AProp.MaxValue), NumberLimit) : NumberLimit);
      box->OnChange = [box, edited, whole](TPersistent*) {
        edited(whole ? TVariant(SaturatingRound<long long>(double(box->Value()))) : TVariant(box->Value()));
      };
      editor = box;
      break;
    }
    case TPropKind::String:
    case TPropKind::WideString: {
      if (AProp.Kind == TPropKind::String && IsColorText(APath)) {
        auto* button = new TvxColorButton(this);
        button->OnChange = [button, edited](TPersistent*) { edited(TVariant(button->Color())); };
        editor = button;
        break;
      }
      auto* box = new TvxTextBox(this);
      box->OnChange = [box, edited](TPersistent*) { edited(TVariant(box->Text())); };
      editor = box;
      break;
    }
    case TPropKind::Enumeration: {
      auto* box = new TvxPopupBox(this);
      // The items follow the order of Names because the item index is used as the property's
      // value, both when shown and when edited.
      std::u16string names;
      if (AProp.Names)
        for (const std::string& n : *AProp.Names) names += (names.empty() ? u"" : u"\n") + Utf8ToUtf16(n);
      box->Items().SetText(names);
      box->OnChange = [box, edited](TPersistent*) {
        if (box->ItemIndex() >= 0) edited(TVariant(static_cast<long long>(box->ItemIndex())));
      };
      editor = box;
      break;
    }
    default: {
      auto* label = new TvxLabel(this);
      label->SetTextAlign(vgTextAlignNear);
      editor = label;
    }
  }
  editor->SetStored(false);
  editor->SetAlign(vaClient);
  editor->SetPadding(TvxBounds(MakeRect(2, 1, 1, 1)));
  editor->SetParent(line);
  line->SetParent(this);
  // The row keeps the address of AProp, so the class description has to outlive the row.
  FRows.push_back(TRow{APath, &AProp, TWeak<TvxLayout>(line), TWeak<TvxLabel>(name), TWeak<TvxControl>(editor)});
}

int TvxInspector::RowOf(const std::string& APath) const {
  for (size_t i = 0; i < FRows.size(); ++i)
    if (SameText(FRows[i].Path, APath)) return int(i);
  return -1;
}

// The first matching type answers: check box and colour button give their state before the general
// text control is tried. A row whose editor is gone gives an empty text.
std::string TvxInspector::RowText(int AIndex) const {
  TvxControl* e = RowEditor(AIndex);
  if (auto* b = dynamic_cast<TvxCheckBox*>(e)) return b->IsChecked() ? "True" : "False";
  if (auto* b = dynamic_cast<TvxColorButton*>(e)) return b->Color();
  if (auto* t = dynamic_cast<TvxTextBox*>(e)) return Utf16ToUtf8(t->Text());
  if (auto* p = dynamic_cast<TvxTextControl*>(e)) return Utf16ToUtf8(p->Text());
  return "";
}

void TvxInspector::Refresh() { ShowValues(-1); }

void TvxInspector::ShowValues(int ASkip) {
  for (size_t i = 0; i < FRows.size(); ++i)
    if (int(i) != ASkip) ShowValue(FRows[i]);
}

// Reads the value first and leaves the editor alone when the getter throws. The number box is
// tried before the text box, since a number box passes for a text box too, as the test in Edited
// shows.
void TvxInspector::ShowValue(TRow& ARow) {
  TComponent* object = FSelectedObject.Get();
  TvxControl* e = ARow.Editor.Get();
  if (!object || !e) return;
  TVariant v;
  try {
    v = GetPropValue(*object, ARow.Path);
  } catch (const Exception&) {
    return;
  }
  // The editors tell of values set here as of values typed: those are not edits.
  FShowing = true;
  try {
    if (auto* b = dynamic_cast<TvxCheckBox*>(e))
      b->SetIsChecked(v.AsBoolean());
    else if (auto* n = dynamic_cast<TvxNumberBox*>(e))
      n->SetValue(float(v.AsFloat()));
    else if (auto* t = dynamic_cast<TvxTextBox*>(e))
      t->SetText(v.AsWideString());
    else if (auto* c = dynamic_cast<TvxColorButton*>(e))
      c->SetColor(v.AsString());
    else if (auto* p = dynamic_cast<TvxPopupBox*>(e))
      p->SetItemIndex(int(v.AsInteger()));
    else if (auto* l = dynamic_cast<TvxLabel*>(e))
      l->SetText(Utf8ToUtf16(ValueText(*ARow.Prop, v)));
  } catch (const Exception&) {
    // A value its editor cannot show leaves the editor as it was.
  }
  FShowing = false;
}

// Other rows are read again even after a refused write, since one property can change others. A
// number box is not spared: if the object limits 150 to 100, the box shows 100 at once.
void TvxInspector::Edited(const std::string& APath, const TVariant& AValue) {
  TComponent* object = FSelectedObject.Get();
  if (FShowing || !object) return;
  const int row = RowOf(APath);
  bool taken = true;
  try {
    SetPropValue(*object, APath, AValue);
  } catch (const Exception&) {
    taken = false;
  }
  const TWeak<TvxInspector> self(this);
  // The row being typed in keeps what is typed; every other shows what the object holds now.
  const bool typing = row >= 0 && dynamic_cast<TvxTextBox*>(RowEditor(row)) && !dynamic_cast<TvxNumberBox*>(RowEditor(row));
  ShowValues(typing ? row : -1);
  if (self && taken) OnChange(this);
}

// A row's place comes from its index, so the third starts at 2 * 22 = 44. At a width of 210 the
// name takes floor(94.5) = 94 and the editor, aligned to the client area, the rest.
void TvxInspector::ArrangeContent(const TvxPoint& ASize) {
  for (size_t i = 0; i < FRows.size(); ++i) {
    TvxLayout* line = FRows[i].Line.Get();
    if (!line) continue;
    if (TvxLabel* name = FRows[i].Name.Get()) name->SetWidth(std::floor(ASize.X * NameShare));
    line->SetBounds(0, float(i) * RowHeight, ASize.X, RowHeight);
  }
}
