/*
 * Draws and measures text as one line of glyphs taken from the atlases held in FFonts. Drawing and
 * measuring both ask GetInternalFont for an index into FFonts, give up when it is negative, and
 * then walk the text through that entry's character cells. Drawing gathers a textured quad per
 * glyph, brings the atlas texture up to date, and submits all the quads in one DrawArrays call
 * under the canvas matrix.
 */
#include "gl/Context.h"
#include "gl/OpenGL.h"
#include "opengl/CanvasOpenGL.h"

namespace {

// World units per atlas pixel of text drawn in camera projection.
constexpr float TextScale = 0.02f;

}  // namespace

int TdxCanvasOpenGL::GetInternalFont(std::u16string_view AText, const TdxFont& AFont) {
  // The leading :: is needed: the member's own name hides the free function.
  return ::GetInternalFont(FFonts, AText, AFont, MaxTextureSize());
}

void TdxCanvasOpenGL::FillText(std::u16string_view AText, float X, float Y, float /*Opacity*/) {
  if (AText.empty() || !FContext) return;
  const int index = GetInternalFont(AText, Font());
  if (index < 0 || !UseContext()) return;
  const TdxInternalFont& entry = FFonts[size_t(index)];
  const bool screen = RenderState(dxRsScreenProjection);
  if (screen) {
    // Glyph texels land on pixel centres.
    const float tx = Matrix().M[3][0], ty = Matrix().M[3][1];
    // Rounds the translated position, not X itself: with X = 10.3 and tx = 0.25, 10.55 rounds to
    // 11, so X becomes 10.25 and lands at 10.5.
    X = RoundSingle3D(X + tx) - tx - 0.5f;
    Y = RoundSingle3D(Y + ty) - ty - 0.5f;
  }
  std::vector<TdxColorTexVertexNormal> vertices;
  std::vector<uint16_t> indices;
  for (char16_t c : AText) {
    // The table starts at code 32, so 'A' (65) is entry 33. Characters outside it, line breaks
    // included, take no width.
    if (c < 32 || size_t(c) - 32 >= entry.Characters.size()) continue;
    const TCharCoord& cell = entry.Characters[size_t(c) - 32];
    const float w = cell.Right - cell.Left, h = cell.Bottom - cell.Top;
    // Indices are 16 bits: the last quad that fits starts at vertex 65532 and ends at 65535.
    if (c != 32 && vertices.size() + 4 <= 65536) {
      X += float(cell.Before);
      const uint16_t n = uint16_t(vertices.size());
      if (screen) {
        vertices.push_back(ColorMeshVertex(X, Y, 0, 0, 0, 0, cell.Left, cell.Top, 0));
        vertices.push_back(ColorMeshVertex(X + w, Y, 0, 0, 0, 0, cell.Right, cell.Top, 0));
        vertices.push_back(ColorMeshVertex(X + w, Y + h, 0, 0, 0, 0, cell.Right, cell.Bottom, 0));
        vertices.push_back(ColorMeshVertex(X, Y + h, 0, 0, 0, 0, cell.Left, cell.Bottom, 0));
      } else {
        const float s = TextScale;
        // In camera projection text stands in the XZ plane with Z up, so the cell's top edge goes
        // to Y + h.
        vertices.push_back(ColorMeshVertex(X * s, 0, (Y + h) * s, 0, 0, 0, cell.Left, cell.Top, 0));
        vertices.push_back(ColorMeshVertex((X + w) * s, 0, (Y + h) * s, 0, 0, 0, cell.Right, cell.Top, 0));
        vertices.push_back(ColorMeshVertex((X + w) * s, 0, Y * s, 0, 0, 0, cell.Right, cell.Bottom, 0));
        vertices.push_back(ColorMeshVertex(X * s, 0, Y * s, 0, 0, 0, cell.Left, cell.Bottom, 0));
      }
      indices.insert(indices.end(),
                     {n, uint16_t(n + 1), uint16_t(n + 3), uint16_t(n + 3), uint16_t(n + 1), uint16_t(n + 2)});
      X += float(cell.After);
    }
    X += w;
  }
  TdxBitmap* atlas = entry.Atlas.get();
  UpdateBitmapHandle(atlas);
  const uint32_t handle = GetBitmapHandle(atlas);
  // Text of spaces alone ends here, before any GL state is changed.
  if (handle == 0 || indices.empty()) return;
  SetRenderState(dxRsTexModulate);
  glBindTexture(GL_TEXTURE_RECTANGLE, handle);
  // Unlike other textures the atlas holds straight alpha (white glyphs, coverage as alpha): whatever texture the
  // material drew with, text blends straight, and the material's own blend comes back after it.
  const bool premultiplied = FPremultiplied;
  UsePremultiplied(false);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // M keeps its translation in row 3, which is where GL's column-major order expects it, so no
  // transpose is needed.
  glMultMatrixf(&Matrix().M[0][0]);
  DrawArrays(vertices, indices);
  glPopMatrix();
  UsePremultiplied(premultiplied);
}

TdxPoint TdxCanvasOpenGL::MeasureText(std::u16string_view AText) {
  if (AText.empty()) return {};
  const int index = GetInternalFont(AText, Font());
  if (index < 0) return {};
  const TdxInternalFont& entry = FFonts[size_t(index)];
  float width = 0;
  for (char16_t c : AText) {
    if (c < 32 || size_t(c) - 32 >= entry.Characters.size()) continue;
    const TCharCoord& cell = entry.Characters[size_t(c) - 32];
    width += float(cell.Before) + (cell.Right - cell.Left) + float(cell.After);
  }
  if (entry.Characters.empty()) return Point3D(width, 0, 0);
  // Entry 0 is the space, whose cell height stands for the whole line's.
  const TCharCoord& space = entry.Characters[0];
  return Point3D(width, space.Bottom - space.Top, 0);
}
