#include "gl/Context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "gl/OpenGL.h"

namespace plat::gl {

namespace {

struct Display {
  EGLDisplay Dpy = EGL_NO_DISPLAY;
  EGLConfig Config = nullptr;
  bool NoConfig = false;
};

bool HasToken(const char* List, const char* Name) {
  if (!List || !Name || !*Name) return false;
  const std::size_t Len = std::strlen(Name);
  for (const char* P = List; (P = std::strstr(P, Name)) != nullptr; P += Len) {
    const bool StartOk = P == List || P[-1] == ' ';
    const bool EndOk = P[Len] == ' ' || P[Len] == '\0';
    if (StartOk && EndOk) return true;
  }
  return false;
}

// The process's display, made on first use and never terminated: the driver's unload would otherwise show as a
// leak, and later canvases would pay for a new initialisation.
const Display& TheDisplay() {
  static Display D;
  static std::once_flag Once;
  std::call_once(Once, [] {
    const char* Client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!HasToken(Client, "EGL_MESA_platform_surfaceless")) return;
    // The default display needs a window system; the surfaceless platform renders headless.
    EGLDisplay Dpy = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (Dpy == EGL_NO_DISPLAY) return;
    EGLint Major = 0, Minor = 0;
    if (!eglInitialize(Dpy, &Major, &Minor)) return;
    const char* Exts = eglQueryString(Dpy, EGL_EXTENSIONS);
    if (!HasToken(Exts, "EGL_KHR_surfaceless_context")) return;
    if (!eglBindAPI(EGL_OPENGL_API)) return;
    Display Made;
    Made.Dpy = Dpy;
    if (HasToken(Exts, "EGL_KHR_no_config_context")) {
      Made.NoConfig = true;
    } else {
      const EGLint Attribs[] = {EGL_RENDERABLE_TYPE,
                                EGL_OPENGL_BIT,
                                EGL_RED_SIZE,
                                8,
                                EGL_GREEN_SIZE,
                                8,
                                EGL_BLUE_SIZE,
                                8,
                                EGL_ALPHA_SIZE,
                                8,
                                EGL_NONE};
      EGLint Count = 0;
      if (!eglChooseConfig(Dpy, Attribs, &Made.Config, 1, &Count) || Count < 1) return;
    }
    D = Made;
  });
  return D;
}

}  // namespace

struct Context::Impl {
  EGLContext Ctx = EGL_NO_CONTEXT;
  GLuint Fbo = 0;
  GLuint Colour = 0;
  GLuint DepthStencil = 0;
  const char* Extensions = nullptr;
  // The storage's size, which a smaller framebuffer may use the lower left part of.
  int StorageWidth = 0;
  int StorageHeight = 0;
  // Storage made anew for a size beyond the last, since the context was made.
  int Grown = 0;
};

bool Available() { return TheDisplay().Dpy != EGL_NO_DISPLAY; }

namespace {

// The thread StartDriver runs, joined when the process ends: it must not be inside the driver then.
struct Starter {
  std::thread Thread;
  ~Starter() {
    if (Thread.joinable()) Thread.join();
  }
};

}  // namespace

void StartDriver() {
  static Starter S;
  static std::once_flag Once;
  std::call_once(Once, [] {
    S.Thread = std::thread([] {
      MaxTextureSize();
      // The driver keeps state for each thread that used it; this one is done with it.
      eglReleaseThread();
    });
  });
}

static bool MakeCurrentRaw(EGLContext Ctx) {
  return eglMakeCurrent(TheDisplay().Dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, Ctx) == EGL_TRUE;
}

// Allocates storage for the bound framebuffer's two renderbuffers; false when the framebuffer is not complete.
static bool AllocateStorage(Context::Impl& I, int Width, int Height) {
  // The colour is a texture given as BGRA words, so the driver may keep it in that order: reading the frame back as
  // our 0xAARRGGBB words is then a plain copy rather than a swap of every pixel.
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, I.Colour);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, Width, Height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
  glBindTexture(GL_TEXTURE_2D, GLuint(bound));
  glBindRenderbuffer(GL_RENDERBUFFER, I.DepthStencil);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, Width, Height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  // A renderbuffer name becomes an object only when first bound, so attaching comes after the storage.
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, I.Colour, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, I.DepthStencil);
  const bool complete =
      glGetError() == GL_NO_ERROR && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    I.StorageWidth = Width;
    I.StorageHeight = Height;
  }
  return complete;
}

// Clears and drawing stay inside the part of the storage the framebuffer uses.
static void UsePart(int Width, int Height) {
  glScissor(0, 0, Width, Height);
  glEnable(GL_SCISSOR_TEST);
}

// A render target that changes its size (a small render finding what shows, then the picture, for each picture of
// a batch) keeps its storage rather than making it anew: that costs as much as the render. Whoever is done with a
// large target frees it.
static bool StorageServes(const Context::Impl& I, int Width, int Height) {
  return Width <= I.StorageWidth && Height <= I.StorageHeight;
}

// A target that outgrew its storage twice alternates between sizes (a batch's renders between a square probe and
// wide bands): storage made anew from then on holds the old size too while both take at most this many pixels
// (32 MB with the depth), rather than the driver zero-filling storage fitted to each in turn on the rendering thread
// twice a picture. One render (two sizes) and larger targets, an 8192 export's, get the size asked for.
constexpr int GrowthsBeforeUniting = 2;
constexpr int64_t MostUnitedPixels = int64_t(4) << 20;

static bool SizeAllowed(int Width, int Height) {
  GLint MaxRb = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &MaxRb);
  return Width <= MaxRb && Height <= MaxRb;
}

std::unique_ptr<Context> Context::Create(int Width, int Height) {
  const Display& D = TheDisplay();
  if (D.Dpy == EGL_NO_DISPLAY) return nullptr;
  Width = std::max(Width, 1);
  Height = std::max(Height, 1);
  // The API binding is per thread.
  if (!eglBindAPI(EGL_OPENGL_API)) return nullptr;
  // No profile is asked for: a desktop context without a version is the compatibility profile, which keeps
  // display lists and the fixed-function pipeline.
  const EGLint Attribs[] = {EGL_NONE};
  auto I = std::make_unique<Impl>();
  I->Ctx = eglCreateContext(D.Dpy, D.NoConfig ? EGL_NO_CONFIG_KHR : D.Config, EGL_NO_CONTEXT, Attribs);
  if (I->Ctx == EGL_NO_CONTEXT) return nullptr;
  const EGLContext Previous = eglGetCurrentContext();
  bool Ok = MakeCurrentRaw(I->Ctx);
  if (Ok) {
    while (glGetError() != GL_NO_ERROR) {
    }
    Ok = SizeAllowed(Width, Height);
  }
  if (Ok) {
    glGenFramebuffers(1, &I->Fbo);
    glGenTextures(1, &I->Colour);
    glGenRenderbuffers(1, &I->DepthStencil);
    glBindFramebuffer(GL_FRAMEBUFFER, I->Fbo);
    Ok = AllocateStorage(*I, Width, Height);
    if (Ok) {
      glDrawBuffer(GL_COLOR_ATTACHMENT0);
      glReadBuffer(GL_COLOR_ATTACHMENT0);
      glViewport(0, 0, Width, Height);
      UsePart(Width, Height);
      I->Extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    }
  }
  if (!Ok) {
    eglMakeCurrent(D.Dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(D.Dpy, I->Ctx);
    MakeCurrentRaw(Previous);
    return nullptr;
  }
  MakeCurrentRaw(Previous);
  std::unique_ptr<Context> C(new Context(std::move(I)));
  C->FWidth = Width;
  C->FHeight = Height;
  return C;
}

Context::Context(std::unique_ptr<Impl> AImpl) : FImpl(std::move(AImpl)) {}

Context::~Context() {
  const Display& D = TheDisplay();
  EGLContext Previous = eglGetCurrentContext();
  if (Previous == FImpl->Ctx) Previous = EGL_NO_CONTEXT;
  if (MakeCurrentRaw(FImpl->Ctx)) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteTextures(1, &FImpl->Colour);
    glDeleteRenderbuffers(1, &FImpl->DepthStencil);
    glDeleteFramebuffers(1, &FImpl->Fbo);
  }
  eglMakeCurrent(D.Dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(D.Dpy, FImpl->Ctx);
  MakeCurrentRaw(Previous);
}

bool Context::MakeCurrent() {
  if (eglGetCurrentContext() != FImpl->Ctx && !MakeCurrentRaw(FImpl->Ctx)) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, FImpl->Fbo);
  return true;
}

bool Context::IsCurrent() const { return eglGetCurrentContext() == FImpl->Ctx; }

bool Context::Resize(int Width, int Height) {
  Width = std::max(Width, 1);
  Height = std::max(Height, 1);
  if (Width == FWidth && Height == FHeight) return true;
  CurrentContext Guard(*this);
  if (!Guard.Ok()) return false;
  while (glGetError() != GL_NO_ERROR) {
  }
  const int BothWidth = std::max(Width, FImpl->StorageWidth), BothHeight = std::max(Height, FImpl->StorageHeight);
  const bool United = FImpl->Grown >= GrowthsBeforeUniting && int64_t(BothWidth) * BothHeight <= MostUnitedPixels;
  const bool Serves = StorageServes(*FImpl, Width, Height);
  // The united storage's sides are each the new size's or the old storage's, so the driver allows it too.
  if (Serves || (SizeAllowed(Width, Height) && ((United && AllocateStorage(*FImpl, BothWidth, BothHeight)) ||
                                                AllocateStorage(*FImpl, Width, Height)))) {
    if (!Serves) ++FImpl->Grown;
    FWidth = Width;
    FHeight = Height;
    UsePart(FWidth, FHeight);
    return true;
  }
  AllocateStorage(*FImpl, FWidth, FHeight);
  UsePart(FWidth, FHeight);
  return false;
}

int Context::StorageWidth() const { return FImpl->StorageWidth; }
int Context::StorageHeight() const { return FImpl->StorageHeight; }

void Context::ReadPixels(uint32_t* Dest) {
  if (!Dest || !MakeCurrent()) return;
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  // BGRA bytes on a little-endian machine are exactly our 0xAARRGGBB words: no pixel is converted.
  glReadPixels(0, 0, FWidth, FHeight, GL_BGRA, GL_UNSIGNED_BYTE, Dest);
}

bool Context::HasExtension(const char* Name) { return HasToken(FImpl->Extensions, Name); }

void* Context::ProcAddress(const char* Name) { return reinterpret_cast<void*>(eglGetProcAddress(Name)); }

CurrentContext::CurrentContext(Context& AContext) : FPrevious(eglGetCurrentContext()), FOk(AContext.MakeCurrent()) {}

CurrentContext::~CurrentContext() {
  if (FPrevious != eglGetCurrentContext()) MakeCurrentRaw(static_cast<EGLContext>(FPrevious));
}

namespace {

// The driver's image calls, nil where the display cannot make an image of a texture.
struct ImageCalls {
  PFNEGLCREATEIMAGEKHRPROC Create = nullptr;
  PFNEGLDESTROYIMAGEKHRPROC Destroy = nullptr;
  void (*Target)(GLenum, void*) = nullptr;
};

const ImageCalls* Images() {
  static ImageCalls Calls;
  static bool Usable = false;
  static std::once_flag Once;
  std::call_once(Once, [] {
    const Display& D = TheDisplay();
    if (D.Dpy == EGL_NO_DISPLAY) return;
    const char* Exts = eglQueryString(D.Dpy, EGL_EXTENSIONS);
    if (!HasToken(Exts, "EGL_KHR_image_base") || !HasToken(Exts, "EGL_KHR_gl_texture_2D_image")) return;
    Calls.Create = reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(eglGetProcAddress("eglCreateImageKHR"));
    Calls.Destroy = reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(eglGetProcAddress("eglDestroyImageKHR"));
    Calls.Target = reinterpret_cast<void (*)(GLenum, void*)>(eglGetProcAddress("glEGLImageTargetTexture2DOES"));
    Usable = Calls.Create && Calls.Destroy && Calls.Target;
  });
  return Usable ? &Calls : nullptr;
}

// The context a thread makes textures in: made at its first texture, gone with the thread.
struct ThreadContext {
  EGLContext Ctx = EGL_NO_CONTEXT;
  // Whether its GL takes images (known once it has been current).
  bool Checked = false, TakesImages = false;
  ThreadContext() = default;
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;
  ~ThreadContext() {
    if (Ctx != EGL_NO_CONTEXT) eglDestroyContext(TheDisplay().Dpy, Ctx);
  }
};

thread_local ThreadContext TheThreadContext;

// Makes the calling thread's own texture context current, made at its first use; Previous is the one current
// before. False, with Previous current again, when that context cannot be made or made current or takes no images.
bool ThreadContextCurrent(EGLContext& Previous) {
  const Display& D = TheDisplay();
  Previous = eglGetCurrentContext();
  if (!Images() || !eglBindAPI(EGL_OPENGL_API)) return false;
  ThreadContext& T = TheThreadContext;
  if (T.Ctx == EGL_NO_CONTEXT) {
    const EGLint Attribs[] = {EGL_NONE};
    T.Ctx = eglCreateContext(D.Dpy, D.NoConfig ? EGL_NO_CONFIG_KHR : D.Config, EGL_NO_CONTEXT, Attribs);
    if (T.Ctx == EGL_NO_CONTEXT) return false;
  }
  if (!MakeCurrentRaw(T.Ctx)) return false;
  if (!T.Checked) {
    T.TakesImages = HasToken(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), "GL_OES_EGL_image");
    T.Checked = true;
  }
  if (!T.TakesImages) MakeCurrentRaw(Previous);
  return T.TakesImages;
}

}  // namespace

MadeTexture MadeTexture::Make(int Width, int Height, const std::function<void()>& Fill) {
  MadeTexture Made;
  const Display& D = TheDisplay();
  const ImageCalls* Calls = Images();
  EGLContext Previous = EGL_NO_CONTEXT;
  if (!ThreadContextCurrent(Previous)) return Made;
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint Name = 0;
  glGenTextures(1, &Name);
  glBindTexture(GL_TEXTURE_2D, Name);
  // Complete without mipmaps, or the driver would not make an image of it.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, Width, Height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
  Fill();
  // The texels are in place before another thread's context reads them.
  glFinish();
  if (glGetError() == GL_NO_ERROR) {
    const EGLint Attribs[] = {EGL_GL_TEXTURE_LEVEL_KHR, 0, EGL_NONE};
    const EGLImageKHR Image = Calls->Create(D.Dpy, TheThreadContext.Ctx, EGL_GL_TEXTURE_2D_KHR,
                                            reinterpret_cast<EGLClientBuffer>(uintptr_t(Name)), Attribs);
    if (Image != EGL_NO_IMAGE_KHR) Made.FImage = Image;
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  // The image holds the storage.
  glDeleteTextures(1, &Name);
  MakeCurrentRaw(Previous);
  return Made;
}

MadeTexture::MadeTexture(MadeTexture&& Other) noexcept : FImage(std::exchange(Other.FImage, nullptr)) {}

MadeTexture& MadeTexture::operator=(MadeTexture&& Other) noexcept {
  if (this != &Other) {
    MadeTexture Gone(std::move(*this));
    FImage = std::exchange(Other.FImage, nullptr);
  }
  return *this;
}

MadeTexture::~MadeTexture() {
  if (FImage) Images()->Destroy(TheDisplay().Dpy, static_cast<EGLImageKHR>(FImage));
}

bool MadeTexture::BindTo2D() {
  if (!FImage) return false;
  const ImageCalls* Calls = Images();
  while (glGetError() != GL_NO_ERROR) {
  }
  Calls->Target(GL_TEXTURE_2D, FImage);
  const bool Ok = glGetError() == GL_NO_ERROR;
  Calls->Destroy(TheDisplay().Dpy, static_cast<EGLImageKHR>(std::exchange(FImage, nullptr)));
  return Ok;
}

SharedTexture SharedTexture::Of(unsigned Name) {
  SharedTexture Shared;
  const ImageCalls* Calls = Images();
  const EGLContext Current = eglGetCurrentContext();
  if (!Calls || Current == EGL_NO_CONTEXT || Name == 0) return Shared;
  // Whatever the current context drew from the texture is done before another context writes its texels.
  glFinish();
  const EGLint Attribs[] = {EGL_GL_TEXTURE_LEVEL_KHR, 0, EGL_NONE};
  const EGLImageKHR Image = Calls->Create(TheDisplay().Dpy, Current, EGL_GL_TEXTURE_2D_KHR,
                                          reinterpret_cast<EGLClientBuffer>(uintptr_t(Name)), Attribs);
  if (Image != EGL_NO_IMAGE_KHR) Shared.FImage = Image;
  return Shared;
}

SharedTexture::SharedTexture(SharedTexture&& Other) noexcept : FImage(std::exchange(Other.FImage, nullptr)) {}

SharedTexture& SharedTexture::operator=(SharedTexture&& Other) noexcept {
  if (this != &Other) {
    SharedTexture Gone(std::move(*this));
    FImage = std::exchange(Other.FImage, nullptr);
  }
  return *this;
}

SharedTexture::~SharedTexture() {
  if (FImage) Images()->Destroy(TheDisplay().Dpy, static_cast<EGLImageKHR>(FImage));
}

bool SharedTexture::Fill(const std::function<void()>& Send) const {
  EGLContext Previous = EGL_NO_CONTEXT;
  if (!FImage || !ThreadContextCurrent(Previous)) return false;
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint Name = 0;
  glGenTextures(1, &Name);
  glBindTexture(GL_TEXTURE_2D, Name);
  Images()->Target(GL_TEXTURE_2D, FImage);
  bool Ok = glGetError() == GL_NO_ERROR;
  if (Ok) {
    Send();
    // The texels are in place before the texture's own context draws with them.
    glFinish();
    Ok = glGetError() == GL_NO_ERROR;
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &Name);
  MakeCurrentRaw(Previous);
  return Ok;
}

int ProbeMaxTextureSize() {
  auto C = Context::Create(1, 1);
  if (!C) return 0;
  CurrentContext Guard(*C);
  if (!Guard.Ok()) return 0;
  GLint Tex = 0, Rect = 0, Rb = 0, Vp[2] = {0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &Tex);
  glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE, &Rect);
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &Rb);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, Vp);
  return std::min({int(Tex), int(Rect), int(Rb), int(Vp[0]), int(Vp[1]), MaxRenderSide});
}

int MaxTextureSize() {
  static int Size = 0;
  static std::once_flag Once;
  std::call_once(Once, [] { Size = ProbeMaxTextureSize(); });
  return Size;
}

}  // namespace plat::gl
