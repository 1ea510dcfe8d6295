#pragma once
// The texture of a bitmap wider or taller than a GL canvas's tile side: a grid of tiles, each a 2D texture whose
// sides are powers of two, repeating. A tile's texel (j, i) holds the bitmap's texel (c, r) with c = j and r = i
// modulo the sides, for the tile's texels and one beyond each edge (beyond the bitmap's edges, copies of them).
// Texture coordinates then only lose a power of two to normalising, which GL takes back exactly: a triangle drawn
// within one tile samples what it samples in one texture of the whole bitmap, and filtering at a tile's edge reads
// the neighbour's texel as that texture would.
#include <cstdint>
#include <vector>

#include "gl/Context.h"
#include "gl/OpenGL.h"
#include "opengl/CanvasOpenGL.h"

class TdxBitmap;

struct TdxTextureTile {
  uint32_t Name = 0;
  // The bitmap's texels the tile draws, right and bottom excluded.
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  // Powers of two, at least the tile's texels and one on either side.
  int32_t TextureWidth = 0, TextureHeight = 0;
  // Whether the texture's storage exists, and the bitmap's generation it holds.
  bool Made = false;
  uint64_t Taken = 0;
  // A spare tile taken for the grid holds another bitmap's texels until it is sent its own.
  bool HoldsOther = false;
};

struct TdxTiledTexture {
  TdxBitmap* Bitmap = nullptr;
  // A rectangle texture without storage that stands for the bitmap: its name is the bitmap's handle, binding it
  // marks the bitmap as the one drawn with, and the filter render states set it for all tiles.
  uint32_t Proxy = 0;
  // The tile side and bitmap size the grid was laid out for.
  int32_t Side = 0, Width = 0, Height = 0;
  int32_t Columns = 0, Rows = 0;
  // Row by row.
  std::vector<TdxTextureTile> Tiles;
};

// What a GL canvas handed the driver, for tests that bound it: the texels uploaded so far, the tiles another thread
// made, the tiles of dropped grids it keeps for the next grid, and the texture names its context holds, as the
// driver counts them (every name made and not deleted: the spare tiles' and the framebuffer's own among them).
struct TdxCanvasOpenGLCounts {
  static uint64_t UploadedTexels(const TdxCanvasOpenGL& C) { return C.FUploadedTexels; }
  static uint64_t TilesMadeElsewhere(const TdxCanvasOpenGL& C) { return C.FTilesMadeElsewhere; }
  static uint64_t TilesFilledElsewhere(const TdxCanvasOpenGL& C) { return C.FTilesFilledElsewhere; }
  static int64_t SpareTextures(const TdxCanvasOpenGL& C) { return int64_t(C.FSpareTiles.size()); }
  static int64_t LiveTextures(const TdxCanvasOpenGL& C) {
    if (!C.FContext) return 0;
    plat::gl::CurrentContext current(*C.FContext);
    if (!current.Ok()) return -1;
    // Names are handed out low first; a fresh one lies beyond those in use, or fills a gap among them.
    GLuint probe = 0;
    glGenTextures(1, &probe);
    glDeleteTextures(1, &probe);
    int64_t live = 0;
    for (GLuint name = 1; name < probe + 4096; ++name) live += glIsTexture(name) == GL_TRUE;
    return live;
  }
};
