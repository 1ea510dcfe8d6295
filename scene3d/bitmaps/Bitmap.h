#pragma once
// The 3D engine's pixel buffer and the codec interface it loads and saves through.
//
// Pixels are one uint32_t each, 0xAARRGGBB premultiplied, 4 x Width bytes per row, one block. Rows stay in the
// order their producer wrote them: a read-back from the renderer is bottom-up, a decoded picture top-down; only
// AssignTo a vector bitmap reverses them.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "classlib/PixelBuffer.h"
#include "classlib/classlib.h"
#include "values/Math3D.h"

class TdxBitmap;
class TdxCanvas;

// The abstract image codec; an instance is made for one load or save and freed after it.
class TdxFilter : public TPersistent {
  DECLARE_CLASS(TdxFilter, TPersistent)

 public:
  // A file-dialog mask of the readable types; empty here.
  virtual std::string GetFileTypes() const { return {}; }
  // The picture's width and height; (0, 0, 0) here.
  virtual TdxPoint GetImageSize(const std::string& /*AFileName*/) const { return {}; }
  virtual bool LoadFromFile(const std::string& AFileName, float ARotate, TdxBitmap& ABitmap) = 0;
  virtual bool LoadThumbnailFromFile(const std::string& AFileName, float AFitWidth, float AFitHeight, bool AFlag,
                                     TdxBitmap& ABitmap) = 0;
  virtual bool SaveToFile(const std::string& AFileName, TdxBitmap& ABitmap, const std::string& AParams) = 0;
  // Sizes and fills ABitmap through SetSize, MapBits and UnmapBits.
  virtual bool LoadFromStream(TStream& AStream, TdxBitmap& ABitmap) = 0;
  // Writes a complete picture file of AFormat ("png", "jpg", ...), row 0 as its top row.
  virtual bool SaveToStream(TStream& AStream, TdxBitmap& ABitmap, const std::string& AFormat,
                            const std::string& AParams) = 0;
};

// The codec class bitmaps use, a class derived from TdxFilter, installed at start-up.
void SetDefault3DFilterClass(const TClassInfo* AClass);
const TClassInfo* Default3DFilterClass();
// A new instance of the installed codec; nil when none is installed.
std::unique_ptr<TdxFilter> CreateDefault3DFilter();

class TdxBitmap : public TPersistent {
  DECLARE_CLASS(TdxBitmap, TPersistent)

 public:
  // A size below 1 either way, or beyond the size limit, gives 0 x 0. All pixels 0, texture dirty.
  explicit TdxBitmap(int32_t AWidth = 0, int32_t AHeight = 0);
  // 0 x 0, then LoadFromStream.
  explicit TdxBitmap(TStream& AStream);
  ~TdxBitmap() override;

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }

  // The same size keeps pixels and textures; another one drops every texture and the own canvas and clears the
  // pixels to 0, firing nothing.
  void SetSize(int32_t AWidth, int32_t AHeight);
  // For a render that writes every pixel (a read-back): the own canvas stays, taking the new size with its
  // context and the textures in it, and the pixels of a new size are left undefined rather than cleared. Textures
  // of this bitmap in other canvases go as with SetSize.
  void SetRenderSize(int32_t AWidth, int32_t AHeight);
  // Every pixel AValue, texture dirty.
  void Fill(uint32_t AValue);
  // The pixels' memory goes back to the system, the textures made of them staying: for a picture that its textures
  // serve from now on. The pixels then read as zero, the texture not dirty.
  void LetPixelsGo();
  // Nil and false without pixels. Writers outside this class bracket their writes with MapBits(.., true) and
  // UnmapBits, which marks the texture dirty and fires OnChange.
  bool MapBits(uint32_t*& ABits, bool AWrite);
  void UnmapBits();
  // Whole pixels, right and bottom excluded.
  struct TPart {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  };
  // As UnmapBits, for writes that kept within AChanged: the canvases take only those parts into their textures.
  void UnmapBits(std::span<const TPart> AChanged);
  // Row Y of the pixel block, for reading; nil outside 0 .. Height - 1.
  const uint32_t* Scanline(int32_t Y) const;

  // The own canvas, made on first use from the installed canvas class; nil while none is installed.
  TdxCanvas* GetCanvas();

  // Whether the pixels changed since a canvas last uploaded them; the canvases clear it.
  bool TextureDirty() const { return FTextureDirty; }
  // Setting either way forgets the changed parts: the whole bitmap is dirty, or none of it. Setting it marks a
  // change of the pixels; clearing it makes the parts count from the present generation.
  void SetTextureDirty(bool Value);
  // Differs after every marked change of the pixels or the size from any value this or any other bitmap had.
  uint64_t Generation() const { return FGeneration; }
  // The parts changed since the last upload, within the bitmap; empty when the whole bitmap is dirty (or none).
  const std::vector<TPart>& DirtyParts() const { return FDirtyParts; }
  // The generation the parts count from, the one the last upload took: only a texture holding it may take the
  // parts alone, as another canvas may have uploaded since this one did.
  uint64_t PartsBase() const { return FPartsBase; }
  // The canvases holding a texture of this bitmap, not owned; each adds itself once and leaves when it drops
  // the texture or dies.
  void AddCanvas(TdxCanvas* ACanvas);
  void RemoveCanvas(TdxCanvas* ACanvas);
  const std::vector<TdxCanvas*>& Canvases() const { return FCanvasList; }

  // Through the installed codec; data it cannot decode leaves the bitmap as the codec leaves it.
  void LoadFromStream(TStream& AStream);
  // A complete PNG when any pixel is not opaque, else a complete JPEG at quality 100.
  void SaveToStream(TStream& AStream);

  // From a 3D canvas, a 3D bitmap or a vector bitmap: size and pixels, rows unchanged.
  void Assign(const TPersistent* Source) override;
  // "PNG": the pixels as a complete picture file, present when the bitmap has pixels.
  void DefineProperties(TFiler& Filer) override;

  TNotifyEvent OnChange;

 protected:
  // To a vector bitmap: its size, and the rows in reverse order.
  void AssignTo(TPersistent* Dest) const override;

 private:
  // New pixels for the size, all 0 unless AZeroed is false (then as their storage held them).
  void Recreate(bool AZeroed = true);
  void DropTextures();
  void Changed();

  plat::classlib::PixelBuffer FBits;
  std::unique_ptr<TdxCanvas> FCanvas;
  int32_t FHeight = 0;
  int32_t FWidth = 0;
  bool FTextureDirty = false;
  std::vector<TPart> FDirtyParts;
  uint64_t FGeneration = 0;
  uint64_t FPartsBase = 0;
  bool FMappedForWrite = false;
  std::vector<TdxCanvas*> FCanvasList;
};
