#pragma once
// Internals shared by the drawing layer's sources; never included outside platform/draw.
#include <cairo.h>

#include <memory>
#include <vector>

#include "draw/Context.h"
#include "draw/Surface.h"

namespace plat::draw {

struct Surface::Impl {
  cairo_surface_t* Native = nullptr;  // null for an image beyond MaxTargetSide, drawn from in pieces
  uint32_t* Pixels = nullptr;         // null once detached
  int Width = 0;
  int Height = 0;
  ~Impl();
};

// One owned reference to a cairo pattern.
class PatternRef {
 public:
  PatternRef() = default;
  explicit PatternRef(cairo_pattern_t* Adopted) : FPattern(Adopted) {}
  PatternRef(const PatternRef& O) : FPattern(O.FPattern ? cairo_pattern_reference(O.FPattern) : nullptr) {}
  PatternRef(PatternRef&& O) noexcept : FPattern(O.FPattern) { O.FPattern = nullptr; }
  PatternRef& operator=(PatternRef O) noexcept {
    std::swap(FPattern, O.FPattern);
    return *this;
  }
  ~PatternRef() {
    if (FPattern) cairo_pattern_destroy(FPattern);
  }
  cairo_pattern_t* Get() const { return FPattern; }

 private:
  cairo_pattern_t* FPattern = nullptr;
};

// A fill or stroke source. Image sources that must not spread beyond the image carry an area to clip to.
struct Source {
  PatternRef Pattern;                    // null: draw nothing
  std::shared_ptr<Surface::Impl> Image;  // the surface an image pattern reads, while it must stay attached
  bool HasArea = false;
  Rect Area;
};

// A clip made through the context: rectangles in the user space of the cairo matrix it was made under.
struct ClipStep {
  cairo_matrix_t Matrix{};
  std::vector<cairo_rectangle_t> Rects;  // none: the clip takes everything away
};

struct SavedState {
  Matrix UserMatrix;
  bool Usable = true;
  Source Fill;
  Source Stroke;
  size_t Clips = 0;
};

struct Context::Impl {
  cairo_t* Cr = nullptr;
  Surface Target;  // keeps an owned target alive; invalid for a borrowed cairo context
  bool OverSurface = false;
  cairo_matrix_t Base{};  // device placement under the user matrix
  Matrix UserMatrix;
  bool Usable = true;    // whether Base × UserMatrix may be handed to cairo
  bool PathBad = false;  // the path being built got a point that must not reach cairo
  Source Fill;
  Source Stroke;
  std::vector<SavedState> Stack;
  // The clips made since Begin, so that a band's context can make them again where cairo cannot list the clip as
  // rectangles of whole pixels.
  std::vector<ClipStep> Clips;
  BandRunner Bands;  // empty: large drawings stay on the calling thread

  ~Impl();
  void Begin();  // protective save and defaults on a fresh or reset cairo context
  void ApplyMatrix();
  void CheckHealth();  // last line of defence against cairo's sticky errors
  void Unwind();
};

struct Access {
  static cairo_surface_t* NativeOf(const Surface& S) { return S.Valid() ? S.FImpl->Native : nullptr; }
  static const std::shared_ptr<Surface::Impl>& ImplOf(const Surface& S) { return S.FImpl; }
  static Context::Impl* ImplOf(const Context& C) { return C.FImpl.get(); }
  static Context Make(std::unique_ptr<Context::Impl> I) { return Context(std::move(I)); }
};

}  // namespace plat::draw
