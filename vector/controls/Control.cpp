#include "controls/Control.h"

#include <algorithm>
#include <array>
#include <optional>

#include "classlib/StreamTree.h"
#include "controls/Resources.h"
#include "foundation/Canvas.h"
#include "model/Registry.h"

// Control

const TClassInfo& TvxControl::StaticClassInfo() { return ClassInfoOf<TvxControl>("TvxControl"); }

void TvxControl::DescribeClass(TClassBuilder<TvxControl>& c) {
  c.Property("Resource", &TvxControl::Resource, &TvxControl::SetResource);
  c.Property("TabOrder", &TvxControl::GetTabOrder, &TvxControl::SetTabOrder).Default(int16_t(-1));
}

TvxControl::TvxControl(TComponent* AOwner) : TvxVisualObject(AOwner) {}

void TvxControl::Teardown() {
  // Bound controls forget this source before it goes, last first.
  while (!FBoundControls.empty()) {
    TvxControl* c = FBoundControls.back();
    if (c->FBindingSource == this) c->FBindingSource = nullptr;
    RemoveBoundControl(c);
  }
  FStyleObject = nullptr;  // freed with the children
  inherited::Teardown();
}

void TvxControl::SetResource(const std::string& Value) {
  FResource = Value;
  FStylePending = true;
  if (!IsLoading()) ApplyResource();
}

namespace {

// The class-derived style name: the class name without its prefix, followed by "style".
std::string DerivedStyleName(const TClassInfo* AClass) {
  if (!AClass) return {};
  const std::string& n = AClass->Name();
  return (n.size() > 3 ? n.substr(3) : std::string()) + "style";
}

// A style may contain controls, which are styled in turn when painted. A style whose copy holds a control using
// that same style would nest without end; these bound what is left (distinct styles nesting each other).
constexpr int MaxStyleNesting = 32;
constexpr int64_t MaxNestedStyleObjects = int64_t(1) << 14;
// Painting walks the tree recursively: copies nested in copies must not make it deeper than streams can.
constexpr int MaxStyledTreeDepth = 2 * plat::classlib::MaxStreamDepth;

// The objects of the tree, and the levels of its deepest branch.
void MeasureTree(const TvxObject* ATree, int ALevel, int64_t& AObjects, int& ADepth) {
  ++AObjects;
  ADepth = std::max(ADepth, ALevel);
  ATree->ForEachChild([&](TvxObject* c) { MeasureTree(c, ALevel + 1, AObjects, ADepth); });
}

// Only visual objects serve as styles.
TvxObject* VisualMatch(TvxObject* ATree, std::string_view AName) {
  if (!ATree || AName.empty()) return nullptr;
  TvxObject* m = ATree->FindResource(AName);
  return m && m->IsVisual() ? m : nullptr;
}

}  // namespace

TvxObject* TvxControl::FindStyleResource() {
  LoadDefaultStyle();
  TvxObject* hostTree = nullptr;
  if (Scene())
    if (TvxResources* container = Scene()->GetStyle()) hostTree = container->Root();
  TvxObject* builtIn = DefaultStyle();

  if (!FResource.empty()) {
    TvxObject* match = VisualMatch(hostTree, FResource);
    if (!match) match = VisualMatch(builtIn, FResource);
    if (!match) {
      match = FindResourceObject(FResource);
      if (match && !match->IsVisual()) match = nullptr;
      // A copy of this control or of one of its ancestors would nest itself anew at every application.
      for (TvxObject* p = this; p && match; p = p->Parent())
        if (p == match) match = nullptr;
    }
    if (match) {
      if (!MayCopyStyle(match)) return nullptr;
      TvxObject* copy = match->Clone(this);
      if (copy) {
        copy->SetResourceName("");
        MarkStyledBy(copy);
      }
      return copy;
    }
  }
  // An unknown Resource falls back to the style named after the class, as a control without one does.
  const std::string own = DerivedStyleName(&ClassInfo());
  TvxObject* match = VisualMatch(hostTree, own);
  if (!match) match = VisualMatch(builtIn, own);
  if (!match) match = VisualMatch(builtIn, DerivedStyleName(ClassInfo().Parent()));
  if (!match || !MayCopyStyle(match)) return nullptr;
  TvxObject* copy = match->Clone(this);
  if (copy) MarkStyledBy(copy);
  return copy;
}

void TvxControl::MarkStyledBy(TvxObject* ACopy) {
  if (auto* c = dynamic_cast<TvxControl*>(ACopy)) c->FStyledBy.Reset(this);
  ACopy->ForEachChild([this](TvxObject* k) { MarkStyledBy(k); });
}

TvxControl* TvxControl::StyledBy() const { return static_cast<TvxControl*>(FStyledBy.Get()); }

bool TvxControl::MayCopyStyle(TvxObject* AMatch) {
  TvxControl* top = this;
  int nesting = 0;
  for (TvxControl* c = StyledBy(); c; c = c->StyledBy()) {
    if (c->FStyleSource == AMatch || ++nesting >= MaxStyleNesting) return false;
    top = c;
  }
  int64_t objects = 0;
  int depth = 0;
  MeasureTree(AMatch, 1, objects, depth);
  for (const TvxObject* a = this; a; a = a->Parent()) ++depth;
  if (depth > MaxStyledTreeDepth) return false;
  if (top == this) {
    // A new copy of its own replaces everything nested below it.
    FNestedStyleObjects = objects;
  } else {
    if (top->FNestedStyleObjects + objects > MaxNestedStyleObjects) return false;
    top->FNestedStyleObjects += objects;
  }
  FStyleSource = AMatch;
  return true;
}

void TvxControl::ApplyResource() {
  TWeak<TvxObject> self(this);
  inherited::ApplyResource();
  if (self) ApplyOwnStyle();
}

void TvxControl::ApplyOwnStyle() {
  if (!FStylePending) return;
  FStylePending = false;
  TvxObject* copy = nullptr;
  try {
    copy = FindStyleResource();
  } catch (const std::exception&) {
    // A style that cannot be copied leaves the control as it is.
    return;
  }
  if (copy) InstallStyle(copy);
}

void TvxControl::InstallStyle(TvxObject* ACopy) {
  TWeak<TvxObject> copy(ACopy);
  IvxScene* scene = Scene();
  std::optional<bool> disabledBefore;
  bool installed = false;
  try {
    if (ACopy->IsLoading()) CallLoadedRecursive(ACopy);
    if (scene && IsLoading()) {
      disabledBefore = scene->GetDisableUpdate();
      scene->SetDisableUpdate(true);
    }
    if (FStyleObject) {
      FreeStyle();
      TvxObject* old = FStyleObject;
      FStyleObject = nullptr;
      if (old) old->Free();
    }
    if (TvxVisualObject* v = copy ? copy->GetVisual() : nullptr) {
      v->SetAlign(vaContents);
      v->SetDesignHide(false);
      FInstalling = ACopy;
      try {
        AddObject(ACopy);
      } catch (...) {
        FInstalling = nullptr;
        throw;
      }
      FInstalling = nullptr;
      FStyleObject = ACopy;
      installed = true;
      ACopy->SendToBack();
      ACopy->SetStored(false);
      v->SetLockedRecursive();
      ApplyStyle();
      SetEffectsDirty();
    }
  } catch (const std::exception&) {
    // Installing reports nothing; the control keeps what the failed step left.
  }
  // Whatever failed, the host takes repaints again and no stray copy stays behind.
  if (disabledBefore) scene->SetDisableUpdate(*disabledBefore);
  if (!installed && copy) copy->Free();
}

void TvxControl::ApplyStyle() {
  if (IsFocused() && CanFocused()) {
    InvalidateUpdateRect();
    Repaint();
    StartTriggerAnimation(this, "IsFocused");
    ApplyTriggerEffect(this, "IsFocused");
  }
}

void TvxControl::UpdateStyle() {
  if (IsLoading() || IsDestroying()) return;
  TWeak<TvxObject> self(this);
  inherited::UpdateStyle();
  if (!self) return;
  FStylePending = true;
  // What cannot be seen now is styled when it first paints.
  if (!ClippedOut() && IsVisibleWithParents() && (!Scene() || Scene()->GetShown())) ApplyResource();
}

TvxObject* TvxControl::FindResource(std::string_view AName) {
  if (FStyleObject)
    if (TvxObject* r = FStyleObject->FindResource(AName)) return r;
  return inherited::FindResource(AName);
}

void TvxControl::BeforePaint() {
  TWeak<TvxObject> self(this);
  inherited::BeforePaint();
  if (self) ApplyOwnStyle();
}

void TvxControl::EnterFocus() {
  TWeak<TvxObject> self(this);
  ApplyResource();
  if (self) inherited::EnterFocus();
}

void TvxControl::Loaded() {
  inherited::Loaded();
  if (Scene() && Scene()->GetActiveControl() == this) SetFocus();
}

void TvxControl::RemoveObject(TvxObject* AObject) {
  if (AObject && AObject == FStyleObject && AObject->Parent() == this) FStyleObject = nullptr;
  inherited::RemoveObject(AObject);
}

void TvxControl::SetBindingSource(TvxControl* Value) {
  if (Value == FBindingSource) return;
  // A chain of sources leading back here would push values round the ring for ever.
  for (TvxControl* s = Value; s; s = s->FBindingSource)
    if (s == this) return;
  if (FBindingSource) FBindingSource->RemoveBoundControl(this);
  FBindingSource = Value;
  if (Value) Value->AddBoundControl(this);
}

void TvxControl::AddBoundControl(TvxControl* AControl) {
  if (!AControl || std::find(FBoundControls.begin(), FBoundControls.end(), AControl) != FBoundControls.end()) return;
  AControl->AddFreeNotify(this);
  FBoundControls.push_back(AControl);
  UpdateBoundControls();
}

void TvxControl::RemoveBoundControl(TvxControl* AControl) {
  auto it = std::find(FBoundControls.begin(), FBoundControls.end(), AControl);
  if (it == FBoundControls.end()) return;
  AControl->RemoveFreeNotify(this);
  FBoundControls.erase(it);
}

void TvxControl::UpdateBoundControls() {
  // A control listed by itself, or a ring made through AddBoundControl, comes back here: it is pushed to once.
  if (FUpdatingBound) return;
  TWeak<TvxObject> self(this);
  struct TGuard {
    TWeak<TvxObject>& Self;
    bool& Flag;
    ~TGuard() {
      if (Self) Flag = false;
    }
  } guard{self, FUpdatingBound};
  FUpdatingBound = true;
  std::vector<TWeak<TvxObject>> bound(FBoundControls.begin(), FBoundControls.end());
  for (const TWeak<TvxObject>& w : bound) {
    if (!self) return;
    auto* c = static_cast<TvxControl*>(w.Get());
    if (!c || std::find(FBoundControls.begin(), FBoundControls.end(), c) == FBoundControls.end()) continue;
    c->SetData(GetData());
  }
}

bool TvxControl::ClickOnKey(uint16_t& Key, char16_t& KeyChar, std::initializer_list<uint16_t> Keys) {
  if (std::find(Keys.begin(), Keys.end(), Key) == Keys.end()) return false;
  Key = 0;
  KeyChar = 0;
  Click();
  return true;
}

void TvxControl::FreeNotify(TvxObject* AObject) {
  if (AObject) {
    if (static_cast<TvxObject*>(FBindingSource) == AObject) FBindingSource = nullptr;
    const auto it = std::find_if(FBoundControls.begin(), FBoundControls.end(),
                                 [&](TvxControl* c) { return static_cast<TvxObject*>(c) == AObject; });
    if (it != FBoundControls.end()) FBoundControls.erase(it);
  }
  inherited::FreeNotify(AObject);
}

// Background

const TClassInfo& TvxBackground::StaticClassInfo() { return ClassInfoOf<TvxBackground>("TvxBackground"); }

void TvxBackground::DescribeClass(TClassBuilder<TvxBackground>& c) {
  c.Property("Fill", &TvxBackground::Fill, &TvxBackground::SetFill);
}

TvxBackground::TvxBackground(TComponent* AOwner)
    : TvxControl(AOwner), FFill(std::make_unique<TvxBrush>(vgBrushNone, 0xFFE0E0E0)) {
  FFill->OnChanged.Bind(this, &TvxBackground::FillChanged);
}

void TvxBackground::FillChanged(TPersistent*) { Repaint(); }

void TvxBackground::Paint() {
  if (FFill->Style() == vgBrushNone) return;
  TvxCanvas* canvas = GetCanvas();
  if (!canvas) return;
  canvas->Fill().Assign(FFill.get());
  canvas->FillRect(MakeRect(0, 0, Width(), Height()), 0, 0, AllCorners, GetAbsoluteOpacity(), vgCornerRound);
}

void TvxBackground::PaintChildren() {
  TvxVisualObject* style = StyleObject() ? StyleObject()->GetVisual() : nullptr;
  const bool hide = style && style->Visible() &&
                    (FFill->Style() != vgBrushNone ||
                     (!Parent() && Scene() && Scene()->GetRoot() == this && Scene()->GetTransparency()));
  if (!hide) {
    inherited::PaintChildren();
    return;
  }
  // The raw flag: the setter would run the "IsVisible" triggers and ask for a repaint on every paint.
  TWeak<TvxObject> kept(StyleObject());
  style->SetVisibleSilently(false);
  try {
    inherited::PaintChildren();
  } catch (...) {
    if (kept) style->SetVisibleSilently(true);
    throw;
  }
  if (kept) style->SetVisibleSilently(true);
}

// Content

const TClassInfo& TvxContent::StaticClassInfo() { return ClassInfoOf<TvxContent>("TvxContent"); }

TvxContent::TvxContent(TComponent* AOwner) : TvxVisualObject(AOwner) {}

void TvxContent::Realign() {
  if (Parent() && !Parent()->IsLoading()) inherited::Realign();
  if (FRealigning || IsLoading()) return;
  FRealigning = true;
  TWeak<TvxObject> self(this);
  if (TvxVisualObject* p = Parent() ? Parent()->GetVisual() : nullptr; p && !p->IsLoading()) p->Realign();
  if (self) FRealigning = false;
}

TvxRect PartRectIn(TvxVisualObject* APart, TvxVisualObject* AControl) {
  const TvxRect r = APart->GetLocalRect();
  const std::array<TvxPoint, 4> corners = {AControl->AbsoluteToLocal(APart->LocalToAbsolute({r.Left, r.Top})),
                                           AControl->AbsoluteToLocal(APart->LocalToAbsolute({r.Right, r.Top})),
                                           AControl->AbsoluteToLocal(APart->LocalToAbsolute({r.Right, r.Bottom})),
                                           AControl->AbsoluteToLocal(APart->LocalToAbsolute({r.Left, r.Bottom}))};
  return BoundsOfPoints(corners);
}

void CallLoadedRecursive(TvxObject* AObject) {
  if (!AObject) return;
  TWeak<TvxObject> alive(AObject);
  AObject->Loaded();
  if (alive) AObject->ForEachChild([](TvxObject* c) { CallLoadedRecursive(c); });
}

bool DataToNumber(const TVariant& AData, double& AValue) {
  try {
    AValue = AData.AsFloat();
  } catch (const EConvertError&) {
    return false;
  }
  return true;
}

bool DataToBoolean(const TVariant& AData, bool& AValue) {
  try {
    AValue = AData.AsBoolean();
  } catch (const EConvertError&) {
    return false;
  }
  return true;
}
