#pragma once
// vips as a peer inside the bench's own process, where the build found libvips (LUMI_HAVE_VIPS): no command start-up
// to take away. Each call does its work once and returns the seconds it took, or -1 when vips is not linked or the
// work failed. vips' operation cache is off, so a repeated call decodes again. vips runs its own threads as it
// chooses (as many as the CPUs the process may use) unless a call says otherwise.
#include <chrono>
#include <cstdint>
#include <string>

#if defined(LUMI_HAVE_VIPS)
#include <vips/vips.h>
#endif

namespace vipspeer {

// Why there is no vips ratio in this build.
inline const char* Missing() { return "libvips is not linked into this bench (Debian package libvips-dev): no ratio"; }

#if defined(LUMI_HAVE_VIPS)

inline bool Available() {
  static const bool Ready = [] {
    if (VIPS_INIT("lumi_bench") != 0) return false;
    vips_cache_set_max(0);
    return true;
  }();
  return Ready;
}

namespace detail {

inline double Since(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// Runs the image Make gives into memory, as a decode to pixels does; the seconds from before Make.
template <class TMake>
double ToMemory(const TMake& Make) {
  const auto Start = std::chrono::steady_clock::now();
  VipsImage* Image = Make();
  if (!Image) return -1;
  std::size_t Size = 0;
  void* Pixels = vips_image_write_to_memory(Image, &Size);
  const double T = Since(Start);
  g_object_unref(Image);
  if (!Pixels) return -1;
  g_free(Pixels);
  return T;
}

}  // namespace detail

// A picture file decoded whole into memory, read in order as our decoders read it.
inline double DecodeFile(const std::string& Path) {
  if (!Available()) return -1;
  return detail::ToMemory([&] {
    return vips_image_new_from_file(Path.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
  });
}

// The same turned upright by its EXIF orientation.
inline double DecodeFileUpright(const std::string& Path) {
  if (!Available()) return -1;
  return detail::ToMemory([&]() -> VipsImage* {
    // A quarter turn reads the picture out of order: no sequential access here.
    VipsImage* In = vips_image_new_from_file(Path.c_str(), nullptr);
    VipsImage* Out = nullptr;
    const int Failed = In ? vips_autorot(In, &Out, nullptr) : -1;
    if (In) g_object_unref(In);
    return Failed ? nullptr : Out;
  });
}

// The file shrunk to fit Fit x Fit (decoding reduced where the format allows), into memory.
inline double Thumbnail(const std::string& Path, int Fit) {
  if (!Available()) return -1;
  return detail::ToMemory([&] {
    VipsImage* Out = nullptr;
    return vips_thumbnail(Path.c_str(), &Out, Fit, "height", Fit, nullptr) == 0 ? Out : nullptr;
  });
}

// Sets how many threads vips itself runs for one operation.
inline void SetThreads(int Count) {
  if (Available()) vips_concurrency_set(Count);
}

// Bands bytes per pixel, Width x Height, wrapped without a copy.
inline VipsImage* Wrap(const std::uint8_t* Pixels, int Width, int Height, int Bands) {
  return vips_image_new_from_memory(Pixels, std::size_t(Width) * Height * Bands, Width, Height, Bands,
                                    VIPS_FORMAT_UCHAR);
}

// The Gaussian of Sigma over the pixels, into memory.
inline double GaussBlur(const std::uint8_t* Pixels, int Width, int Height, int Bands, double Sigma) {
  if (!Available()) return -1;
  return detail::ToMemory([&]() -> VipsImage* {
    VipsImage* In = Wrap(Pixels, Width, Height, Bands);
    VipsImage* Out = nullptr;
    const int Failed = In ? vips_gaussblur(In, &Out, Sigma, nullptr) : -1;
    if (In) g_object_unref(In);
    return Failed ? nullptr : Out;
  });
}

// The same pixels copied into memory: what GaussBlur costs besides the blur.
inline double CopyToMemory(const std::uint8_t* Pixels, int Width, int Height, int Bands) {
  if (!Available()) return -1;
  return detail::ToMemory([&]() -> VipsImage* {
    VipsImage* In = Wrap(Pixels, Width, Height, Bands);
    VipsImage* Out = nullptr;
    const int Failed = In ? vips_copy(In, &Out, nullptr) : -1;
    if (In) g_object_unref(In);
    return Failed ? nullptr : Out;
  });
}

// The pixels written as a file of Path's type (".png": deflate level 6, adaptive filters; ".gif": its defaults;
// ".jpg": Quality).
inline double SaveFile(const std::uint8_t* Pixels, int Width, int Height, int Bands, const std::string& Path,
                       int Quality) {
  if (!Available()) return -1;
  const auto Start = std::chrono::steady_clock::now();
  VipsImage* In = Wrap(Pixels, Width, Height, Bands);
  if (!In) return -1;
  const auto Is = [&](const char* Suffix) { return Path.size() > 4 && Path.compare(Path.size() - 4, 4, Suffix) == 0; };
  const int Failed =
      Is(".png")   ? vips_pngsave(In, Path.c_str(), "compression", 6, "filter", VIPS_FOREIGN_PNG_FILTER_ALL, nullptr)
      : Is(".gif") ? vips_gifsave(In, Path.c_str(), nullptr)
                   : vips_jpegsave(In, Path.c_str(), "Q", Quality, nullptr);
  const double T = detail::Since(Start);
  g_object_unref(In);
  return Failed ? -1 : T;
}

#else

inline bool Available() { return false; }
inline double DecodeFile(const std::string&) { return -1; }
inline double DecodeFileUpright(const std::string&) { return -1; }
inline double Thumbnail(const std::string&, int) { return -1; }
inline void SetThreads(int) {}
inline double GaussBlur(const std::uint8_t*, int, int, int, double) { return -1; }
inline double CopyToMemory(const std::uint8_t*, int, int, int) { return -1; }
inline double SaveFile(const std::uint8_t*, int, int, int, const std::string&, int) { return -1; }

#endif

}  // namespace vipspeer
