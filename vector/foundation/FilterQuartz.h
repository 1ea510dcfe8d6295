#pragma once
// The engine's picture file codec: reads the listed file types into bitmaps (whole, turned or as thumbnails) and
// writes PNG, JPEG, JPEG 2000, BMP, TIFF and GIF, through the platform's picture layer. It keeps no state, so
// loader threads use instances of their own while the main thread does.
#include <string>

#include "foundation/Bitmap.h"

class TvxFilterQuartz : public TvxFilter {
  DECLARE_CLASS(TvxFilterQuartz, TvxFilter)

 public:
  std::string GetFileTypes() const override;
  // (0, 0) when the file cannot be read.
  TvxPoint GetImageSize(const std::string& AFileName) const override;
  // Read from the header alone; (0, 0) for bytes that are no readable picture, or one beyond the size limit.
  TvxPoint GetDeclaredImageSize(std::span<const uint8_t> ABytes) const override;
  // A positive ARotate turns clockwise as seen, into a bitmap just large enough, with transparent corners.
  // Every successful load replaces all of the bitmap's pixels; a failed one leaves it as it was.
  bool LoadFromFile(const std::string& AFileName, float ARotate, TvxBitmap& ABitmap) override;
  // The longest side is at most trunc(max(AFitWidth, AFitHeight)), never enlarged; AFlag has no effect.
  bool LoadThumbnailFromFile(const std::string& AFileName, float AFitWidth, float AFitHeight, bool AFlag,
                             TvxBitmap& ABitmap) override;
  // By the lower-cased extension from the last "."; an extension outside the written types creates no file.
  bool SaveToFile(const std::string& AFileName, TvxBitmap& ABitmap, const std::string& AParams) override;
  bool SaveToFileUnlessStopped(const std::string& AFileName, TvxBitmap& ABitmap, const std::string& AParams,
                               const std::atomic<bool>& AStop) override;
  // The bytes from the stream's current position to its end.
  bool LoadFromStream(TStream& AStream, TvxBitmap& ABitmap) override;
  // PNG and JPEG are reduced as their rows come, without the whole picture in memory.
  // By the lower-cased format word; any other word, the empty one included, writes PNG.
  bool SaveToStream(TStream& AStream, TvxBitmap& ABitmap, const std::string& AType,
                    const std::string& AParams) override;
};

// Registers TvxFilterQuartz and makes it the class every bitmap and loader makes its codec from.
void InstallQuartzFilter();
