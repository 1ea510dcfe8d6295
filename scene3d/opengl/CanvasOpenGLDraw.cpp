#include <algorithm>
#include <cmath>
#include <limits>

#include "bitmaps/Bitmap.h"
#include "gl/Context.h"
#include "gl/OpenGL.h"
#include "opengl/CanvasOpenGL.h"
#include "opengl/CanvasOpenGL_p.h"
#include "values/MeshData.h"

namespace {

constexpr GLsizei Stride = sizeof(TdxColorTexVertexNormal);

TdxColorTexVertexNormal Vertex(float X, float Y, float Z, float NX, float NY, float NZ, float U, float V) {
  return ColorMeshVertex(X, Y, Z, NX, NY, NZ, U, V, 0);
}

bool IsBreak(const TvxPoint& P) { return P.X >= 65535 && P.Y >= 65535; }

// The world matrix on top of the view the projection state left in the model-view matrix.
class TModelView {
 public:
  explicit TModelView(const TdxMatrix& M) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixf(&M.M[0][0]);
  }
  ~TModelView() { glPopMatrix(); }
  TModelView(const TModelView&) = delete;
  TModelView& operator=(const TModelView&) = delete;
};

}  // namespace

void TdxCanvasOpenGL::UpdateBitmapHandle(TdxBitmap* ABitmap) {
  TdxCanvas::UpdateBitmapHandle(ABitmap);
  if (!ABitmap || int64_t(ABitmap->Width()) * ABitmap->Height() == 0 || !ABitmap->Scanline(0) || !FContext) return;
  plat::gl::CurrentContext guard(*FContext);
  if (!guard.Ok()) return;
  if (TdxTiledTexture* tiles = TilesFor(*ABitmap)) {
    UploadTiles(*tiles, std::numeric_limits<int64_t>::max());
    glBindTexture(GL_TEXTURE_RECTANGLE, tiles->Proxy);
  } else {
    UpdateSingleTexture(*ABitmap);
  }
}

void TdxCanvasOpenGL::UpdateSingleTexture(TdxBitmap& ABitmap) {
  uint32_t handle = GetBitmapHandle(&ABitmap);
  const bool made = handle == 0;
  // Whether another canvas uploaded the bitmap meanwhile says nothing of this texture: what it holds does.
  const uint64_t taken = made ? 0 : TakenGeneration(&ABitmap);
  const bool upload = made || taken != ABitmap.Generation();
  if (made) {
    GLuint name = 0;
    glGenTextures(1, &name);
    handle = name;
    AddBitmapHandle(&ABitmap, handle);
  }
  glBindTexture(GL_TEXTURE_RECTANGLE, handle);
  if (upload) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    GLint w = 0, h = 0;
    if (!made) {
      glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_WIDTH, &w);
      glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE, 0, GL_TEXTURE_HEIGHT, &h);
    }
    // Our 0xAARRGGBB words are BGRA bytes: uploaded as they are, row 0 as texel row 0. With no sized format asked
    // for, the driver may store them in that order, and every upload is then a plain copy. A texture of the same size
    // takes the pixels into the storage it has; a new one every frame costs fresh memory the size of the bitmap.
    if (w == ABitmap.Width() && h == ABitmap.Height() && !ABitmap.DirtyParts().empty() &&
        taken == ABitmap.PartsBase()) {
      // Only the parts written since: a layer whose objects changed a little sends a little.
      glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
      for (const TdxBitmap::TPart& p : ABitmap.DirtyParts()) {
        glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, p.Left, p.Top, p.Right - p.Left, p.Bottom - p.Top, GL_BGRA,
                        GL_UNSIGNED_INT_8_8_8_8_REV, ABitmap.Scanline(p.Top) + p.Left);
        FUploadedTexels += uint64_t(p.Right - p.Left) * uint64_t(p.Bottom - p.Top);
      }
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    } else if (w == ABitmap.Width() && h == ABitmap.Height()) {
      glTexSubImage2D(GL_TEXTURE_RECTANGLE, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, ABitmap.Scanline(0));
      FUploadedTexels += uint64_t(w) * uint64_t(h);
    } else {
      glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA, ABitmap.Width(), ABitmap.Height(), 0, GL_BGRA,
                   GL_UNSIGNED_INT_8_8_8_8_REV, ABitmap.Scanline(0));
      FUploadedTexels += uint64_t(ABitmap.Width()) * uint64_t(ABitmap.Height());
    }
  }
  SetTakenGeneration(&ABitmap, ABitmap.Generation());
  ABitmap.SetTextureDirty(false);
}

void TdxCanvasOpenGL::DestroyBitmapHandle(TdxBitmap& ABitmap) {
  if (FindTiles(&ABitmap)) {
    DropTiles(&ABitmap);
  } else if (const uint32_t handle = GetBitmapHandle(&ABitmap); handle != 0) {
    // Texture names belong to this canvas's context, which need not be the current one.
    if (FContext) {
      plat::gl::CurrentContext guard(*FContext);
      if (guard.Ok()) {
        const GLuint name = handle;
        glDeleteTextures(1, &name);
      }
    }
  }
  RemoveBitmapHandle(&ABitmap);
}

void TdxCanvasOpenGL::DrawArrays(const std::vector<TdxColorTexVertexNormal>& Vertices,
                                 const std::vector<uint16_t>& Indices) {
  if (Vertices.empty() || Indices.empty()) return;
  if (const TdxTiledTexture* tiles = BoundTiles()) {
    DrawTiled(*tiles, Vertices, Indices);
    return;
  }
  PointArrays(Vertices.data());
  glDrawElements(GL_TRIANGLES, GLsizei(Indices.size()), GL_UNSIGNED_SHORT, Indices.data());
}

void TdxCanvasOpenGL::PointArrays(const TdxColorTexVertexNormal* Vertices) {
  const auto* base = reinterpret_cast<const char*>(Vertices);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glInterleavedArrays(GL_T2F_N3F_V3F, 0, base);
  glVertexPointer(3, GL_FLOAT, Stride, base + offsetof(TdxColorTexVertexNormal, X));
  glNormalPointer(GL_FLOAT, Stride, base + offsetof(TdxColorTexVertexNormal, NX));
  glTexCoordPointer(2, GL_FLOAT, Stride, base + offsetof(TdxColorTexVertexNormal, TU));
}

// Lines carry no texture coordinates. With a tiled bitmap's handle bound, a texture without storage, they draw
// untextured.
void TdxCanvasOpenGL::DrawLine(const TdxVector& P1, const TdxVector& P2, float /*Opacity*/) {
  if (!UseContext()) return;
  TModelView modelView(Matrix());
  const TdxColorTexVertexNormal vertices[2] = {Vertex(P1.X, P1.Y, P1.Z, 0, 0, 0, 0, 0),
                                               Vertex(P2.X, P2.Y, P2.Z, 0, 0, 0, 1, 1)};
  const uint16_t indices[2] = {0, 1};
  glEnableClientState(GL_VERTEX_ARRAY);
  glInterleavedArrays(GL_V3F, 0, vertices);
  glVertexPointer(3, GL_FLOAT, Stride, vertices);
  glDrawElements(GL_LINES, 2, GL_UNSIGNED_SHORT, indices);
}

void TdxCanvasOpenGL::DrawCube(const TdxVector& Center, const TdxVector& Size, float Opacity) {
  const TdxVector a = Vector3DSubtract(Center, Vector3DScale(Size, 0.5f));
  const TdxVector b = Vector3DAdd(Center, Vector3DScale(Size, 0.5f));
  auto line = [&](float X1, float Y1, float Z1, float X2, float Y2, float Z2) {
    DrawLine(Vector3D(X1, Y1, Z1), Vector3D(X2, Y2, Z2), Opacity);
  };
  line(a.X, a.Y, b.Z, b.X, a.Y, b.Z);
  line(a.X, a.Y, a.Z, b.X, a.Y, a.Z);
  line(a.X, b.Y, b.Z, b.X, b.Y, b.Z);
  line(a.X, b.Y, a.Z, b.X, b.Y, a.Z);
  line(a.X, a.Y, a.Z, a.X, b.Y, a.Z);
  line(a.X, a.Y, b.Z, a.X, b.Y, b.Z);
  line(b.X, a.Y, a.Z, b.X, b.Y, a.Z);
  line(b.X, a.Y, b.Z, b.X, b.Y, b.Z);
  line(a.X, a.Y, a.Z, a.X, a.Y, b.Z);
  line(b.X, a.Y, a.Z, b.X, a.Y, b.Z);
  line(a.X, b.Y, a.Z, a.X, b.Y, b.Z);
  line(b.X, b.Y, a.Z, b.X, b.Y, b.Z);
}

void TdxCanvasOpenGL::FillCube(const TdxVector& Center, const TdxVector& Size, float /*Opacity*/) {
  if (!UseContext()) return;
  TModelView modelView(Matrix());
  const TdxVector a = Vector3DSubtract(Center, Vector3DScale(Size, 0.5f));
  const TdxVector b = Vector3DAdd(Center, Vector3DScale(Size, 0.5f));
  const float sx = b.X - a.X, sy = b.Y - a.Y, sz = b.Z - a.Z;
  struct Face {
    float NX, NY, NZ;
    float C[4][3];
  };
  // Clockwise seen from outside: every face is a front face. Normals are as long as the face is large.
  const Face faces[6] = {
      {0, -sx * sz, 0, {{a.X, a.Y, b.Z}, {b.X, a.Y, b.Z}, {b.X, a.Y, a.Z}, {a.X, a.Y, a.Z}}},
      {sy * sz, 0, 0, {{b.X, a.Y, b.Z}, {b.X, b.Y, b.Z}, {b.X, b.Y, a.Z}, {b.X, a.Y, a.Z}}},
      {-sy * sz, 0, 0, {{a.X, b.Y, b.Z}, {a.X, a.Y, b.Z}, {a.X, a.Y, a.Z}, {a.X, b.Y, a.Z}}},
      {0, sx * sz, 0, {{b.X, b.Y, b.Z}, {a.X, b.Y, b.Z}, {a.X, b.Y, a.Z}, {b.X, b.Y, a.Z}}},
      {0, 0, sx * sy, {{a.X, b.Y, b.Z}, {b.X, b.Y, b.Z}, {b.X, a.Y, b.Z}, {a.X, a.Y, b.Z}}},
      {0, 0, -sx * sy, {{a.X, a.Y, a.Z}, {b.X, a.Y, a.Z}, {b.X, b.Y, a.Z}, {a.X, b.Y, a.Z}}},
  };
  static constexpr float UV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  std::vector<TdxColorTexVertexNormal> vertices;
  std::vector<uint16_t> indices;
  for (uint16_t f = 0; f < 6; ++f) {
    for (int c = 0; c < 4; ++c)
      vertices.push_back(Vertex(faces[f].C[c][0], faces[f].C[c][1], faces[f].C[c][2], faces[f].NX, faces[f].NY,
                                faces[f].NZ, UV[c][0], UV[c][1]));
    const uint16_t n = uint16_t(4 * f);
    indices.insert(indices.end(),
                   {n, uint16_t(n + 1), uint16_t(n + 3), uint16_t(n + 3), uint16_t(n + 1), uint16_t(n + 2)});
  }
  DrawArrays(vertices, indices);
}

void TdxCanvasOpenGL::FillMesh(const TdxVector& Center, const TdxVector& Size, const TdxMeshData& Mesh,
                               float /*Opacity*/) {
  if (Mesh.Vertices().empty() || Mesh.Indices().empty() || !UseContext()) return;
  TModelView modelView(Matrix());
  const bool screen = RenderState(dxRsScreenProjection);
  // Kept between calls: a mesh drawn every frame costs no allocation once the arrays have grown to it.
  std::vector<TdxColorTexVertexNormal>& vertices = FMeshVertices;
  vertices.clear();
  vertices.reserve(Mesh.Vertices().size());
  for (const TdxTexVertexNormal& v : Mesh.Vertices()) {
    // Screen meshes land on whole pixels (towards zero); camera meshes are placed by the matrix alone.
    const float x = screen ? std::trunc(Size.X * v.X + Center.X) : Size.X * v.X;
    const float y = screen ? std::trunc(Size.Y * v.Y + Center.Y) : Size.Y * v.Y;
    vertices.push_back(Vertex(x, y, Size.Z * v.Z, v.NX, v.NY, v.NZ, v.TU, v.TV));
  }
  // Meshes come from streams: a triangle naming a vertex that is not there would make GL read past the array.
  const std::vector<uint16_t>& indices = Mesh.Indices();
  const size_t whole = indices.size() / 3 * 3;
  if (whole == indices.size() &&
      std::all_of(indices.begin(), indices.end(), [&](uint16_t i) { return i < vertices.size(); })) {
    DrawArrays(vertices, indices);
    return;
  }
  std::vector<uint16_t>& kept = FMeshIndices;
  kept.clear();
  for (size_t t = 0; t < whole; t += 3)
    if (indices[t] < vertices.size() && indices[t + 1] < vertices.size() && indices[t + 2] < vertices.size())
      kept.insert(kept.end(), {indices[t], indices[t + 1], indices[t + 2]});
  DrawArrays(vertices, kept);
}

void TdxCanvasOpenGL::FillPolygon(const TdxVector& Center, const TdxVector& Size, const TvxRect& ARect,
                                  const TvxPolygon& Points, float /*Opacity*/, bool Front, bool Back, bool Side) {
  if (Points.empty() || !UseContext()) return;
  TModelView modelView(Matrix());
  const size_t count = Points.size();
  const bool screen = RenderState(dxRsScreenProjection);

  // The outline's box and, for the walls, its length.
  float minX = 65535, minY = 65535, maxX = -65535, maxY = -65535, length = 0;
  std::vector<float> along(count, 0);
  for (size_t i = 0; i < count; ++i) {
    const TvxPoint& p = Points[i];
    if (IsBreak(p)) {
      along[i] = length;
      continue;
    }
    minX = std::min(minX, p.X);
    minY = std::min(minY, p.Y);
    maxX = std::max(maxX, p.X);
    maxY = std::max(maxY, p.Y);
    if (Side && i > 0) {
      const size_t prev = IsBreak(Points[i - 1]) ? (i >= 2 ? i - 2 : i - 1) : i - 1;
      if (!IsBreak(Points[prev])) length += std::hypot(p.X - Points[prev].X, p.Y - Points[prev].Y);
    }
    along[i] = length;
  }
  if (!IsRectEmpty(ARect)) {
    minX = std::min(minX, ARect.Left);
    minY = std::min(minY, ARect.Top);
    maxX = std::max(maxX, ARect.Right);
    maxY = std::max(maxY, ARect.Bottom);
  }
  const float spanX = std::fabs(maxX - minX), spanY = std::fabs(maxY - minY);
  auto nx = [&](const TvxPoint& p) { return (p.X - minX) / spanX; };
  auto ny = [&](const TvxPoint& p) { return (p.Y - minY) / spanY; };
  const float left = Center.X - Size.X / 2, bottom = Center.Y - Size.Y / 2, back = Center.Z - Size.Z / 2;
  // Outline y runs downwards: up the slab in camera projection; in screen projection, whose y also runs
  // downwards, the faces keep it and the walls turn it over.
  auto placeX = [&](float xn) { return screen ? left + RoundSingle3D(Size.X * xn) : left + Size.X * xn; };
  auto faceY = [&](float yn) { return screen ? bottom + RoundSingle3D(Size.Y * yn) : bottom + Size.Y * (1 - yn); };
  auto wallY = [&](float yn) {
    return screen ? bottom + RoundSingle3D(Size.Y * (1 - yn)) : bottom + Size.Y * (1 - yn);
  };

  // One face: fan triangles into the stencil (even-odd), then a cover quad where the stencil is set.
  auto face = [&](bool IsFront) {
    const float z = IsFront ? Center.Z + Size.Z / 2 : back;
    std::vector<TdxColorTexVertexNormal> fan;
    fan.reserve(count);
    for (const TvxPoint& p : Points)
      fan.push_back(IsBreak(p) ? Vertex(placeX(0), faceY(0), z, 0, 0, 0, 0, 0)
                               : Vertex(placeX(nx(p)), faceY(ny(p)), z, 0, 0, 0, 0, 0));
    std::vector<uint16_t> fanIndices;
    size_t start = 0;
    for (size_t i = 0; i + 1 < count; ++i) {
      if (IsBreak(Points[i])) {
        start = i + 1;
        continue;
      }
      fanIndices.insert(fanIndices.end(), {uint16_t(start), uint16_t(i + 1), uint16_t(i)});
    }
    if (fanIndices.empty()) return;
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    glStencilOp(GL_INVERT, GL_INVERT, GL_INVERT);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    DrawArrays(fan, fanIndices);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);

    const float nz = IsFront ? 1.f : -1.f;
    const float right = Center.X + Size.X / 2, top = Center.Y + Size.Y / 2;
    const std::vector<TdxColorTexVertexNormal> cover = {
        Vertex(left, bottom, z, 0, 0, nz, 0, 1), Vertex(right, bottom, z, 0, 0, nz, 1, 1),
        Vertex(right, top, z, 0, 0, nz, 1, 0), Vertex(left, top, z, 0, 0, nz, 0, 0)};
    const std::vector<uint16_t> coverIndices =
        IsFront ? std::vector<uint16_t>{0, 3, 1, 1, 3, 2} : std::vector<uint16_t>{0, 1, 3, 1, 2, 3};
    glStencilFunc(GL_NOTEQUAL, 0, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    DrawArrays(cover, coverIndices);
    glDisable(GL_STENCIL_TEST);
  };
  if (Front) face(true);
  if (Back) face(false);

  if (Side && length > 0 && count <= 32767) {
    TdxMeshData walls;
    auto& v = walls.Vertices();
    v.resize(2 * count);
    for (size_t i = 0; i < count; ++i) {
      const TvxPoint& p = Points[i];
      const float xn = IsBreak(p) ? 0 : nx(p), yn = IsBreak(p) ? 0 : ny(p), u = along[i] / length;
      v[i] = MeshVertex(placeX(xn), wallY(yn), Center.Z + Size.Z / 2, 0, 0, 0, u, 0);
      v[count + i] = MeshVertex(placeX(xn), wallY(yn), back, 0, 0, 0, u, 1);
    }
    auto& idx = walls.Indices();
    for (size_t i = 0; i + 1 < count; ++i) {
      if (IsBreak(Points[i]) || IsBreak(Points[i + 1])) continue;
      const uint16_t a = uint16_t(i), b = uint16_t(i + 1), c = uint16_t(count + i), d = uint16_t(count + i + 1);
      idx.insert(idx.end(), {a, c, d, d, b, a});
    }
    walls.CalcNormals();
    std::vector<TdxColorTexVertexNormal> vertices;
    vertices.reserve(v.size());
    for (const TdxTexVertexNormal& w : v) vertices.push_back(Vertex(w.X, w.Y, w.Z, w.NX, w.NY, w.NZ, w.TU, w.TV));
    DrawArrays(vertices, idx);
  }
}
