#include "model/Registry.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <list>
#include <map>
#include <memory>
#include <unordered_map>

#include "model/Object.h"

namespace {

struct TObjectRegistry {
  // Creation order with constant-time removal: freeing a style tree of thousands of objects stays linear.
  std::list<TvxObject*> Order;
  std::unordered_map<const TvxObject*, std::list<TvxObject*>::iterator> Where;
  std::unordered_map<const TvxVisualObject*, TvxObject*> Visuals;
  // Reference texts carry serials: an address may come back for another object, a serial never does.
  std::unordered_map<uint64_t, TvxObject*> BySerial;
};

std::unique_ptr<std::vector<std::pair<std::string, const TClassInfo*>>> GClassList;
std::unique_ptr<TObjectRegistry> GObjects;
std::unique_ptr<std::vector<IvxScene*>> GScenes;

struct TEventEntry {
  TMethod Method;
  std::shared_ptr<TComponent::TAliveToken> Alive;  // nil when the method's object is no component
  bool Dead() const { return Alive && !Alive->Alive; }
};

struct TEventTable {
  std::unordered_map<uint32_t, TEventEntry> ById;
  std::map<std::pair<const void*, const void*>, uint32_t> ByMethod;
  uint32_t NextId = 1;
  size_t SweepAt = 64;

  // Entries whose object died go; sweeping when the table has doubled keeps writing amortised constant.
  void Sweep() {
    for (auto it = ById.begin(); it != ById.end();) {
      if (it->second.Dead()) {
        ByMethod.erase(KeyOf(it->second.Method));
        it = ById.erase(it);
      } else {
        ++it;
      }
    }
    SweepAt = std::max<size_t>(64, ById.size() * 2);
  }
  static std::pair<const void*, const void*> KeyOf(const TMethod& M) { return {M.Data, M.Info}; }
};
std::unique_ptr<TEventTable> GEvents;

std::atomic<uint64_t> GNextSerial{1};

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
  GObjects->BySerial[AObject->Serial()] = AObject;
}

uint64_t NextObjectSerial() { return GNextSerial.fetch_add(1); }

void RemoveFromObjectList(TvxObject* AObject) {
  if (!GObjects) return;
  auto it = GObjects->Where.find(AObject);
  if (it == GObjects->Where.end()) return;
  GObjects->Order.erase(it->second);
  GObjects->Where.erase(it);
  GObjects->BySerial.erase(AObject->Serial());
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
  // Whatever the host left pointing at itself must not reach it once it is gone.
  if (AScene && GObjects)
    for (TvxObject* o : GObjects->Order)
      if (o->Scene() == AScene) o->SetScene(nullptr);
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
  return TVariant("vgobj" + IntToStr(AObject ? static_cast<int64_t>(AObject->Serial()) : 0));
}

TvxObject* StringToObject(const TVariant& V) {
  std::string s;
  if (!HasPrefix(V, "vgobj", s)) return nullptr;
  int64_t id;
  if (!TryStrToInt64(std::string_view(s).substr(5), id))
    throw EConvertError("'" + s.substr(5) + "' is not a valid integer value");
  // Only the object that was written, while it is alive: the text never becomes an address by itself.
  if (!GObjects || id <= 0) return nullptr;
  auto it = GObjects->BySerial.find(static_cast<uint64_t>(id));
  return it == GObjects->BySerial.end() ? nullptr : it->second;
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
  if (!GEvents) GEvents = std::make_unique<TEventTable>();
  TEventTable& t = *GEvents;
  if (t.ById.size() >= t.SweepAt) t.Sweep();
  // Any object's liveness, not only a component's: a value object's method dies with it too.
  std::shared_ptr<TComponent::TAliveToken> alive = AEvent.Data ? AEvent.Data->AliveToken() : nullptr;
  uint32_t id = 0;
  // The same method of the same living object keeps its handle; an object now at a dead one's address gets a new.
  if (auto found = t.ByMethod.find(TEventTable::KeyOf(AEvent)); found != t.ByMethod.end()) {
    if (t.ById.at(found->second).Alive == alive)
      id = found->second;
    else
      t.ById.erase(found->second);
  }
  if (id == 0) {
    id = t.NextId++;
    if (t.NextId == 0) t.NextId = 1;
    t.ById[id] = {AEvent, alive};
    t.ByMethod[TEventTable::KeyOf(AEvent)] = id;
  }
  // A handle into this process's table, in the 21-character layout: 8 digits of handle + 8 of a check.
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
  if (!GEvents || (id ^ 0x5A5A5A5Au) != check) return {};
  auto it = GEvents->ById.find(id);
  if (it == GEvents->ById.end() || it->second.Dead()) return {};
  return it->second.Method;
}

int EventTableCount() {
  if (!GEvents) return 0;
  GEvents->Sweep();
  return static_cast<int>(GEvents->ById.size());
}

void FreeObjectRegistries() {
  GClassList.reset();
  GObjects.reset();
  GScenes.reset();
  GEvents.reset();
}

TvxObject* CreateObjectFromStream(TComponent* AOwner, TStream& AStream) {
  // A root may free itself while it is read (in its Loaded, say): only a living one is answered or freed.
  TWeak<TvxObject> made;
  try {
    int64_t start = AStream.Position();
    const TClassInfo* cls = FindClass(ReadRootClassName(AStream));
    if (!cls || !cls->InheritsFrom(TvxObject::StaticClassInfo())) return nullptr;
    made.Reset(static_cast<TvxObject*>(cls->Create(AOwner)));
    // Fully constructed now: the owner stops forwarding to it when it cannot act, so that an owner taking thousands
    // of trees this way takes each in constant time.
    if (AOwner) AOwner->SettleListeners();
    AStream.SetPosition(start);
    made->LoadFromBinStream(AStream);
    return made.Get();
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
