#pragma once
// A codec for tests until the image codec is installed: it writes the PNG or JPEG signature the type word asks
// for, followed by the pixels unchanged (width and height as LE32, then 4 bytes per pixel), and reads both back.
// It records what bitmaps ask of it, so tests can tell which format a bitmap chose.
#include <cstring>
#include <string>
#include <vector>

#include "foundation/Bitmap.h"

namespace testsupport {

class TTestFilter : public TvxFilter {
  DECLARE_CLASS(TTestFilter, TvxFilter)

 public:
  static inline const std::vector<uint8_t> PngSignature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  static inline const std::vector<uint8_t> JpegSignature{0xFF, 0xD8, 0xFF, 0xE0};

  // What the last save asked for, and how many instances were made.
  static inline std::string LastType, LastParams;
  static inline int Instances = 0;
  static void Reset() {
    LastType.clear();
    LastParams.clear();
    Instances = 0;
  }

  TTestFilter() { ++Instances; }

  std::string GetFileTypes() const override { return "*.png;*.jpg;*.jpeg"; }

  TvxPoint GetImageSize(const std::string& AFileName) const override {
    try {
      TFileStream f(AFileName, TFileMode::OpenRead);
      int32_t w = 0, h = 0;
      if (!ReadHeader(f, w, h)) return {};
      return {static_cast<float>(w), static_cast<float>(h)};
    } catch (const EStreamError&) {
      return {};
    }
  }

  bool LoadFromFile(const std::string& AFileName, float, TvxBitmap& ABitmap) override {
    try {
      TFileStream f(AFileName, TFileMode::OpenRead);
      return LoadFromStream(f, ABitmap);
    } catch (const EStreamError&) {
      return false;
    }
  }

  bool LoadThumbnailFromFile(const std::string& AFileName, float, float, bool, TvxBitmap& ABitmap) override {
    return LoadFromFile(AFileName, 0, ABitmap);
  }

  bool SaveToFile(const std::string& AFileName, TvxBitmap& ABitmap, const std::string& AParams) override {
    std::string ext = LowerCase(AFileName.substr(AFileName.find_last_of('.') + 1));
    std::string type = ext == "png" ? "png" : (ext == "jpg" || ext == "jpeg") ? "jpeg" : "";
    if (type.empty()) return false;
    TMemoryStream m;
    if (!SaveToStream(m, ABitmap, type, AParams)) return false;
    TFileStream f(AFileName, TFileMode::Create);
    f.WriteBytes(m.Bytes());
    return true;
  }

  bool LoadFromStream(TStream& AStream, TvxBitmap& ABitmap) override {
    int32_t w = 0, h = 0;
    if (!ReadHeader(AStream, w, h)) return false;
    const int64_t bytes = int64_t(w) * h * 4;
    if (AStream.Size() - AStream.Position() < bytes) return false;
    ABitmap.SetSize(w, h);
    AStream.ReadBuffer(ABitmap.Bits(), static_cast<size_t>(bytes));
    return true;
  }

  bool SaveToStream(TStream& AStream, TvxBitmap& ABitmap, const std::string& AType,
                    const std::string& AParams) override {
    LastType = AType;
    LastParams = AParams;
    if (AType != "png" && AType != "jpeg") return false;
    AStream.WriteBytes(AType == "png" ? PngSignature : JpegSignature);
    const int32_t size[2] = {ABitmap.Width(), ABitmap.Height()};
    AStream.WriteBuffer(size, sizeof size);
    AStream.WriteBuffer(ABitmap.Bits(), size_t(ABitmap.Width()) * size_t(ABitmap.Height()) * 4);
    return true;
  }

 private:
  static bool ReadHeader(TStream& AStream, int32_t& W, int32_t& H) {
    uint8_t sig[8] = {};
    if (AStream.Read(sig, 4) != 4) return false;
    if (std::memcmp(sig, PngSignature.data(), 4) == 0) {
      if (AStream.Read(sig + 4, 4) != 4 || std::memcmp(sig, PngSignature.data(), 8) != 0) return false;
    } else if (std::memcmp(sig, JpegSignature.data(), 4) != 0) {
      return false;
    }
    int32_t size[2] = {};
    if (AStream.Read(size, sizeof size) != sizeof size) return false;
    W = size[0];
    H = size[1];
    return W > 0 && H > 0 && W <= MaxBitmapSide && H <= MaxBitmapSide && int64_t(W) * H <= MaxBitmapPixels;
  }
};

inline const TClassInfo& TTestFilter::StaticClassInfo() { return ClassInfoOf<TTestFilter>("TTestFilter"); }

// Installs the test codec for one test and restores whatever was installed before.
class TTestFilterScope {
 public:
  TTestFilterScope() : FOld(DefaultFilterClass()) {
    TTestFilter::Reset();
    SetDefaultFilterClass(&TTestFilter::StaticClassInfo());
  }
  ~TTestFilterScope() { SetDefaultFilterClass(FOld); }
  TTestFilterScope(const TTestFilterScope&) = delete;
  TTestFilterScope& operator=(const TTestFilterScope&) = delete;

 private:
  const TClassInfo* FOld;
};

}  // namespace testsupport
