#pragma once
// The bridge to cairo for other platform layers (window glue, text). Engine code never includes this header.
#include <cairo.h>

#include "draw/Context.h"
#include "draw/Surface.h"

namespace plat::draw {

// A context over a cairo context that someone else owns, such as a window's paint. The cairo context's matrix at
// this moment becomes the base that SetMatrix builds on (a widget's offset survives); when the result goes, the
// cairo context is left with the state it had here.
Context ContextOverCairo(cairo_t* Cr);

// The cairo objects behind a context or surface, or null when invalid.
cairo_t* NativeContext(const Context& C);
cairo_surface_t* NativeSurface(const Surface& S);

// Makes the fill source cairo's current source (and clips to an image source's area) for drawing done straight on
// NativeContext, such as text. Call inside cairo_save/cairo_restore. False when nothing may be drawn now.
bool UseFillSource(Context& C);

}  // namespace plat::draw
