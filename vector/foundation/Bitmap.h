#pragma once
// The engine's raster image and the codec interface it loads and saves through.
//
// Pixels are one uint32_t each, 0xAARRGGBB with the colour premultiplied by alpha (cairo's ARGB32), rows top to
// bottom, 4 x Width bytes per row, one contiguous block.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "classlib/PixelBuffer.h"
#include "classlib/classlib.h"
#include "foundation/Geometry.h"
#include "model/Object.h"

class TvxBitmap;
class TvxCanvas;

// Bitmaps larger than this are refused with std::bad_alloc, before anything changes: sizes come from decoded
// files, streams and export requests, and the image codecs refuse the same.
inline constexpr int32_t MaxBitmapSide = 65535;
inline constexpr int64_t MaxBitmapPixels = int64_t(1) << 28;
// The pixels all pictures of one component-stream read may declare together: a gigabyte of pixels, more than
// real documents hold, while a few kilobytes of compressed pictures could otherwise claim many gigabytes.
inline constexpr int64_t MaxReadPicturePixels = int64_t(1) << 28;

// What a named bitmap resource offers (the bitmap resource object implements it).
class IvxBitmapObject {
 public:
  virtual TvxBitmap* GetBitmap() = 0;

 protected:
  ~IvxBitmapObject() = default;
};

// The canvas class every canvas is made through, installed by the canvas module at start-up. Until one is
// installed, Canvas() answers nil.
struct TvxCanvasClass {
  // A canvas drawing into ABitmap's pixels, its matrix the identity.
  TvxCanvas* (*CreateFromBitmap)(TvxBitmap& ABitmap) = nullptr;
  void (*FreeCanvas)(TvxCanvas* ACanvas) = nullptr;
  // A canvas for a host of that size; Buffered and a resize give it a buffer of its own.
  TvxCanvas* (*CreateFromWindow)(int32_t AWidth, int32_t AHeight) = nullptr;
  TvxCanvas* (*CreateFromHandle)(void* AHandle, int32_t AWidth, int32_t AHeight) = nullptr;
  uint32_t* (*GetBitmapScanline)(const TvxBitmap& ABitmap, int32_t Y) = nullptr;
  // Points a canvas made by CreateFromBitmap at its bitmap's new pixels and size; a class whose canvases never
  // keep a pointer into the pixels leaves it nil.
  void (*FollowBitmap)(TvxCanvas* ACanvas) = nullptr;
};
void SetDefaultCanvasClass(const TvxCanvasClass* AClass);
const TvxCanvasClass* DefaultCanvasClass();

// The abstract image codec. Instances are made for one call and freed; nothing is shared between calls, so
// loader threads may use it while the main thread does.
class TvxFilter : public TPersistent {
  DECLARE_CLASS(TvxFilter, TPersistent)

 public:
  // A file-dialog mask of the readable types ("*.png;*.jpg;..."); empty here.
  virtual std::string GetFileTypes() const { return {}; }
  // The picture's pixel size; (0, 0) here.
  virtual TvxPoint GetImageSize(const std::string& /*AFileName*/) const { return {}; }
  // The size the header of a picture file in memory declares, without decoding it; (0, 0) here and for bytes
  // that are no picture the codec reads.
  virtual TvxPoint GetDeclaredImageSize(std::span<const uint8_t> /*ABytes*/) const { return {}; }
  // Decodes into ABitmap (resizing it), turned by ARotate degrees.
  virtual bool LoadFromFile(const std::string& AFileName, float ARotate, TvxBitmap& ABitmap) = 0;
  // Decodes a reduced picture that fits AFitWidth x AFitHeight.
  virtual bool LoadThumbnailFromFile(const std::string& AFileName, float AFitWidth, float AFitHeight, bool AFlag,
                                     TvxBitmap& ABitmap) = 0;
  // The type follows the file's extension; AParams carries options such as "quality=100".
  virtual bool SaveToFile(const std::string& AFileName, TvxBitmap& ABitmap, const std::string& AParams) = 0;
  // The same from a worker that may be told to stop: once AStop is set, nothing is written (it is looked at as
  // late as the file is still untouched), and the answer is false.
  virtual bool SaveToFileUnlessStopped(const std::string& AFileName, TvxBitmap& ABitmap, const std::string& AParams,
                                       const std::atomic<bool>& AStop) {
    return !AStop && SaveToFile(AFileName, ABitmap, AParams);
  }
  // Decodes from the stream's current position.
  virtual bool LoadFromStream(TStream& AStream, TvxBitmap& ABitmap) = 0;
  // Writes a complete picture file of type AType ("png", "jpeg", ...).
  virtual bool SaveToStream(TStream& AStream, TvxBitmap& ABitmap, const std::string& AType,
                            const std::string& AParams) = 0;
};

// The codec class bitmaps use, a class derived from TvxFilter, set at start-up.
void SetDefaultFilterClass(const TClassInfo* AClass);
const TClassInfo* DefaultFilterClass();
// A new instance of the default codec; nil when none is installed.
std::unique_ptr<TvxFilter> CreateDefaultFilter();
// The pixel count a picture file's header declares, as the default codec reads it; 0 for anything else.
int64_t DeclaredPicturePixels(std::span<const uint8_t> ABytes);

// While one lives on a thread, the bitmaps a component stream writes there leave their pixels with it and write a
// reference, and the bitmaps read back take the pixels referred to, shared until either side changes them: a copy
// of a tree (a style installed in a control) holds no copy of its pictures, and takes nothing of the read budget
// for them. Only a stream written and read inside one share's life carries such references.
class TvxPictureShare {
 public:
  TvxPictureShare();
  ~TvxPictureShare();
  TvxPictureShare(const TvxPictureShare&) = delete;
  TvxPictureShare& operator=(const TvxPictureShare&) = delete;

 private:
  friend class TvxBitmap;
  struct TEntry {
    std::shared_ptr<plat::classlib::PixelBuffer> Pixels;
    int32_t Width, Height;
  };
  std::vector<TEntry> FEntries;
  TvxPictureShare* FOuter;
};

class TvxBitmap : public TPersistent, public IvxFreeNotify {
  DECLARE_CLASS(TvxBitmap, TPersistent)
  static void DescribeClass(TClassBuilder<TvxBitmap>& c);

 public:
  // At least 1 x 1, every pixel 0. Raises std::bad_alloc beyond the size limit.
  explicit TvxBitmap(int32_t AWidth = 0, int32_t AHeight = 0);
  // 0 x 0 without pixels, then LoadFromStream; stays without pixels when decoding fails.
  explicit TvxBitmap(TStream& AStream);
  ~TvxBitmap() override;

  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  // Nil while the bitmap has no pixels. Fetch again after SetSize, Recreate, a load or an Assign, and after the
  // bitmap was copied through a stream (its pixels may then be shared). Pixels shared with another bitmap are
  // made this bitmap's own first.
  uint32_t* Bits() const;
  // Nil outside 0 .. Height - 1 and without pixels; makes shared pixels its own as Bits does.
  uint32_t* GetScanline(int32_t Y) const;
  // The pixels for reading only: shared ones stay shared.
  const uint32_t* ConstBits() const;
  bool HasPixels() const { return !FBits.empty() || FShared; }
  // The pixels are another bitmap's too.
  bool SharesPixels() const { return FShared != nullptr; }

  // Keeps the pixels when the size is the same, else reallocates them all 0. Fires nothing. Raises
  // std::bad_alloc beyond the size limit and leaves the bitmap unchanged.
  void SetSize(int32_t AWidth, int32_t AHeight);
  // For a picture that is drawn whole before anything reads it: as SetSize, but the pixels of a new size hold
  // whatever their storage held rather than 0.
  void SetRenderSize(int32_t AWidth, int32_t AHeight);
  // Drops Handle and makes new pixels, all 0, of at least 1 x 1; the canvas follows them.
  void Recreate();
  // Takes APixels (AWidth x AHeight, our layout) as its own without copying them; the canvas follows. Fires
  // nothing. Raises std::bad_alloc beyond the size limit and std::invalid_argument when the count is wrong; the
  // bitmap is then unchanged.
  void AdoptPixels(plat::classlib::PixelBuffer&& APixels, int32_t AWidth, int32_t AHeight);
  // Takes Other's pixels and size without copying them, leaving Other 0 x 0 without pixels. Fires nothing.
  void TakePixels(TvxBitmap& Other);
  // Keeps the top left AWidth x AHeight pixels (within the size) in the storage they have: no second picture is
  // made to cut a large one. Fires nothing; the canvas follows.
  void CutTo(int32_t AWidth, int32_t AHeight);

  // Value is a colour in pixel order (ColorToPixelOrder), not premultiplied. Fires nothing.
  void Clear(uint32_t Value);
  void FlipVertical();
  // A transparent pixel becomes opaque black, an opaque one transparent.
  void InvertAlpha();
  // Each visible pixel takes Value's colour (pixel order) with Value's alpha scaled by the pixel's coverage.
  void Colorize(uint32_t Value);
  // Width x Height bytes, each pixel's alpha, row by row.
  std::vector<uint8_t> GetAlphaMask() const;
  // Fades each pixel by the mask byte at (x - DX, y - DY): 255 makes it transparent. Mask holds Width x Height
  // bytes; a shorter mask changes nothing.
  void ApplyAlphaMask(std::span<const uint8_t> Mask, int32_t DX, int32_t DY);

  // Loads through the default codec; a missing file or a failed decode changes nothing.
  void LoadFromFile(const std::string& AFileName, float ARotate = 0);
  void LoadThumbnailFromFile(const std::string& AFileName, float AFitWidth, float AFitHeight, bool AFlag);
  void SaveToFile(const std::string& AFileName, const std::string& AParams = {});
  // A complete PNG or JPEG file from the stream's position on; a failure leaves the bitmap as it was.
  void LoadFromStream(TStream& AStream);
  // A complete PNG when any pixel is not opaque, else a complete JPEG at quality 100; the second through ACodec, made
  // beforehand (a thread other than the one that installs codecs may write).
  void SaveToStream(TStream& AStream);
  void SaveToStream(TStream& AStream, TvxFilter& ACodec);

  // The canvas drawing into the pixels, made on first use; nil while no canvas class is installed. It stays the
  // same object for the bitmap's life, following the pixels whenever they are made anew. A bitmap wider or taller
  // than the drawing layer takes (plat::draw::MaxTargetSide) gets none: the canvas class raises.
  TvxCanvas* Canvas();
  // The platform drawing handle over the pixels, kept by the canvas that made it; OnFreeHandle releases it.
  void* Handle() const { return FHandle; }
  void SetHandle(void* Value) { FHandle = Value; }

  // A named bitmap resource object (implementing IvxBitmapObject), not owned.
  TvxObject* Resource() const { return FResource; }
  void SetResource(TvxObject* Obj);
  const std::string& ResourceName() const { return FResourceName; }
  void SetResourceName(const std::string& Value);
  // The resource's bitmap, resolving ResourceName on first use; nil when none.
  TvxBitmap* GetResourceBitmap();

  // Copies the resource reference when Source shows one, else the pixels.
  void Assign(const TPersistent* Source) override;
  // "PNG": the pixels as a complete picture file.
  void DefineProperties(TFiler& Filer) override;
  void FreeNotify(TvxObject* AObject) override;

  TNotifyEvent OnChange;
  TNotifyEvent OnFreeHandle;

 private:
  struct TNoPixels {};
  explicit TvxBitmap(TNoPixels) {}
  static void CheckSize(int64_t AWidth, int64_t AHeight);
  void DropHandle();
  // New pixels for the size, 0 or as their storage held them; the canvas follows.
  void MakePixels(bool AZeroed);
  // After new pixels: the canvas is pointed at them.
  void CanvasFollows();
  bool Decode(TStream& AStream);
  // Copies shared pixels into pixels of its own, before anything writes them.
  void Unshare() const;
  // The share's reference in place of a picture file; false when the pixels cannot be shared.
  bool WriteShared(TStream& AStream);
  bool ReadShared(TStream& AStream);

  // Own pixels, or none while FShared holds them.
  mutable plat::classlib::PixelBuffer FBits;
  mutable std::shared_ptr<plat::classlib::PixelBuffer> FShared;
  void* FHandle = nullptr;
  int32_t FHeight = 0;
  int32_t FWidth = 0;
  TvxObject* FResource = nullptr;
  std::string FResourceName;
  TvxCanvas* FCanvas = nullptr;
  const TvxCanvasClass* FCanvasClass = nullptr;  // the class that made FCanvas frees it
};
