#pragma once
// The 3D module's registries: object classes by category (newest first) for tools that offer them, and the
// module's start-up and shutdown.
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "classlib/classlib.h"

using TdxObjectClassList = std::vector<std::pair<std::string, const TClassInfo*>>;

// Inserts at the front; a class registered twice is listed twice. Makes the list on first use.
void AddSceneObjectClass(const std::string& ACategory, const TClassInfo& AClass);
// Each class in order: listed under ACategory and registered, so streams make it by name.
void RegisterSceneObjects(const std::string& ACategory, std::initializer_list<const TClassInfo*> AClasses);
// Nil until the first registration and after shutdown.
const TdxObjectClassList* SceneObjectClassList();

// Registers the module's classes, in the order streams and tools expect.
void InitSceneModule();
// After every window and object is gone: frees the animation clock, the class list and the named bitmap list,
// each only when it exists.
void DoneSceneModule();
