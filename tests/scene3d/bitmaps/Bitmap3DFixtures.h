#pragma once
// Stand-ins for what the renderer module installs: a 3D codec over the vector engine's picture codec, and a
// canvas that records what bitmaps ask of it.
#include <cstring>
#include <string>
#include <vector>

#include "bitmaps/Bitmap.h"
#include "canvas/Canvas.h"
#include "foundation/Bitmap.h"
#include "foundation/FilterQuartz.h"
#include "support/RecordingCanvas3D.h"

class TTestFilter3D : public TdxFilter {
  DECLARE_CLASS(TTestFilter3D, TdxFilter)

 public:
  // Whether LoadFromStream reports success, as some codecs do and others do not.
  static inline bool ReportSuccess = false;

  bool LoadFromFile(const std::string&, float, TdxBitmap&) override { return false; }
  bool LoadThumbnailFromFile(const std::string&, float, float, bool, TdxBitmap&) override { return false; }
  bool SaveToFile(const std::string&, TdxBitmap&, const std::string&) override { return false; }

  bool LoadFromStream(TStream& AStream, TdxBitmap& ABitmap) override {
    TvxBitmap picture(1, 1);
    if (!TvxFilterQuartz().LoadFromStream(AStream, picture)) return false;
    ABitmap.SetSize(picture.Width(), picture.Height());
    uint32_t* bits = nullptr;
    if (ABitmap.MapBits(bits, true)) {
      std::memcpy(bits, picture.Bits(), size_t(picture.Width()) * picture.Height() * 4);
      ABitmap.UnmapBits();
    }
    return ReportSuccess;
  }

  bool SaveToStream(TStream& AStream, TdxBitmap& ABitmap, const std::string& AFormat,
                    const std::string& AParams) override {
    TvxBitmap picture(ABitmap.Width(), ABitmap.Height());
    for (int32_t y = 0; y < ABitmap.Height(); ++y)
      std::memcpy(picture.GetScanline(y), ABitmap.Scanline(y), size_t(ABitmap.Width()) * 4);
    return TvxFilterQuartz().SaveToStream(AStream, picture, AFormat, AParams);
  }
};

// Installs the test codec for a scope.
class TTestFilter3DScope {
 public:
  TTestFilter3DScope() {
    TTestFilter3D::ReportSuccess = false;
    SetDefault3DFilterClass(&TTestFilter3D::StaticClassInfo());
  }
  ~TTestFilter3DScope() { SetDefault3DFilterClass(nullptr); }
};

// A recording canvas that logs, under its name, what bitmaps ask of it.
class TTestCanvas3D : public testsupport::TRecordingCanvas3D {
  DECLARE_CLASS(TTestCanvas3D, testsupport::TRecordingCanvas3D)

 public:
  TTestCanvas3D(std::string AName, std::vector<std::string>& ALog, int32_t AWidth = 1, int32_t AHeight = 1)
      : TRecordingCanvas3D(AWidth, AHeight), FName(std::move(AName)), FLog(ALog) {}
  ~TTestCanvas3D() override { FLog.push_back(FName + " freed"); }

  // Pixel i of the picture is 0xFF000000 + i.
  void CopyBits(uint32_t* ABits) override {
    for (int32_t i = 0; i < Width() * Height(); ++i) ABits[i] = 0xFF000000u + static_cast<uint32_t>(i);
  }
  void DestroyBitmapHandle(TdxBitmap&) override { FLog.push_back(FName + " drops"); }
  // What a renderer does when it uploads a bitmap.
  void MakeTexture(TdxBitmap& ABitmap) { UpdateBitmapHandle(&ABitmap); }

 private:
  std::string FName;
  std::vector<std::string>& FLog;
};
