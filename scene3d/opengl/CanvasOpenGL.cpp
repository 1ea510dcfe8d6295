#include "opengl/CanvasOpenGL.h"

#include <algorithm>

#include "bitmaps/Bitmap.h"
#include "gl/Context.h"
#include "gl/OpenGL.h"
#include "objects/Camera.h"
#include "opengl/CanvasOpenGL_p.h"
#include "opengl/OpenGLModule.h"

const TClassInfo& TdxCanvasOpenGL::StaticClassInfo() { return ClassInfoOf<TdxCanvasOpenGL>("TdxCanvasOpenGL"); }

namespace {

// The light model's ambient term every light adds: $FF696969.
constexpr GLfloat LightAmbient[4] = {0x69 / 255.f, 0x69 / 255.f, 0x69 / 255.f, 1};
constexpr GLfloat White[4] = {1, 1, 1, 1};

void LoadMatrix(const TdxMatrix& M) { glLoadMatrixf(&M.M[0][0]); }

}  // namespace

TdxCanvasOpenGL::TdxCanvasOpenGL(void* AHandle, int32_t AWidth, int32_t AHeight, bool ABuffered, TdxQuality AQuality)
    : TdxCanvas(AHandle, AWidth, AHeight, ABuffered, AQuality) {
  MakeContext();
}

TdxCanvasOpenGL::TdxCanvasOpenGL(TdxBitmap& ABitmap) : TdxCanvas(ABitmap) { MakeContext(); }

TdxCanvasOpenGL::~TdxCanvasOpenGL() {
  // The atlases drop their textures through this canvas, so they go while it is whole.
  FFonts.clear();
  ReleaseCanvas();
}

TdxCanvas* TdxCanvasOpenGL::CreateFromWindow(void* AHandle, int32_t AWidth, int32_t AHeight, bool ABuffered,
                                             TdxQuality AQuality) {
  return new TdxCanvasOpenGL(AHandle, AWidth, AHeight, ABuffered, AQuality);
}

TdxCanvas* TdxCanvasOpenGL::CreateFromBitmap(TdxBitmap& ABitmap) { return new TdxCanvasOpenGL(ABitmap); }

void TdxCanvasOpenGL::MakeContext() {
  FContext = plat::gl::Context::Create(Width(), Height());
  if (!FContext) return;
  plat::gl::CurrentContext guard(*FContext);
  if (!guard.Ok()) {
    FContext.reset();
    return;
  }
  glViewport(0, 0, Width(), Height());
  // Entry points are handed out for unknown names too: only the extension test makes one trustworthy.
  if (FContext->HasExtension("GL_EXT_blend_func_separate"))
    FBlendFuncSeparate = FContext->ProcAddress("glBlendFuncSeparateEXT");
  FBlendSeparate = FBlendFuncSeparate != nullptr;
  CompileStateLists();
}

bool TdxCanvasOpenGL::UseContext() { return FContext && FContext->MakeCurrent(); }

bool TdxCanvasOpenGL::FitsFramebuffer() const {
  return FContext && FContext->Width() == Width() && FContext->Height() == Height();
}

void TdxCanvasOpenGL::CompileStateLists() {
  for (int s = 0; s < RenderStateCount; ++s) PrepareRenderState(TdxRenderState(s));
}

void TdxCanvasOpenGL::SetQuality(TdxQuality Value) {
  TdxCanvas::SetQuality(Value);
  if (!FContext) return;
  plat::gl::CurrentContext guard(*FContext);
  if (guard.Ok()) CompileStateLists();
}

void TdxCanvasOpenGL::PrepareRenderState(TdxRenderState State) {
  if (!FContext) return;
  plat::gl::CurrentContext guard(*FContext);
  if (!guard.Ok()) return;
  if (FStateLists[State] == 0) FStateLists[State] = glGenLists(1);
  glNewList(FStateLists[State], GL_COMPILE);
  switch (State) {
    case dxRsScreenProjection:
    case dxRsCameraProjection:
      glMatrixMode(GL_PROJECTION);
      LoadMatrix(State == dxRsScreenProjection ? GetScreenMatrix() : GetProjectionMatrix());
      glMatrixMode(GL_TEXTURE);
      glLoadIdentity();
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      break;
    case dxRsLightingOn:
      glEnable(GL_LIGHTING);
      break;
    case dxRsLightingOff:
      glDisable(GL_LIGHTING);
      break;
    case dxRsDepthTestOn:
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_LEQUAL);
      glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
      break;
    case dxRsDepthTestOff:
      glDisable(GL_DEPTH_TEST);
      break;
    case dxRsDepthWriteOn:
      glDepthMask(GL_TRUE);
      break;
    case dxRsDepthWriteOff:
      glDepthMask(GL_FALSE);
      break;
    case dxRsCullBack:
      glCullFace(GL_BACK);
      glEnable(GL_CULL_FACE);
      break;
    case dxRsCullFront:
      glCullFace(GL_FRONT);
      glEnable(GL_CULL_FACE);
      break;
    case dxRsCullNone:
      glDisable(GL_CULL_FACE);
      break;
    case dxRsTexNearest:
    case dxRsTexLinear: {
      const GLint filter = State == dxRsTexNearest ? GL_NEAREST : GL_LINEAR;
      glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MAG_FILTER, filter);
      glTexParameteri(GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, filter);
      break;
    }
    case dxRsTexDisable:
      glDisable(GL_TEXTURE_RECTANGLE);
      break;
    case dxRsTexReplace:
      // The texture alone, faded by the colour's alpha. A decal would weigh our premultiplied texels by their alpha
      // once more and mix in the colour where they are translucent; this keeps them premultiplied.
      glEnable(GL_TEXTURE_RECTANGLE);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_ALPHA);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PRIMARY_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
      break;
    case dxRsTexModulate:
      glEnable(GL_TEXTURE_RECTANGLE);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      break;
    case dxRsBlendAdditive:
    case dxRsBlendNormal:
    case dxRsWireframe:
    case dxRsSolid:
    case dxRsFlat:
    case dxRsGouraud:
      break;
  }
  glEndList();
}

void TdxCanvasOpenGL::ApplyRenderState(TdxRenderState State) {
  if (!UseContext()) return;
  // Wireframe drawing stays untextured; the flags are still set.
  if (RenderState(dxRsWireframe) && (State == dxRsTexReplace || State == dxRsTexModulate)) return;
  if (FStateLists[State] != 0) glCallList(FStateLists[State]);
  switch (State) {
    case dxRsScreenProjection:
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      break;
    case dxRsCameraProjection:
      glMatrixMode(GL_MODELVIEW);
      LoadMatrix(CameraMatrix());
      break;
    case dxRsBlendAdditive:
    case dxRsBlendNormal:
      ApplyBlend();
      break;
    case dxRsWireframe:
      glPolygonMode(GL_FRONT, GL_LINE);
      break;
    case dxRsSolid:
      glPolygonMode(GL_FRONT, GL_FILL);
      break;
    case dxRsFlat:
      glShadeModel(GL_FLAT);
      break;
    case dxRsGouraud:
      glShadeModel(GL_SMOOTH);
      break;
    default:
      break;
  }
}

void TdxCanvasOpenGL::ApplyBlend() {
  // A premultiplied source is already scaled by its alpha. Separate factors keep the read-back alpha that of
  // source-over compositing.
  const GLenum source = FPremultiplied ? GL_ONE : GL_SRC_ALPHA;
  const GLenum dest = RenderState(dxRsBlendAdditive) ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA;
  if (FBlendSeparate && Buffered)
    reinterpret_cast<PFNGLBLENDFUNCSEPARATEEXTPROC>(FBlendFuncSeparate)(source, dest, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  else
    glBlendFunc(source, dest);
}

void TdxCanvasOpenGL::UsePremultiplied(bool Value) {
  FPremultiplied = Value;
  TdxGLColor c = ColorToGLColor(Material().DiffuseColor());
  if (Value) {
    c.R *= c.A;
    c.G *= c.A;
    c.B *= c.A;
  }
  const GLfloat colour[4] = {c.R, c.G, c.B, c.A};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, colour);
  glColor4fv(colour);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, colour);
  ApplyBlend();
}

bool TdxCanvasOpenGL::ResizeBuffer(int32_t AWidth, int32_t AHeight) {
  const int32_t width = std::max(AWidth, 1), height = std::max(AHeight, 1);
  if (!FContext || (width == Width() && height == Height())) {
    if (!TdxCanvas::ResizeBuffer(width, height)) return false;
    if (FContext) {
      plat::gl::CurrentContext guard(*FContext);
      if (guard.Ok()) glViewport(0, 0, Width(), Height());
    }
    return true;
  }
  const int32_t oldWidth = Width(), oldHeight = Height();
  bool framebufferLost = false;
  {
    plat::gl::CurrentContext guard(*FContext);
    // The framebuffer first: the driver may refuse the size, and every read-back must then still fit the canvas.
    if (!guard.Ok() || !FContext->Resize(width, height)) return false;
    if (TdxCanvas::ResizeBuffer(width, height)) {
      glViewport(0, 0, Width(), Height());
      // The projection lists hold the size.
      CompileStateLists();
      return true;
    }
    framebufferLost = !FContext->Resize(oldWidth, oldHeight);
  }
  // A canvas whose framebuffer cannot go back to its size draws nothing rather than read past its buffer.
  if (framebufferLost) FreeBuffer();
  return false;
}

void TdxCanvasOpenGL::FreeBuffer() {
  FContext.reset();
  FStateLists.fill(0);
  FBlendSeparate = false;
  FBlendFuncSeparate = nullptr;
  TdxCanvas::FreeBuffer();
}

bool TdxCanvasOpenGL::BeginScene() {
  TdxCanvas::BeginScene();
  if (!UseContext()) return false;
  SetupLights();
  glEnable(GL_DEPTH_TEST);
  // Equal depths pass, so of two things drawn at one depth (screen-aligned layers side by side at depth 0) the
  // later shows, as drawing order promises; dxRsDepthTestOn asks for the same.
  glDepthFunc(GL_LEQUAL);
  // No texturing until a material asks for it: one switched on outside a frame would tint this frame's plain draws.
  glDisable(GL_TEXTURE_RECTANGLE);
  glShadeModel(GL_SMOOTH);
  glPolygonMode(GL_FRONT, GL_FILL);
  glPolygonMode(GL_BACK, GL_FILL);
  glEnable(GL_BLEND);
  glEnable(GL_ALPHA_TEST);
  SetRenderState(dxRsBlendNormal);
  glDepthMask(GL_TRUE);
  glEnable(GL_TEXTURE_2D);
  glFrontFace(GL_CW);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDisable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT, GL_DIFFUSE);
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
  glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
  glEnable(GL_NORMALIZE);
  return true;
}

void TdxCanvasOpenGL::ClearScene(uint32_t AColor) {
  if (!UseContext()) return;
  const TdxGLColor c = ColorToGLColor(AColor);
  glClearDepth(1.0);
  glClearStencil(0);
  // Alpha 0 whatever the colour says: pixels nothing covers stay transparent in a read-back.
  glClearColor(c.R, c.G, c.B, 0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void TdxCanvasOpenGL::Flush() {
  if (UseContext()) glFlush();
}

void TdxCanvasOpenGL::EndScene() {
  TdxCanvas::EndScene();
  if (!UseContext()) return;
  if (TdxBitmap* target = Bitmap()) {
    uint32_t* bits = nullptr;
    // A bitmap without pixels has nothing to receive the frame.
    if (!target->MapBits(bits, false)) return;
    if (target->Width() == Width() && target->Height() == Height() && FitsFramebuffer()) {
      glFlush();
      FContext->ReadPixels(bits);
    } else {
      // A render target's pixels may be undefined until read back: without a frame they are transparent.
      std::fill_n(bits, size_t(target->Width()) * size_t(target->Height()), 0u);
    }
    target->SetTextureDirty(true);
    target->UnmapBits();
  } else if (Buffered && BufferBits() && FitsFramebuffer()) {
    glFlush();
    FContext->ReadPixels(BufferBits());
  } else {
    glFlush();
  }
}

void TdxCanvasOpenGL::CopyBits(uint32_t* ABits) {
  if (!ABits) return;
  const size_t pixels = size_t(Width()) * size_t(Height());
  if (TdxBitmap* target = Bitmap()) {
    if (target->Width() == Width() && target->Height() == Height() && target->Scanline(0))
      std::copy_n(target->Scanline(0), pixels, ABits);
  } else if (Buffered && BufferBits()) {
    std::copy_n(BufferBits(), pixels, ABits);
  } else if (FContext && FitsFramebuffer()) {
    plat::gl::CurrentContext guard(*FContext);
    if (guard.Ok()) FContext->ReadPixels(ABits);
  }
}

void TdxCanvasOpenGL::SetupLights() {
  if (!UseContext()) return;
  GLint maxLights = 8;
  glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
  const std::vector<TdxLight*>& lights = Lights();
  // Light numbers this frame does not use would otherwise keep lighting with an earlier frame's lights.
  const int used = Lighting ? int(std::min<size_t>(lights.size(), size_t(maxLights))) : 0;
  for (int i = used; i < maxLights; ++i) glDisable(GLenum(GL_LIGHT0 + i));
  glMatrixMode(GL_MODELVIEW);
  for (int i = 0; i < used; ++i) {
    TdxLight& light = *lights[size_t(i)];
    const GLenum number = GLenum(GL_LIGHT0 + i);
    if (light.Enabled())
      glEnable(number);
    else
      glDisable(number);
    glLightfv(number, GL_AMBIENT, LightAmbient);
    glLightfv(number, GL_DIFFUSE, White);
    glLightfv(number, GL_SPECULAR, White);
    // A number that served another type of light keeps none of its parameters.
    glLightf(number, GL_SPOT_CUTOFF, 180);
    glLightf(number, GL_SPOT_EXPONENT, 0);
    glLightf(number, GL_CONSTANT_ATTENUATION, 1);
    glLightf(number, GL_LINEAR_ATTENUATION, 0);
    glLightf(number, GL_QUADRATIC_ATTENUATION, 0);
    glPushMatrix();
    // Positions and directions are given in world space.
    LoadMatrix(CameraMatrix());
    switch (light.LightType()) {
      case dxLightDirectional: {
        const TdxVector y = light.GetAbsoluteYAxis();
        const GLfloat position[4] = {-y.X, -y.Y, -y.Z, 0};
        glLightfv(number, GL_POSITION, position);
        glLightfv(number, GL_SPOT_DIRECTION, position);
        glLightf(number, GL_SPOT_CUTOFF, 180);
        glLightf(number, GL_SPOT_EXPONENT, 0);
        break;
      }
      case dxLightPoint: {
        const TdxVector p = light.GetAbsolutePosition();
        const GLfloat position[4] = {p.X, p.Y, p.Z, 1};
        glLightfv(number, GL_POSITION, position);
        glLightf(number, GL_LINEAR_ATTENUATION, 0.2f);
        break;
      }
      case dxLightSpot: {
        const TdxVector p = light.GetAbsolutePosition(), y = light.GetAbsoluteYAxis();
        const GLfloat position[4] = {p.X, p.Y, p.Z, 1};
        const GLfloat direction[3] = {y.X, y.Y, y.Z};
        glLightfv(number, GL_POSITION, position);
        glLightfv(number, GL_SPOT_DIRECTION, direction);
        glLighti(number, GL_SPOT_CUTOFF, 80);
        glLightf(number, GL_SPOT_EXPONENT, 10);
        break;
      }
    }
    glPopMatrix();
  }
}

void TdxCanvasOpenGL::MaterialChanged(TPersistent* /*Sender*/) {
  if (!FContext) return;
  plat::gl::CurrentContext guard(*FContext);
  if (!guard.Ok()) return;
  const TdxMaterial& material = Material();
  TdxBitmap* texture = material.GetTexture();
  UpdateBitmapHandle(texture);
  const uint32_t handle = texture ? GetBitmapHandle(texture) : 0;
  UsePremultiplied(handle != 0 && material.FillMode() == dxSolid);
  if (handle != 0) {
    // Rectangle textures are addressed in texels; mesh coordinates run from 0 to 1.
    TdxMatrix m = IdentityMatrix3D;
    m.M[0][0] = float(texture->Width()) * material.BitmapTileX();
    m.M[1][1] = float(texture->Height()) * material.BitmapTileY();
    const TdxBitmapRect& r = material.BitmapRect();
    if (!r.IsEmpty()) {
      m.M[0][0] = r.Right() - r.Left();
      m.M[1][1] = r.Bottom() - r.Top();
      m.M[3][0] = r.Left();
      m.M[3][1] = r.Top();
    }
    glMatrixMode(GL_TEXTURE);
    LoadMatrix(m);
    SetRenderState(material.BitmapMode() == dxTexReplace ? dxRsTexReplace : dxRsTexModulate);
    glBindTexture(GL_TEXTURE_RECTANGLE, handle);
  } else {
    SetRenderState(dxRsTexDisable);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
  }
  SetRenderState(material.ShadeMode() == dxFlat ? dxRsFlat : dxRsGouraud);
  SetRenderState(material.FillMode() == dxSolid ? dxRsSolid : dxRsWireframe);
  SetRenderState(material.Lighting() ? dxRsLightingOn : dxRsLightingOff);
}
