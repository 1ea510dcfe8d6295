#pragma once
// The OpenGL renderer of the 3D canvas: fixed-function GL in a context of its own that draws into a framebuffer
// object, for a window (read back by the scene control) as for a bitmap (read back into it after every frame).
// Render states are compiled into one display list each; textures are rectangle textures of the bitmaps' size, or
// grids of tiles for bitmaps larger than a tile.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "canvas/Canvas.h"
#include "opengl/InternalFont.h"

namespace plat::gl {
class Context;
}
struct TdxTiledTexture;

class TdxCanvasOpenGL : public TdxCanvas {
  DECLARE_CLASS(TdxCanvasOpenGL, TdxCanvas)

 public:
  TdxCanvasOpenGL(void* AHandle, int32_t AWidth, int32_t AHeight, bool ABuffered, TdxQuality AQuality);
  explicit TdxCanvasOpenGL(TdxBitmap& ABitmap);
  ~TdxCanvasOpenGL() override;

  // For the canvas class record.
  static TdxCanvas* CreateFromWindow(void* AHandle, int32_t AWidth, int32_t AHeight, bool ABuffered,
                                     TdxQuality AQuality);
  static TdxCanvas* CreateFromBitmap(TdxBitmap& ABitmap);

  // False when no context could be made: nothing is drawn and BeginScene fails.
  bool HasContext() const { return FContext != nullptr; }
  // Separate blend factors for alpha are offered by the driver.
  bool BlendSeparate() const { return FBlendSeparate; }
  // The glyph cache, one entry per font used.
  const std::vector<TdxInternalFont>& Fonts() const { return FFonts; }

  // A bitmap wider or taller than the tile side becomes a grid of tiles of that side, each a texture of the power
  // of two that holds it and a texel beyond each edge (2048 for the default): no single allocation of the driver
  // then stalls the caller, and no texture limit bounds the bitmap. Draws with it clip their triangles to the
  // tiles and show what one texture would. Textures made before a change are made again at their next use.
  static constexpr int32_t DefaultTileSide = 2046;
  int32_t TileSide() const { return FTileSide; }
  void SetTileSide(int32_t Value) { FTileSide = std::max(Value, 1); }
  // Tiles of dropped grids are kept with their storage for the next grid, up to this many texels: pictures of one
  // size in a row (a batch) do not have the driver take and clear every tile anew.
  static constexpr int64_t MostSpareTexels = int64_t(128) << 20;

  void MaterialChanged(TPersistent* Sender) override;
  void PrepareRenderState(TdxRenderState State) override;
  void ApplyRenderState(TdxRenderState State) override;
  // Uploads the bitmap as this canvas's texture when it has none or the pixels changed, and leaves it bound (for a
  // tiled one, the rectangle texture without storage whose name is its handle and which draws find the tiles by).
  void UpdateBitmapHandle(TdxBitmap* ABitmap) override;
  // Deletes the texture (every tile) in this canvas's own context, whichever context is current.
  void DestroyBitmapHandle(TdxBitmap& ABitmap) override;
  // Whole tiles, or their changed parts, in the grid's order; a bitmap of one texture is one step. Fresh tiles are
  // made on as many threads as there are CPUs, each sending about APixels texels a step, so a step takes as long
  // whatever their number. The texture bound before stays bound.
  bool PrepareTexture(TdxBitmap* ABitmap, int64_t APixels) override;
  // The tiles of a tiled bitmap of that size become spare tiles, made on as many threads as there are CPUs (less
  // those the spares hold already, and within MostSpareTexels); a bitmap of one texture makes nothing ahead.
  bool MakeTexturesAhead(int32_t AWidth, int32_t AHeight, int64_t APixels) override;
  void SetQuality(TdxQuality Value) override;
  bool BeginScene() override;
  // A bitmap canvas reads the frame back into its bitmap, a buffered window canvas into BufferBits, bottom row
  // first; an unbuffered window keeps it in the framebuffer for CopyBits.
  void EndScene() override;
  void Flush() override;
  void FreeBuffer() override;
  // A window canvas takes a size only when its framebuffer does; a refused one leaves it as it was.
  bool ResizeBuffer(int32_t AWidth, int32_t AHeight) override;
  void ClearScene(uint32_t AColor) override;
  // The last frame, bottom row first: the bitmap's or buffer's copy, or straight from the framebuffer of an
  // unbuffered window canvas (which is how a window shows its frame).
  void CopyBits(uint32_t* ABits) override;

  void DrawLine(const TdxVector& P1, const TdxVector& P2, float Opacity) override;
  void DrawCube(const TdxVector& Center, const TdxVector& Size, float Opacity) override;
  void FillCube(const TdxVector& Center, const TdxVector& Size, float Opacity) override;
  void FillMesh(const TdxVector& Center, const TdxVector& Size, const TdxMeshData& Mesh, float Opacity) override;
  void FillPolygon(const TdxVector& Center, const TdxVector& Size, const TvxRect& ARect, const TvxPolygon& Points,
                   float Opacity, bool Front, bool Back, bool Side) override;
  void FillText(std::u16string_view AText, float X, float Y, float Opacity) override;
  TdxPoint MeasureText(std::u16string_view AText) override;

  // The lights of this frame into GL: unused light numbers are switched off.
  void SetupLights();
  // The glyph cache entry holding every character of AText in AFont, or -1.
  int GetInternalFont(std::u16string_view AText, const TdxFont& AFont);

 private:
  void MakeContext();
  // Makes this canvas's context current for a call inside its frame; false without a context.
  bool UseContext();
  // Whether a read-back of the framebuffer fills exactly Width x Height pixels.
  bool FitsFramebuffer() const;
  void CompileStateLists();
  // Textures hold premultiplied pixels: drawn modulated, the material colour is premultiplied too and the blend
  // adds the source as it is; untextured colours stay straight. Loads the colour and the blend for either.
  void UsePremultiplied(bool Value);
  void ApplyBlend();
  // Draws the triangles once per tile when a tiled texture is bound and texturing is on.
  void DrawArrays(const std::vector<TdxColorTexVertexNormal>& Vertices, const std::vector<uint16_t>& Indices);
  // Hands GL the position, normal and texture coordinate arrays of Vertices.
  static void PointArrays(const TdxColorTexVertexNormal* Vertices);

  // The single texture's upload, as for every bitmap no larger than a tile.
  void UpdateSingleTexture(TdxBitmap& ABitmap);
  // The bitmap's grid, laid out anew (its old texture dropped) when the bitmap or the tile side changed; nil for
  // a bitmap that fits one texture.
  TdxTiledTexture* TilesFor(TdxBitmap& ABitmap);
  TdxTiledTexture* FindTiles(const TdxBitmap* ABitmap) const;
  // Deletes the tiles' textures and forgets the grid; the handle stays registered.
  void DropTiles(const TdxBitmap* ABitmap);
  // Makes or uploads the tiles that do not hold the bitmap's present pixels, stopping once about APixels texels
  // went; true while some remain.
  bool UploadTiles(TdxTiledTexture& ATiles, int64_t APixels);
  // The grid whose handle is bound, when texturing is on and faces are filled.
  TdxTiledTexture* BoundTiles() const;
  void DrawTiled(const TdxTiledTexture& ATiles, const std::vector<TdxColorTexVertexNormal>& Vertices,
                 const std::vector<uint16_t>& Indices);

  friend struct TdxCanvasOpenGLCounts;

  std::unique_ptr<plat::gl::Context> FContext;
  std::array<uint32_t, RenderStateCount> FStateLists{};
  std::vector<TdxInternalFont> FFonts;
  bool FBlendSeparate = false;
  bool FPremultiplied = false;
  void* FBlendFuncSeparate = nullptr;
  // FillMesh's arrays, reused from call to call.
  std::vector<TdxColorTexVertexNormal> FMeshVertices;
  std::vector<uint16_t> FMeshIndices;
  int32_t FTileSide = DefaultTileSide;
  std::vector<std::unique_ptr<TdxTiledTexture>> FTiled;
  struct TSpareTile {
    uint32_t Name;
    int32_t Width, Height;
  };
  std::vector<TSpareTile> FSpareTiles;
  uint64_t FUploadedTexels = 0;
  uint64_t FTilesMadeElsewhere = 0;
  uint64_t FTilesFilledElsewhere = 0;
};
