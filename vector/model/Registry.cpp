#include "model/Registry.h"

#include <algorithm>
#include <charconv>
#include <list>
#include <memory>
#include <unordered_map>

#include "model/Object.h"

namespace {

struct TObjectRegistry {
  // Creation order with constant-time removal: freeing a style tree of thousands of objects stays linear.
  std::list<TvxObject*> Order;
  std::unordered_map<const TvxObject*, std::list<TvxObject*>::iterator> Where;
  std::unordered_map<const TvxVisualObject*, TvxObject*> Visuals;
};

std::unique_ptr<std::vector<std::pair<std::string, const TClassInfo*>>> GClassList;
std::unique_ptr<TObjectRegistry> GObjects;
std::unique_ptr<std::vector<IvxScene*>> GScenes;

struct TEventEntry {
  TMethod Method;
  std::shared_ptr<TComponent::TAliveToken> Alive;
};
std::unique_ptr<std::vector<TEventEntry>> GEvents;

}  // namespace

void RegisterObjectClass(const std::string& ACategory, const TClassInfo& AClass) {
  if (!GClassList) GClassList = std::make_unique<std::vector<std::pair<std::string, const TClassInfo*>>>();
  GClassList->insert(GClassList->begin(), {ACategory, &AClass});
  std::stable_sort(GClassList->begin(), GClassList->end(),
                   [](const auto& A, const auto& B) { return CompareText(A.first, B.first) < 0; });
}

void RegisterObjectClasses(const std::string& ACategory, std::initializer_list<const TClassInfo*> AClasses) {
  for (const TClassInfo* c : AClasses) {
    RegisterObjectClass(ACategory, *c);
    RegisterClass(*c);
  }
}

const std::vector<std::pair<std::string, const TClassInfo*>>& ObjectClassList() {
  if (!GClassList) GClassList = std::make_unique<std::vector<std::pair<std::string, const TClassInfo*>>>();
  return *GClassList;
}

void AddToObjectList(TvxObject* AObject) {
  if (!GObjects) GObjects = std::make_unique<TObjectRegistry>();
  if (GObjects->Where.count(AObject)) return;
  GObjects->Order.push_back(AObject);
  GObjects->Where.emplace(AObject, std::prev(GObjects->Order.end()));
}

void RemoveFromObjectList(TvxObject* AObject) {
  if (!GObjects) return;
  auto it = GObjects->Where.find(AObject);
  if (it == GObjects->Where.end()) return;
  GObjects->Order.erase(it->second);
  GObjects->Where.erase(it);
  if (const TvxVisualObject* v = AObject->GetVisual()) GObjects->Visuals.erase(v);
}

void AddVisualToObjectList(TvxObject* AObject) {
  if (IsLiveObject(AObject) && AObject->GetVisual()) GObjects->Visuals[AObject->GetVisual()] = AObject;
}

TvxObject* ObjectOfVisual(const TvxVisualObject* AVisual) {
  if (!GObjects || !AVisual) return nullptr;
  auto it = GObjects->Visuals.find(AVisual);
  return it == GObjects->Visuals.end() ? nullptr : it->second;
}

int ObjectListCount() { return GObjects ? static_cast<int>(GObjects->Order.size()) : 0; }

bool IsLiveObject(const TvxObject* AObject) { return GObjects && GObjects->Where.count(AObject) != 0; }

TvxObject* FindResourceObject(std::string_view AName) {
  if (!GObjects || AName.empty()) return nullptr;
  // An object being freed is no resource any more, though it is listed until its holders have been told.
  for (auto it = GObjects->Order.rbegin(); it != GObjects->Order.rend(); ++it)
    if ((*it)->Stored() && !(*it)->IsDestroying() && SameText((*it)->ResourceName(), AName)) return *it;
  return nullptr;
}

void AddScene(IvxScene* AScene) {
  if (!GScenes) GScenes = std::make_unique<std::vector<IvxScene*>>();
  if (std::find(GScenes->begin(), GScenes->end(), AScene) == GScenes->end()) GScenes->push_back(AScene);
}

void RemoveScene(IvxScene* AScene) {
  if (!GScenes) return;
  auto it = std::find(GScenes->begin(), GScenes->end(), AScene);
  if (it != GScenes->end()) GScenes->erase(it);
}

int SceneCount() { return GScenes ? static_cast<int>(GScenes->size()) : 0; }

IvxScene* SceneListItem(int Index) {
  if (!GScenes || Index < 0 || Index >= SceneCount()) return nullptr;
  return (*GScenes)[static_cast<size_t>(Index)];
}

static bool HasPrefix(const TVariant& V, std::string_view Prefix, std::string& Text) {
  if (V.VarType() == TVarType::Object) return false;
  try {
    Text = V.AsString();
  } catch (const EConvertError&) {
    return false;
  }
  return Text.size() >= Prefix.size() && Text.compare(0, Prefix.size(), Prefix) == 0;
}

bool IsObjectString(const TVariant& V) {
  std::string s;
  return HasPrefix(V, "vgobj", s);
}

TVariant ObjectToString(TvxObject* AObject) {
  return TVariant("vgobj" + IntToStr(static_cast<int64_t>(reinterpret_cast<intptr_t>(AObject))));
}

TvxObject* StringToObject(const TVariant& V) {
  std::string s;
  if (!HasPrefix(V, "vgobj", s)) return nullptr;
  int64_t id;
  if (!TryStrToInt64(std::string_view(s).substr(5), id))
    throw EConvertError("'" + s.substr(5) + "' is not a valid integer value");
  // Only an object that is alive right now: the text never becomes an address by itself.
  if (!GObjects) return nullptr;
  auto it = GObjects->Where.find(reinterpret_cast<const TvxObject*>(static_cast<intptr_t>(id)));
  return it == GObjects->Where.end() ? nullptr : *it->second;
}

bool IsEventString(const TVariant& V) {
  std::string s;
  return HasPrefix(V, "vgmet", s);
}

static std::string Hex8(uint32_t V) {
  static const char digits[] = "0123456789ABCDEF";
  std::string r(8, '0');
  for (int i = 7; i >= 0; --i, V >>= 4) r[static_cast<size_t>(i)] = digits[V & 15];
  return r;
}

TVariant EventToString(const TMethod& AEvent) {
  if (!GEvents) GEvents = std::make_unique<std::vector<TEventEntry>>();
  size_t index = GEvents->size();
  for (size_t i = 0; i < GEvents->size(); ++i)
    if ((*GEvents)[i].Method == AEvent) index = i;
  if (index == GEvents->size()) {
    GEvents->push_back({AEvent, AEvent.Data ? AEvent.Data->AliveToken() : nullptr});
  }
  // A handle into this process's table, in the 21-character layout: 8 digits of table index + 8 of a check.
  uint32_t id = static_cast<uint32_t>(index + 1);
  return TVariant("vgmet" + Hex8(id) + Hex8(id ^ 0x5A5A5A5Au));
}

TMethod StringToEvent(const TVariant& V) {
  std::string s;
  if (!HasPrefix(V, "vgmet", s)) return {};
  auto hex = [&](size_t From) {
    std::string_view part = std::string_view(s).substr(std::min(From, s.size()), 8);
    uint32_t v = 0;
    auto r = std::from_chars(part.data(), part.data() + part.size(), v, 16);
    if (part.empty() || r.ec != std::errc() || r.ptr != part.data() + part.size())
      throw EConvertError("'" + std::string(part) + "' is not a valid hexadecimal value");
    return v;
  };
  uint32_t id = hex(5);
  uint32_t check = hex(13);
  if (!GEvents || id == 0 || id > GEvents->size() || (id ^ 0x5A5A5A5Au) != check) return {};
  const TEventEntry& e = (*GEvents)[id - 1];
  if (e.Alive && !e.Alive->Alive) return {};
  return e.Method;
}

void FreeObjectRegistries() {
  GClassList.reset();
  GObjects.reset();
  GScenes.reset();
  GEvents.reset();
}

TvxObject* CreateObjectFromStream(TComponent* AOwner, TStream& AStream) {
  TvxObject* made = nullptr;
  try {
    int64_t start = AStream.Position();
    const TClassInfo* cls = FindClass(ReadRootClassName(AStream));
    if (!cls || !cls->InheritsFrom(TvxObject::StaticClassInfo())) return nullptr;
    made = static_cast<TvxObject*>(cls->Create(AOwner));
    AStream.SetPosition(start);
    made->LoadFromBinStream(AStream);
    return made;
  } catch (const std::exception&) {
    if (made) made->Free();
    return nullptr;
  }
}

TvxObject* CreateObjectFromTextStream(TComponent* AOwner, TStream& AStream) {
  TMemoryStream bin;
  try {
    ObjectTextToBinary(AStream, bin);
  } catch (const std::exception&) {
    return nullptr;
  }
  bin.SetPosition(0);
  return CreateObjectFromStream(AOwner, bin);
}
