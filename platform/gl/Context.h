#pragma once
// Off-screen GL rendering without a window system: one surfaceless EGL display for the whole process and, per
// canvas, a compatibility-profile context drawing into its own framebuffer object (RGBA8 colour, depth 24,
// stencil 8). Contexts share nothing, so textures and display lists belong to one context; a texture made on
// another thread comes over as an image (MadeTexture).
#include <cstdint>
#include <functional>
#include <memory>

namespace plat::gl {

// The largest side a framebuffer or texture of ours gets: llvmpipe accepts 16384, but a 16384 x 16384 target costs
// over 2 GiB with its depth buffer and read-back.
inline constexpr int MaxRenderSide = 8192;

// Whether a context can be made at all (EGL present and the surfaceless platform initialised).
bool Available();

// Loads and initialises the driver, and probes the texture size limit, on a thread of its own, so that a program
// reading its windows meanwhile finds both ready. It may run beside the window system's opening and its own GL
// probe; the locale is set before, since no thread may run while it changes. A second call does nothing. The
// thread is joined before the process ends.
void StartDriver();

class Context {
 public:
  // A context with a Width x Height framebuffer (each side at least 1); nil when EGL, the context or the
  // framebuffer cannot be made, or a side exceeds the driver's limits. The current context is left as it was.
  static std::unique_ptr<Context> Create(int Width, int Height);
  // Deletes the framebuffer in its own context, then puts back whichever context was current before.
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }

  // Makes this context current on the calling thread and binds its framebuffer.
  bool MakeCurrent();
  // Whether this context is the calling thread's current one.
  bool IsCurrent() const;
  // The given size (each side at least 1); the contents are undefined until cleared. The storage is kept when it
  // holds the new size, the framebuffer then being its lower left part; once the storage was outgrown twice, storage
  // made anew holds the old size too while that takes at most 4 Mi pixels. False, with the old size kept, when the
  // driver refuses the size.
  bool Resize(int Width, int Height);
  // The storage's size, at least the framebuffer's.
  int StorageWidth() const;
  int StorageHeight() const;
  // The framebuffer's pixels, Width x Height uint32 0xAARRGGBB, bottom row first, as drawn. Makes the context
  // current. Nothing happens for a nil destination.
  void ReadPixels(uint32_t* Dest);

  // Exact match against this context's extension names.
  bool HasExtension(const char* Name);
  // The entry point by name; check the extension first, since EGL hands out addresses for unknown names too.
  void* ProcAddress(const char* Name);

  struct Impl;

 private:
  explicit Context(std::unique_ptr<Impl> AImpl);
  std::unique_ptr<Impl> FImpl;
  int FWidth = 0;
  int FHeight = 0;
};

// Makes a context current for a scope and puts back the one that was current before (or none).
class CurrentContext {
 public:
  explicit CurrentContext(Context& AContext);
  ~CurrentContext();
  CurrentContext(const CurrentContext&) = delete;
  CurrentContext& operator=(const CurrentContext&) = delete;
  // Whether the context could be made current.
  bool Ok() const { return FOk; }

 private:
  void* FPrevious;
  bool FOk;
};

// A 2D texture made on one thread for a context current on another: the driver's storage, handed over as an image
// that the drawing context binds to a texture name of its own without a copy. Contexts sharing their objects would
// not make textures at once: the driver takes one lock for a share group's texture calls, zero-filling fresh
// storage under it.
class MadeTexture {
 public:
  // Makes a Width x Height texture of one level on the calling thread, in a context of the thread's own (made at
  // its first call and kept, current only meanwhile; the one current before is put back), bound to GL_TEXTURE_2D
  // while Fill sends its texels. Empty when that context cannot be made or made current, or the driver refuses.
  static MadeTexture Make(int Width, int Height, const std::function<void()>& Fill);
  MadeTexture() = default;
  MadeTexture(MadeTexture&& Other) noexcept;
  MadeTexture& operator=(MadeTexture&& Other) noexcept;
  ~MadeTexture();
  explicit operator bool() const { return FImage != nullptr; }
  // Gives the storage, in the current context, to the texture bound to GL_TEXTURE_2D; false when refused. The image
  // goes either way.
  bool BindTo2D();

 private:
  void* FImage = nullptr;
};

// A texture of the current context whose texels another thread sends, in its own context as MadeTexture makes
// them: the storage handed to that context as an image, so that a texture kept for reuse is filled on several
// threads at once.
class SharedTexture {
 public:
  // Of the complete 2D texture Name of the current context, once what that context drew is done; empty when the
  // driver refuses.
  static SharedTexture Of(unsigned Name);
  SharedTexture() = default;
  SharedTexture(SharedTexture&& Other) noexcept;
  SharedTexture& operator=(SharedTexture&& Other) noexcept;
  ~SharedTexture();
  explicit operator bool() const { return FImage != nullptr; }
  // Runs Send on the calling thread with the storage bound to GL_TEXTURE_2D in the thread's own context, and waits
  // for its texels; false when that context cannot be had or the driver refuses (Send may then have run in part).
  bool Fill(const std::function<void()>& Send) const;

 private:
  void* FImage = nullptr;
};

// The largest texture side a context offers: the smallest of the texture, rectangle-texture, renderbuffer and
// viewport limits, capped at MaxRenderSide, from a temporary context; 0 when no context can be made.
int ProbeMaxTextureSize();
// ProbeMaxTextureSize taken once for the process (by StartDriver's thread, or here at the first call).
int MaxTextureSize();

}  // namespace plat::gl
