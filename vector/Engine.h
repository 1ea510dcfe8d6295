#pragma once
// The engine's one start-up and one shutdown, called from main: C++ gives static initialisers across files no
// order, so nothing here happens before main.

// Registers every engine class by name and category, turns floating-point traps off and installs the default
// canvas, codec and one-call float animation. Call once, on the main thread, before any engine object exists.
void InitializeVectorEngine();
// Cancels the picture loaders, then frees the clock, the built-in style, the registries and, last, the timer map.
// Call once, on the main thread, after every window and engine object is gone.
void FinalizeVectorEngine();
