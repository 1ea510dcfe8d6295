#pragma once
// The vector engine's process-wide registries: object classes by category, every live object (for the
// named-resource search and for reference texts), every live host; and object trees made from streams.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classlib/classlib.h"

class TvxObject;
class TvxVisualObject;
class IvxScene;

// Registers each class under ACategory (kept sorted by category, ignoring case) and with the class registry,
// so streams can create it by name.
void RegisterObjectClass(const std::string& ACategory, const TClassInfo& AClass);
void RegisterObjectClasses(const std::string& ACategory, std::initializer_list<const TClassInfo*> AClasses);
const std::vector<std::pair<std::string, const TClassInfo*>>& ObjectClassList();

// Every live vector object, oldest first.
void AddToObjectList(TvxObject* AObject);
// The next object serial: counts up from 1 and is never handed out twice.
uint64_t NextObjectSerial();
void RemoveFromObjectList(TvxObject* AObject);
int ObjectListCount();
bool IsLiveObject(const TvxObject* AObject);
// Lists a visual object under its visual identity too (TvxObject::SetVisualSelf does).
void AddVisualToObjectList(TvxObject* AObject);
// The live object that AVisual is; nil for anything else.
TvxObject* ObjectOfVisual(const TvxVisualObject* AVisual);
// The newest stored object, not being freed, whose ResourceName matches (ASCII case ignored); nil for an empty
// name.
TvxObject* FindResourceObject(std::string_view AName);

// Every live host. A host leaves the list as it dies, and every object still naming it forgets it.
void AddScene(IvxScene* AScene);
void RemoveScene(IvxScene* AScene);
int SceneCount();
IvxScene* SceneListItem(int Index);

// Object and event references as text, for variants that travel inside the process. Reading never turns text
// into an address: an object text carries the object's serial and answers only that object while it is alive;
// an event text is a handle to a method reference this process wrote, answered while its object lives.
// Anything else gives nil. Text after the prefix that is not a number raises EConvertError.
bool IsObjectString(const TVariant& V);
TVariant ObjectToString(TvxObject* AObject);
TvxObject* StringToObject(const TVariant& V);
bool IsEventString(const TVariant& V);
TVariant EventToString(const TMethod& AEvent);
TMethod StringToEvent(const TVariant& V);
// The handles of the event table whose objects still live; those of dead objects are dropped.
int EventTableCount();

// Frees the registries at shutdown, after every object and host is gone.
void FreeObjectRegistries();

// The object tree a stream describes, made with AOwner; nil when the stream cannot be read (nothing half-read
// is left behind). The text form is converted first; the binary form is read from the stream's position.
TvxObject* CreateObjectFromTextStream(TComponent* AOwner, TStream& AStream);
TvxObject* CreateObjectFromStream(TComponent* AOwner, TStream& AStream);
