#include "controls/Resources.h"

#include <algorithm>

#include "lumi_resources.h"
#include "model/Registry.h"
#include "visual/VisualObject.h"

const TClassInfo& TvxResources::StaticClassInfo() { return ClassInfoOf<TvxResources>("TvxResources"); }

void TvxResources::DescribeClass(TClassBuilder<TvxResources>& c) {
  c.Property("Resource", &TvxResources::Resource, &TvxResources::SetResource);
}

TvxResources::TvxResources(TComponent* AOwner) : TComponent(AOwner), FResource(std::make_unique<TStringList>()) {
  FResource->OnChange = [this](TPersistent* Sender) { ResourceChanged(Sender); };
}

TvxResources::~TvxResources() = default;

void TvxResources::Teardown() {
  FResource->OnChange = nullptr;
  // The hosts still listed hear of this through their free notification and drop their Style.
  FScenes.clear();
  FreeRoot();
  inherited::Teardown();
}

void TvxResources::FreeRoot() {
  TvxObject* r = FRoot;
  FRoot = nullptr;
  if (r) r->Free();
}

void TvxResources::TakeRoot(TvxObject* ARoot) {
  FRoot = ARoot;
  if (FRoot)
    if (TvxVisualObject* v = FRoot->GetVisual()) v->SetDesignHideRecursive(false);
  UpdateScenes();
}

void TvxResources::AddScene(IvxScene* AScene) {
  if (!AScene) return;
  if (std::any_of(FScenes.begin(), FScenes.end(), [&](const THost& h) { return h.Scene == AScene; })) return;
  TComponent* component = AScene->GetComponent();
  FScenes.push_back({AScene, component});
  if (component && component != this) FreeNotification(component);
}

void TvxResources::RemoveScene(IvxScene* AScene) {
  auto it = std::find_if(FScenes.begin(), FScenes.end(), [&](const THost& h) { return h.Scene == AScene; });
  if (it == FScenes.end()) return;
  TComponent* component = it->Component;
  FScenes.erase(it);
  if (component && component != this &&
      std::none_of(FScenes.begin(), FScenes.end(), [&](const THost& h) { return h.Component == component; }))
    RemoveFreeNotification(component);
}

void TvxResources::UpdateScenes() {
  // A host's re-styling may make hosts join or leave: each listed host is visited once, if still listed.
  const std::vector<THost> hosts = FScenes;
  for (const THost& h : hosts)
    if (std::any_of(FScenes.begin(), FScenes.end(), [&](const THost& l) { return l.Scene == h.Scene; }))
      h.Scene->UpdateStyle();
}

void TvxResources::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  std::erase_if(FScenes, [&](const THost& h) { return h.Component == AComponent; });
}

void TvxResources::DefineProperties(TFiler& Filer) {
  inherited::DefineProperties(Filer);
  Filer.DefineBinaryProperty(
      "ResourcesBin", [this](TStream& S) { ReadResources(S); }, [this](TStream& S) { WriteResources(S); },
      FRoot != nullptr);
}

void TvxResources::ReadResources(TStream& AStream) {
  FreeRoot();
  // Unreadable data makes no tree and leaves nothing half-built behind.
  TakeRoot(CreateObjectFromStream(nullptr, AStream));
}

void TvxResources::WriteResources(TStream& AStream) {
  if (FRoot) FRoot->SaveToBinStream(AStream);
}

void TvxResources::ResourceChanged(TPersistent*) {
  FreeRoot();
  TvxObject* made = nullptr;
  if (FResource->Count() > 0) {
    TMemoryStream text;
    const std::string lines = FResource->Text();
    text.Write(lines.data(), lines.size());
    text.SetPosition(0);
    made = CreateObjectFromTextStream(nullptr, text);
  }
  TakeRoot(made);
}

// The built-in style

namespace {

TvxObject* GDefaultStyle = nullptr;
// A resource that is there but cannot be read would otherwise be read again before every paint of every control.
bool GDefaultStyleUnreadable = false;

TProgramResourceProc& ProgramResourceProc() {
  static TProgramResourceProc proc;
  return proc;
}

}  // namespace

void SetProgramResourceProc(TProgramResourceProc Proc) { ProgramResourceProc() = std::move(Proc); }

TvxObject* DefaultStyle() { return GDefaultStyle; }

void LoadDefaultStyle() {
  if (GDefaultStyle || GDefaultStyleUnreadable) return;
  const TProgramResourceProc& find = ProgramResourceProc();
  const std::optional<std::span<const uint8_t>> data =
      find ? find("defaultvxstyle") : resources::FindResource("defaultvxstyle");
  if (!data) return;
  TMemoryStream stream;
  stream.Write(data->data(), data->size());
  stream.SetPosition(0);
  GDefaultStyle = CreateObjectFromStream(nullptr, stream);
  GDefaultStyleUnreadable = GDefaultStyle == nullptr;
}

void FreeDefaultStyle() {
  GDefaultStyleUnreadable = false;
  TvxObject* s = GDefaultStyle;
  GDefaultStyle = nullptr;
  if (s) s->Free();
}

bool TvxResources::ReadProgramResource(std::string_view AName) {
  // The built-in style first: the resources this tree names ("thumb", "button") are then newer than the built-in
  // style's parts of the same names, which the search by name would otherwise find first.
  LoadDefaultStyle();
  const TProgramResourceProc& find = ProgramResourceProc();
  const std::optional<std::span<const uint8_t>> data = find ? find(AName) : resources::FindResource(AName);
  if (!data) return false;
  TMemoryStream stream;
  stream.Write(data->data(), data->size());
  stream.SetPosition(0);
  ReadResources(stream);
  return FRoot != nullptr;
}
