#pragma once
// The engine's one start-up and one shutdown, called from main: C++ gives static initialisers across files no
// order, so nothing here happens before main.

// Turns floating-point traps off, registers the engine's classes and installs the default canvas, codec and
// one-call float animation. Call once, on the main thread, before any engine object exists.
void InitializeVectorEngine();
// The one list of the engine's classes: each by name (so streams make it) and each object class under its category,
// in the order the category list shows. Start-up calls it; code that only reads streams may call it alone, once
// (a class registered again is listed again).
void RegisterVectorClasses();
// Cancels the picture loaders, then frees the clock, the built-in style, the registries and, last, the timer map.
// Call once, on the main thread, after every window and engine object is gone.
void FinalizeVectorEngine();
