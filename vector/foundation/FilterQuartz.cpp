#include "foundation/FilterQuartz.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/NumberText.h"
#include "image/Image.h"
#include "model/Routines.h"

namespace {

using plat::image::Format;

struct TWrittenType {
  std::string_view Word;
  Format Type;
};

// File extensions without their dot and format words share one table.
constexpr TWrittenType WrittenTypes[] = {
    {"jpg", Format::Jpeg}, {"jpeg", Format::Jpeg}, {"jp2", Format::Jpeg2000}, {"bmp", Format::Bmp},
    {"png", Format::Png},  {"tif", Format::Tiff},  {"tiff", Format::Tiff},    {"gif", Format::Gif},
};

Format WrittenTypeOf(std::string_view AWord) {
  const std::string word = LowerCase(AWord);
  for (const TWrittenType& t : WrittenTypes)
    if (t.Word == word) return t.Type;
  return Format::Unknown;
}

// "name=value" items separated by spaces; only "quality" counts, as N / 100, and the last one wins. An item
// without a value (as "quality = 80" falls apart into) sets nothing; a value that is not a number raises
// EConvertError.
std::optional<double> QualityOf(const std::string& AParams) {
  std::optional<double> quality;
  std::string rest = AParams;
  while (!rest.empty()) {
    std::string value = GetToken(rest, " ");
    const std::string name = GetToken(value, "=");
    if (!SameText(name, "quality") || value.empty()) continue;
    quality = static_cast<double>(TextToFloat(value) / 100.0f);
  }
  return quality;
}

// Replaces every pixel of ABitmap, so nothing of a previous picture shows through transparent parts.
// The decoded pixels become the bitmap's own: a full-size photo is never copied on its way in.
bool PutPicture(plat::image::Picture& APicture, TvxBitmap& ABitmap) {
  if (APicture.Empty() || APicture.Pixels.size() != size_t(APicture.Width) * size_t(APicture.Height)) return false;
  try {
    ABitmap.AdoptPixels(std::move(APicture.Pixels), APicture.Width, APicture.Height);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Encoders read the bitmap's own pixels.
plat::image::PictureView ViewOf(const TvxBitmap& ABitmap) {
  return {ABitmap.Width(), ABitmap.Height(), ABitmap.ConstBits()};
}

}  // namespace

const TClassInfo& TvxFilterQuartz::StaticClassInfo() { return ClassInfoOf<TvxFilterQuartz>("TvxFilterQuartz"); }

std::string TvxFilterQuartz::GetFileTypes() const {
  return "*.jpg;*.jpeg;*.gif;*.tif;*.tiff;*.psd;*.jp2;*.png;*.bmp;*.tga;*.icns";
}

TvxPoint TvxFilterQuartz::GetImageSize(const std::string& AFileName) const {
  const plat::image::Size size = plat::image::DecodeFileSize(AFileName);
  if (size.Width <= 0 || size.Height <= 0) return {};
  return {static_cast<float>(size.Width), static_cast<float>(size.Height)};
}

TvxPoint TvxFilterQuartz::GetDeclaredImageSize(std::span<const uint8_t> ABytes) const {
  const plat::image::Size size = plat::image::DecodeSize(ABytes);
  if (size.Width <= 0 || size.Height <= 0) return {};
  return {static_cast<float>(size.Width), static_cast<float>(size.Height)};
}

bool TvxFilterQuartz::LoadFromFile(const std::string& AFileName, float ARotate, TvxBitmap& ABitmap) {
  plat::image::Picture picture;
  if (!plat::image::DecodeFile(AFileName, picture)) return false;
  // A NaN or infinite angle turns by nothing.
  if (ARotate != 0 && std::isfinite(ARotate)) {
    plat::image::Picture turned;
    if (!plat::image::Rotate(picture, ARotate, turned)) return false;
    picture = std::move(turned);
  }
  return PutPicture(picture, ABitmap);
}

bool TvxFilterQuartz::LoadThumbnailFromFile(const std::string& AFileName, float AFitWidth, float AFitHeight,
                                            bool /*AFlag*/, TvxBitmap& ABitmap) {
  // A fit that is no size makes no thumbnail.
  if (std::isnan(AFitWidth) || std::isnan(AFitHeight)) return false;
  const int32_t fit = SaturatingTrunc<int32_t>(std::max(AFitWidth, AFitHeight));
  if (fit < 1) return false;
  plat::image::Picture picture;
  if (!plat::image::DecodeFileThumbnail(AFileName, fit, picture)) return false;
  return PutPicture(picture, ABitmap);
}

bool TvxFilterQuartz::SaveToFile(const std::string& AFileName, TvxBitmap& ABitmap, const std::string& AParams) {
  const std::atomic<bool> never = false;
  return SaveToFileUnlessStopped(AFileName, ABitmap, AParams, never);
}

bool TvxFilterQuartz::SaveToFileUnlessStopped(const std::string& AFileName, TvxBitmap& ABitmap,
                                              const std::string& AParams, const std::atomic<bool>& AStop) {
  const size_t dot = AFileName.rfind('.');
  if (dot == std::string::npos) return false;
  const Format type = WrittenTypeOf(std::string_view(AFileName).substr(dot + 1));
  if (type == Format::Unknown) return false;
  // Parameters are read before anything is written, so a bad one leaves no file behind.
  const std::optional<double> quality = QualityOf(AParams);
  const plat::image::PictureView view = ViewOf(ABitmap);
  return view.Whole() && plat::image::EncodeFile(view, type, quality, AFileName, nullptr, &AStop);
}

bool TvxFilterQuartz::LoadFromStream(TStream& AStream, TvxBitmap& ABitmap) {
  const std::vector<uint8_t> bytes = AStream.ReadRest();
  if (bytes.empty()) return false;
  plat::image::Picture picture;
  if (!plat::image::Decode(bytes, picture)) return false;
  return PutPicture(picture, ABitmap);
}

bool TvxFilterQuartz::SaveToStream(TStream& AStream, TvxBitmap& ABitmap, const std::string& AType,
                                   const std::string& AParams) {
  Format type = WrittenTypeOf(AType);
  if (type == Format::Unknown) type = Format::Png;
  const std::optional<double> quality = QualityOf(AParams);
  const plat::image::PictureView view = ViewOf(ABitmap);
  std::vector<uint8_t> bytes;
  if (!view.Whole() || !plat::image::Encode(view, type, quality, bytes)) return false;
  AStream.WriteBytes(bytes);
  return true;
}

void InstallQuartzFilter() {
  RegisterClass(TvxFilterQuartz::StaticClassInfo());
  SetDefaultFilterClass(&TvxFilterQuartz::StaticClassInfo());
}
