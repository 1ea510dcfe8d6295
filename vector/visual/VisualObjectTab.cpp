// The tab order of a visual object's children and the text caret it can show.
#include <algorithm>
#include <cmath>

#include "visual/Animation.h"
#include "visual/PropertyAnimation.h"
#include "visual/Rectangle.h"
#include "visual/VisualObject.h"

// Tab order

void TvxVisualObject::AddToTabList(TvxObject* AObject) {
  // Called as a child joins, which it does once, and the list holds children only: no search for it first.
  if (TvxVisualObject* v = AObject ? AObject->GetVisual() : nullptr) FTabList.push_back(v);
}

// An object that is null, has no visual or isn't listed leaves the list unchanged. The erase
// closes the gap, so later siblings each move down one index.
void TvxVisualObject::RemoveFromTabList(TvxObject* AObject) {
  TvxVisualObject* v = AObject ? AObject->GetVisual() : nullptr;
  if (!v) return;
  // Listed once: searched from both ends, as children usually leave from one of them.
  for (size_t lo = 0, hi = FTabList.size(); lo < hi; ++lo) {
    if (FTabList[lo] == v) {
      FTabList.erase(FTabList.begin() + std::ptrdiff_t(lo));
      return;
    }
    if (FTabList[--hi] == v) {
      FTabList.erase(FTabList.begin() + std::ptrdiff_t(hi));
      return;
    }
  }
}

// Appends without clearing AList. With AChildren each child is followed at once by its own
// subtree, depth first.
void TvxVisualObject::GetTabOrderList(std::vector<TvxVisualObject*>& AList, bool AChildren) const {
  for (TvxVisualObject* v : FTabList) {
    AList.push_back(v);
    if (AChildren) v->GetTabOrderList(AList, true);
  }
}

// The order is the index in the parent's list, found by a linear search; -1 means no visual parent
// or not listed.
int16_t TvxVisualObject::GetTabOrder() const {
  const TvxVisualObject* p = Parent() ? Parent()->GetVisual() : nullptr;
  if (!p) return -1;
  const auto it = std::find(p->FTabList.begin(), p->FTabList.end(), this);
  return it == p->FTabList.end() ? int16_t(-1) : int16_t(it - p->FTabList.begin());
}

// While loading, the value is only stored, and ApplyTabOrders uses it later; otherwise the move
// happens at once.
void TvxVisualObject::SetTabOrder(int16_t Value) {
  if (IsLoading())
    FTabOrderValue = Value;
  else
    MoveInTabList(Value);
}

void TvxVisualObject::MoveInTabList(int16_t Value) {
  const int cur = GetTabOrder();
  if (cur < 0) return;
  std::vector<TvxVisualObject*>& list = Parent()->GetVisual()->FTabList;
  // The list holds this object, so the upper bound is at least 0 and the clamp range is valid.
  const int to = std::clamp(int(Value), 0, int(list.size()) - 1);
  if (to == cur) return;
  // The target is the final index, counted after the erase: moving A to 2 in A B C D gives B C D,
  // then B C A D.
  list.erase(list.begin() + cur);
  list.insert(list.begin() + to, this);
}

void TvxVisualObject::ApplyTabOrders() {
  if (!Scene() || FTabList.empty()) return;
  const int count = int(FTabList.size());
  // The moves below reorder FTabList, so the targets are collected first. Values out of range are
  // skipped, and of duplicates the last listed wins.
  std::vector<TvxVisualObject*> slots(size_t(count), nullptr);
  for (TvxVisualObject* e : FTabList)
    if (e->FTabOrderValue >= 0 && e->FTabOrderValue < count) slots[size_t(e->FTabOrderValue)] = e;
  // Ascending order fills the front first: A B C with values 2, 0, 1 becomes B A C, then B C A.
  for (int i = 0; i < count; ++i)
    if (slots[size_t(i)]) slots[size_t(i)]->MoveInTabList(int16_t(i));
}

// Caret

void TvxVisualObject::CreateCaret() {
  if (FCaret) return;
  auto* caret = new TvxRectangle(this);
  FCaret.Reset(caret);
  caret->SetParent(this);
  caret->SetWidth(3);
  caret->SetHeight(20);
  caret->SetStored(false);
  caret->SetHitTest(false);
  caret->SetLocked(true);
  caret->Fill().SetColor("#FF0000FF");
  caret->Stroke().SetStyle(vgBrushNone);
  // Decided once, at creation: later calls return early and never add the blink.
  if (Scene() && Scene()->GetAnimatedCaret()) {
    auto* blink = new TvxFloatAnimation(this);
    // ShowCaret finds the animation by this name, so the two must match.
    blink->SetBindingName("caret");
    blink->SetParent(caret);
    blink->SetPropertyName("Opacity");
    blink->SetStartValue(1);
    blink->SetStopValue(0);
    blink->SetDuration(0.1f);
    blink->SetAutoReverse(true);
    blink->SetLoop(true);
    blink->SetEnabled(false);
  }
  caret->SetVisible(false);
}

void TvxVisualObject::ShowCaret() {
  CreateCaret();
  TvxRectangle* caret = FCaret.Get();
  caret->SetVisible(true);
  auto* blink = dynamic_cast<TvxAnimation*>(caret->FindBinding("caret"));
  // Repeated calls leave a running blink alone. Without a blink the caret shows steadily.
  if (blink && !blink->Running()) blink->Start();
}

// Creates nothing if no caret exists yet, and leaves the blink running.
void TvxVisualObject::HideCaret() {
  if (TvxRectangle* caret = FCaret.Get()) caret->SetVisible(false);
}

// Whole coordinates result: 2.5 becomes 2 and 3.5 becomes 4.
void TvxVisualObject::SetCaretPos(const TvxPoint& P) {
  CreateCaret();
  // rint rounds halves to the even neighbour in the default rounding mode.
  FCaret->Position().SetPoint({std::rint(P.X), std::rint(P.Y)});
}

void TvxVisualObject::SetCaretSize(const TvxPoint& S) {
  CreateCaret();
  FCaret->SetWidth(S.X);
  FCaret->SetHeight(S.Y);
}

void TvxVisualObject::SetCaretColor(TvxColor AColor) {
  CreateCaret();
  FCaret->Fill().SetColorValue(AColor);
}
