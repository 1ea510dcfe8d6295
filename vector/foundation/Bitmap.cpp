/*
 * Keeps a picture's pixels either in the bitmap's own buffer or in a reference-counted one shared
 * with other bitmaps, and moves them between files, streams and canvases. Code that writes pixels
 * in place first turns shared ones into a private copy; code that replaces them drops the drawing
 * handle first, while the old storage lives, and points the canvas at the new storage last.
 * Loading decodes into a scratch bitmap and takes its pixels only on success. Codec and canvas
 * come from process-wide class pointers, and without them loading, saving and drawing quietly do
 * nothing. A bitmap may also stand for a named resource, looked up on demand.
 */
#include "foundation/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <atomic>
#include <filesystem>
#include <new>
#include <system_error>

#include "foundation/Crew.h"
#include "foundation/Values_p.h"
#include "model/Registry.h"
#include "model/Routines.h"

namespace {
// Both class pointers are atomic, since loader threads may ask for the codec while another thread
// runs. They are nil until installed, and callers test for that.
std::atomic<const TvxCanvasClass*> GDefaultCanvasClass{nullptr};
std::atomic<const TClassInfo*> GDefaultFilterClass{nullptr};

// The cast of a nil object gives nil, so an unbound resource needs no test of its own.
TvxBitmap* BitmapOf(TvxObject* AObject) {
  auto* holder = dynamic_cast<IvxBitmapObject*>(AObject);
  return holder ? holder->GetBitmap() : nullptr;
}
}  // namespace

void SetDefaultCanvasClass(const TvxCanvasClass* AClass) { GDefaultCanvasClass.store(AClass); }
const TvxCanvasClass* DefaultCanvasClass() { return GDefaultCanvasClass.load(); }

const TClassInfo& TvxFilter::StaticClassInfo() { return ClassInfoOf<TvxFilter>("TvxFilter"); }

void SetDefaultFilterClass(const TClassInfo* AClass) { GDefaultFilterClass.store(AClass); }
const TClassInfo* DefaultFilterClass() { return GDefaultFilterClass.load(); }

std::unique_ptr<TvxFilter> CreateDefaultFilter() {
  const TClassInfo* cls = DefaultFilterClass();
  // An abstract class, or one not derived from TvxFilter, counts as no codec at all, so callers
  // have one nil case to handle.
  if (!cls || cls->IsAbstract() || !cls->InheritsFrom(TvxFilter::StaticClassInfo())) return nullptr;
  std::unique_ptr<TPersistent> made(cls->Create(nullptr));
  auto* filter = dynamic_cast<TvxFilter*>(made.get());
  if (!filter) return nullptr;
  // Ownership passes over only after the cast has succeeded; on the failing path above, the first
  // pointer still frees the object.
  made.release();
  return std::unique_ptr<TvxFilter>(filter);
}

int64_t DeclaredPicturePixels(std::span<const uint8_t> ABytes) {
  auto filter = CreateDefaultFilter();
  if (!filter || ABytes.empty()) return 0;
  const TvxPoint size = filter->GetDeclaredImageSize(ABytes);
  if (!(size.X > 0 && size.Y > 0)) return 0;
  // Multiplied in 64 bits: a header declaring 65535 x 65535 gives 4,294,836,225, more than an
  // int32_t holds.
  return static_cast<int64_t>(size.X) * static_cast<int64_t>(size.Y);
}

const TClassInfo& TvxBitmap::StaticClassInfo() { return ClassInfoOf<TvxBitmap>("TvxBitmap"); }

void TvxBitmap::DescribeClass(TClassBuilder<TvxBitmap>& c) {
  // The reference itself is not stored. The name is, and GetResourceBitmap finds the object again
  // from it.
  c.Property("Resource", &TvxBitmap::Resource, &TvxBitmap::SetResource).Stored(false);
  c.Property("ResourceName", &TvxBitmap::ResourceName, &TvxBitmap::SetResourceName);
}

TvxBitmap::TvxBitmap(int32_t AWidth, int32_t AHeight) {
  // The default 0 x 0 passes here as 1 x 1, and MakePixels then raises the fields to that size.
  CheckSize(AWidth, AHeight);
  FWidth = AWidth;
  FHeight = AHeight;
  Recreate();
}

TvxBitmap::TvxBitmap(TStream& AStream) { LoadFromStream(AStream); }

TvxBitmap::~TvxBitmap() {
  RelinkResource(this, FResource, nullptr);
  // The canvas goes first: a drawing surface flushes into the pixels when released.
  if (FCanvas) {
    // The field is nil before the canvas is freed, so a CanvasFollows reached during the release
    // finds no canvas to point at.
    TvxCanvas* canvas = FCanvas;
    FCanvas = nullptr;
    if (FCanvasClass && FCanvasClass->FreeCanvas) FCanvasClass->FreeCanvas(canvas);
  }
  DropHandle();
}

// Sides below 1 count as 1, as MakePixels will make them. Side and area are separate limits: 20000
// x 20000 has allowed sides but 400,000,000 pixels, above the 268,435,456 permitted, and is
// refused.
void TvxBitmap::CheckSize(int64_t AWidth, int64_t AHeight) {
  const int64_t w = std::max<int64_t>(AWidth, 1);
  const int64_t h = std::max<int64_t>(AHeight, 1);
  if (w > MaxBitmapSide || h > MaxBitmapSide || w * h > MaxBitmapPixels) throw std::bad_alloc();
}

// Const, yet it may move the pixels: unsharing copies them to new storage, so pointers from an
// earlier ConstBits no longer lead to this bitmap's pixels.
uint32_t* TvxBitmap::Bits() const {
  Unshare();
  return FBits.empty() ? nullptr : FBits.data();
}

uint32_t* TvxBitmap::GetScanline(int32_t Y) const {
  Unshare();
  if (FBits.empty() || Y < 0 || Y >= FHeight) return nullptr;
  return FBits.data() + static_cast<size_t>(Y) * static_cast<size_t>(FWidth);
}

const uint32_t* TvxBitmap::ConstBits() const {
  // The shared buffer is asked first, because FBits is empty while it is in use.
  if (FShared) return FShared->data();
  return FBits.empty() ? nullptr : FBits.data();
}

void TvxBitmap::Unshare() const {
  if (!FShared) return;
  auto* self = const_cast<TvxBitmap*>(this);
  // The handle may show the shared pixels: it goes while they live, and the canvas follows the copy.
  self->DropHandle();
  // Moving the pointer out leaves FShared nil, so the bitmap counts as unshared from here on,
  // while the local reference keeps the source pixels alive through the copy.
  std::shared_ptr<plat::classlib::PixelBuffer> shared = std::move(FShared);
  FBits = *shared;
  self->CanvasFollows();
}

namespace {
// Per thread, so a stream written on one thread cannot pick up a share opened on another.
thread_local TvxPictureShare* GPictureShare = nullptr;
// Starts a shared picture's reference: no picture file begins so, and only a live share reads it.
constexpr char SharedPictureMark[16] = {'\0', 'L', 'u', 'm', 'i', 'S', 'h', 'a', 'r', 'e', 'd', 'P', 'i', 'x', '\0', '1'};
}  // namespace

// Shares nest as a chain: the newest is the current one and its end brings back the outer one.
// They must therefore end in the reverse order of their creation, as locals do.
TvxPictureShare::TvxPictureShare() : FOuter(GPictureShare) { GPictureShare = this; }

TvxPictureShare::~TvxPictureShare() { GPictureShare = FOuter; }

bool TvxBitmap::WriteShared(TStream& AStream) {
  TvxPictureShare* share = GPictureShare;
  // A canvas draws into its bitmap's pixels directly: those cannot be shared.
  if (!share || FCanvas || !HasPixels()) return false;
  // The writing bitmap becomes a sharer itself: its buffer moves into shared ownership without a
  // copy. The share's entry holds it too, so the reference stays readable even if this bitmap is
  // freed first.
  if (!FShared) FShared = std::make_shared<plat::classlib::PixelBuffer>(std::move(FBits));
  FBits.clear();
  // Taken before the entry is added, so it is the new entry's position: 0 for the first picture.
  const uint64_t index = share->FEntries.size();
  share->FEntries.push_back({FShared, FWidth, FHeight});
  AStream.Write(SharedPictureMark, sizeof SharedPictureMark);
  AStream.Write(&index, sizeof index);
  return true;
}

bool TvxBitmap::ReadShared(TStream& AStream) {
  TvxPictureShare* share = GPictureShare;
  if (!share) return false;
  // Remembered so that a stream holding an ordinary picture file can be put back, and Decode then
  // sees the file from its first byte.
  const int64_t start = AStream.Position();
  char mark[sizeof SharedPictureMark] = {};
  uint64_t index = 0;
  // The order matters: the index is read only after the whole mark matched, and is then checked
  // against this share's entries. A short stream fails at either read.
  const bool marked = AStream.Read(mark, sizeof mark) == int64_t(sizeof mark) &&
                      std::equal(mark, mark + sizeof mark, SharedPictureMark) &&
                      AStream.Read(&index, sizeof index) == int64_t(sizeof index) && index < share->FEntries.size();
  if (!marked) {
    AStream.SetPosition(start);
    return false;
  }
  const TvxPictureShare::TEntry& e = share->FEntries[index];
  if (FCanvas) {
    // This bitmap's canvas draws into its pixels: it takes a copy.
    AdoptPixels(plat::classlib::PixelBuffer(*e.Pixels), e.Width, e.Height);
    return true;
  }
  // No canvas exists on this path, so only the handle has to go and nothing needs to follow the
  // new pixels.
  DropHandle();
  FBits.clear();
  FShared = e.Pixels;
  FWidth = e.Width;
  FHeight = e.Height;
  return true;
}

void TvxBitmap::SetSize(int32_t AWidth, int32_t AHeight) {
  if (AWidth == FWidth && AHeight == FHeight) return;
  // Checked before the fields change, so a refused size leaves the bitmap as it was.
  CheckSize(AWidth, AHeight);
  FWidth = AWidth;
  FHeight = AHeight;
  Recreate();
}

void TvxBitmap::SetRenderSize(int32_t AWidth, int32_t AHeight) {
  if (AWidth == FWidth && AHeight == FHeight) return;
  CheckSize(AWidth, AHeight);
  FWidth = AWidth;
  FHeight = AHeight;
  MakePixels(false);
}

void TvxBitmap::DropHandle() {
  // The handler runs while FHandle is still set, so it can read what it has to release. It is also
  // called when there is no handle.
  OnFreeHandle(this);
  FHandle = nullptr;
}

void TvxBitmap::CanvasFollows() {
  if (FCanvas && FCanvasClass && FCanvasClass->FollowBitmap) FCanvasClass->FollowBitmap(FCanvas);
}

void TvxBitmap::Recreate() {
  CheckSize(FWidth, FHeight);
  MakePixels(true);
}

void TvxBitmap::MakePixels(bool AZeroed) {
  // The handle goes while the old pixels live: a drawing surface flushes into them when released.
  DropHandle();
  FShared.reset();
  // The swap gives the old storage back before the new is allocated, so a resize does not hold
  // both pictures at once.
  plat::classlib::PixelBuffer().swap(FBits);
  FWidth = std::max(FWidth, 1);
  FHeight = std::max(FHeight, 1);
  const size_t pixels = static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight);
  if (AZeroed)
    FBits.resize(pixels);
  else
    FBits.resize_for_overwrite(pixels);
  CanvasFollows();
}

void TvxBitmap::AdoptPixels(plat::classlib::PixelBuffer&& APixels, int32_t AWidth, int32_t AHeight) {
  // Both checks come before any change, and the buffer is moved from only after them. A 3 x 2
  // picture must bring exactly 6 pixels.
  CheckSize(AWidth, AHeight);
  if (AWidth < 1 || AHeight < 1 || APixels.size() != static_cast<size_t>(AWidth) * static_cast<size_t>(AHeight))
    throw std::invalid_argument("the pixels do not fill the size given");
  DropHandle();
  FShared.reset();
  FBits = std::move(APixels);
  FWidth = AWidth;
  FHeight = AHeight;
  CanvasFollows();
}

void TvxBitmap::TakePixels(TvxBitmap& Other) {
  DropHandle();
  // Pixels that Other shares are copied here, since the remaining sharers still need theirs; only
  // pixels of its own move for free.
  Other.Unshare();
  FShared.reset();
  FBits = std::move(Other.FBits);
  // FBits already holds what was taken, so an Other without pixels makes this bitmap 0 x 0,
  // whatever size it stated.
  FWidth = FBits.empty() ? 0 : Other.FWidth;
  FHeight = FBits.empty() ? 0 : Other.FHeight;
  Other.FWidth = 0;
  Other.FHeight = 0;
  CanvasFollows();
}

void TvxBitmap::CutTo(int32_t AWidth, int32_t AHeight) {
  // Clamping to the present size means this can only shrink. Cutting width 10 to 8 moves row 1
  // from offset 10 to 8; source and target overlap, hence memmove below.
  AWidth = std::clamp(AWidth, 1, std::max(FWidth, 1));
  AHeight = std::clamp(AHeight, 1, std::max(FHeight, 1));
  if ((AWidth == FWidth && AHeight == FHeight) || !HasPixels()) return;
  DropHandle();
  Unshare();
  // Each row moves to no later place than it has: moved in order, none is overwritten before it moves.
  for (int32_t y = 1; y < AHeight; ++y)
    std::memmove(FBits.data() + size_t(y) * size_t(AWidth), FBits.data() + size_t(y) * size_t(FWidth),
                 size_t(AWidth) * sizeof(uint32_t));
  // Shrinks only after the rows have moved, since until then the tail still holds rows to be kept.
  FBits.resize(size_t(AWidth) * size_t(AHeight));
  FWidth = AWidth;
  FHeight = AHeight;
  CanvasFollows();
}

void TvxBitmap::Clear(uint32_t Value) {
  if (FShared) {
    // Every pixel is written: nothing of the shared ones needs copying.
    DropHandle();
    FShared.reset();
    FBits.resize(static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight));
    CanvasFollows();
  }
  if (FBits.empty()) return;
  FillLongwordRect(FBits.data(), FWidth, FHeight, 0, 0, FWidth, FHeight, PremultiplyAlpha(Value));
}

void TvxBitmap::FlipVertical() {
  Unshare();
  if (FBits.empty()) return;
  uint32_t* bits = FBits.data();
  const size_t w = static_cast<size_t>(FWidth);
  // With an odd height the middle row stays: for 5 rows, h / 2 is 2, and rows 0 and 4, then 1 and
  // 3, change places.
  const int32_t h = FHeight;
  // Each band exchanges its rows of the upper half with their mirrors, which no other band touches.
  ForEachBand(h / 2, 2 * FWidth, [&](int32_t First, int32_t Last) {
    for (int32_t i = First; i < Last; ++i) {
      uint32_t* top = bits + static_cast<size_t>(i) * w;
      std::swap_ranges(top, top + w, bits + static_cast<size_t>(h - 1 - i) * w);
    }
  });
  OnChange(this);
}

void TvxBitmap::InvertAlpha() {
  Unshare();
  uint32_t* bits = FBits.data();
  const size_t w = static_cast<size_t>(FWidth);
  ForEachBand(!FBits.empty() ? FHeight : 0, FWidth, [&](int32_t First, int32_t Last) {
    for (size_t i = static_cast<size_t>(First) * w, end = static_cast<size_t>(Last) * w; i < end; ++i) {
      // The two alphas most pixels have, answered as the general case would.
      if (bits[i] >> 24 == 255) {
        // The colour is lost here: opaque red becomes 0, and a second inversion gives opaque
        // black, not red.
        bits[i] = 0;
        continue;
      }
      if (bits[i] >> 24 == 0) {
        bits[i] = 0xFF000000u;
        continue;
      }
      // The colour is taken out of its old alpha before the new one is applied: alpha 100 becomes
      // 155, and the stored channels must be scaled by 155.
      const TvxColor c = UnpremultiplyAlpha(bits[i]);
      const uint32_t alpha = 255u - (c >> 24);
      bits[i] = PremultiplyAlpha((c & 0x00FFFFFFu) | (alpha << 24));
    }
  });
  OnChange(this);
}

void TvxBitmap::Colorize(uint32_t Value) {
  Unshare();
  // The result depends on the alpha alone: one entry per alpha instead of the float work per pixel.
  uint32_t byAlpha[256];
  for (uint32_t alpha = 0; alpha < 256; ++alpha)
    byAlpha[alpha] = PremultiplyAlpha(ColorWithOpacity(Value, static_cast<float>(alpha) / 255.0f));
  uint32_t* bits = FBits.data();
  const size_t w = static_cast<size_t>(FWidth);
  ForEachBand(!FBits.empty() ? FHeight : 0, FWidth, [&](int32_t First, int32_t Last) {
    for (size_t i = static_cast<size_t>(First) * w, end = static_cast<size_t>(Last) * w; i < end; ++i) {
      const uint32_t alpha = bits[i] >> 24;
      // Fully transparent pixels are left alone, so the shape of the picture stays and only its
      // colour changes.
      if (alpha != 0) bits[i] = byAlpha[alpha];
    }
  });
  OnChange(this);
}

std::vector<uint8_t> TvxBitmap::GetAlphaMask() const {
  // Reads through ConstBits, so taking a mask does not force a shared picture to be copied.
  const uint32_t* bits = ConstBits();
  if (!bits) return {};
  const size_t w = static_cast<size_t>(FWidth);
  std::vector<uint8_t> mask(w * static_cast<size_t>(FHeight));
  ForEachBand(FHeight, FWidth, [&](int32_t First, int32_t Last) {
    for (size_t i = static_cast<size_t>(First) * w, end = static_cast<size_t>(Last) * w; i < end; ++i)
      mask[i] = static_cast<uint8_t>(bits[i] >> 24);
  });
  return mask;
}

void TvxBitmap::ApplyAlphaMask(std::span<const uint8_t> Mask, int32_t DX, int32_t DY) {
  Unshare();
  if (FBits.empty() || Mask.size() < static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight)) return;
  uint32_t* bits = FBits.data();
  const int64_t w = FWidth, h = FHeight;
  // Only the columns the shifted mask covers change.
  const int64_t x0 = std::clamp<int64_t>(DX, 0, w), x1 = std::clamp<int64_t>(w + int64_t(DX), 0, w);
  ForEachBand(FHeight, FWidth, [&](int32_t First, int32_t Last) {
    for (int64_t y = First; y < Last; ++y) {
      // Rows whose mask row falls outside the mask stay as they are.
      const int64_t my = y - DY;
      if (my < 0 || my >= h) continue;
      uint32_t* row = bits + y * w;
      for (int64_t x = x0; x < x1; ++x) {
        // With width 10 and DX -3, x runs from 0 to 6 and reads mask columns 3 to 9, so the index
        // stays inside the row.
        const uint8_t m = Mask[static_cast<size_t>(my * w + x - DX)];
        if (m == 0 || row[x] == 0) continue;
        if (m == 255) {  // what the general case gives: no alpha left, so no colour
          row[x] = 0;
          continue;
        }
        // A mask byte of 51 leaves 204 / 255, or 0.8, of the opacity. The colour is
        // unpremultiplied first, so it fades without changing hue.
        row[x] = PremultiplyAlpha(ColorWithOpacity(UnpremultiplyAlpha(row[x]), static_cast<float>(255 - m) / 255.0f));
      }
    }
  });
  OnChange(this);
}

void TvxBitmap::LoadFromFile(const std::string& AFileName, float ARotate) {
  std::error_code ec;
  // The overload with an error code reports trouble as false instead of raising, so an unreadable
  // path ends like a missing file.
  if (!std::filesystem::exists(std::filesystem::path(AFileName), ec)) return;
  auto filter = CreateDefaultFilter();
  if (!filter) return;
  TvxBitmap decoded{TNoPixels{}};
  // The scratch bitmap starts without pixels, so a codec that answers true but delivers nothing is
  // caught as well.
  if (!filter->LoadFromFile(AFileName, ARotate, decoded) || decoded.FBits.empty()) return;
  TakePixels(decoded);
  OnChange(this);
}

void TvxBitmap::LoadThumbnailFromFile(const std::string& AFileName, float AFitWidth, float AFitHeight, bool AFlag) {
  auto filter = CreateDefaultFilter();
  if (!filter) return;
  TvxBitmap decoded{TNoPixels{}};
  if (!filter->LoadThumbnailFromFile(AFileName, AFitWidth, AFitHeight, AFlag, decoded) || decoded.FBits.empty()) return;
  TakePixels(decoded);
  OnChange(this);
}

void TvxBitmap::SaveToFile(const std::string& AFileName, const std::string& AParams) {
  // Saving reports nothing: a type the codec does not know writes nothing.
  if (auto filter = CreateDefaultFilter()) filter->SaveToFile(AFileName, *this, AParams);
}

bool TvxBitmap::Decode(TStream& AStream) {
  auto filter = CreateDefaultFilter();
  if (!filter) return false;
  // Decoding goes into a bitmap of its own, so a failure halfway leaves this one as it was.
  TvxBitmap decoded{TNoPixels{}};
  bool ok;
  if (AStream.Position() == 0) {
    ok = filter->LoadFromStream(AStream, decoded);
  } else {
    // The rest is copied to a stream of its own, so the codec meets the picture at position 0
    // there too.
    TMemoryStream rest(AStream.ReadRest());
    ok = filter->LoadFromStream(rest, decoded);
  }
  if (!ok || decoded.FBits.empty()) return false;
  TakePixels(decoded);
  return true;
}

void TvxBitmap::LoadFromStream(TStream& AStream) {
  // The reference is tried first, because it is no picture file; when it is not one, the stream is
  // back at its start for Decode.
  if (ReadShared(AStream) || Decode(AStream)) OnChange(this);
}

void TvxBitmap::SaveToStream(TStream& AStream) {
  if (!ConstBits()) return;
  if (auto filter = CreateDefaultFilter()) SaveToStream(AStream, *filter);
}

void TvxBitmap::SaveToStream(TStream& AStream, TvxFilter& ACodec) {
  const uint32_t* bits = ConstBits();
  if (!bits) return;
  const size_t count = static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight);
  // JPEG carries no alpha, so one pixel that is not opaque is enough to choose PNG. JPEG is lossy
  // even at quality 100, so an opaque picture may come back slightly changed.
  const bool translucent = std::any_of(bits, bits + count, [](uint32_t p) { return (p >> 24) != 255; });
  if (translucent)
    ACodec.SaveToStream(AStream, *this, "png", "");
  else
    ACodec.SaveToStream(AStream, *this, "jpeg", "quality=100");
}

TvxCanvas* TvxBitmap::Canvas() {
  if (!FCanvas) {
    // A canvas draws into the pixels: they must be this bitmap's own.
    Unshare();
    const TvxCanvasClass* cls = DefaultCanvasClass();
    if (!cls || !cls->CreateFromBitmap) return nullptr;
    FCanvas = cls->CreateFromBitmap(*this);
    // The class is kept with the canvas, since the default may be another one by the time the
    // canvas is freed. When creation gives nil, the next call tries again.
    FCanvasClass = FCanvas ? cls : nullptr;
  }
  return FCanvas;
}

void TvxBitmap::SetResource(TvxObject* Obj) {
  if (Obj == FResource) return;
  RelinkResource(this, FResource, Obj);
  // The name follows the object, and setting nil clears it as well.
  FResourceName = Obj ? Obj->ResourceName() : std::string();
  OnChange(this);
}

void TvxBitmap::SetResourceName(const std::string& Value) {
  if (Value == FResourceName) return;
  FResourceName = Value;
  OnChange(this);
}

// The lookup runs only while no object is bound, and again on each call until one is found.
// Binding goes through SetResource, so a plain query may fire OnChange.
TvxBitmap* TvxBitmap::GetResourceBitmap() {
  if (!FResource)
    if (TvxObject* found = FindResourceOffering<IvxBitmapObject>(FResourceName)) SetResource(found);
  return BitmapOf(FResource);
}

void TvxBitmap::Assign(const TPersistent* Source) {
  auto* s = dynamic_cast<const TvxBitmap*>(Source);
  if (!s) {
    inherited::Assign(Source);
    return;
  }
  {
    // The setters below would each fire OnChange; they are muted so that the whole assignment
    // reports once, after this block.
    TMutedEvent muted(OnChange);
    // Resolving a resource name is lazy: asking the source may bind it to its resource.
    if (const_cast<TvxBitmap*>(s)->GetResourceBitmap()) {
      SetResource(s->FResource);
      // Must come after SetResource, which overwrites the name with the object's own.
      SetResourceName(s->FResourceName);
    } else if (s != this && s->HasPixels() && !FCanvas && !s->FCanvas) {
      // The pixels are shared until either side writes them: a brush's copy, or the one a canvas keeps with its
      // saved state, costs nothing however large the picture. A bitmap a canvas draws into keeps its own.
      if (!s->FShared) s->FShared = std::make_shared<plat::classlib::PixelBuffer>(std::move(s->FBits));
      // A moved-from buffer is not relied on to be empty; clearing it keeps the rule that FBits is
      // empty while FShared holds the pixels.
      s->FBits.clear();
      DropHandle();
      plat::classlib::PixelBuffer().swap(FBits);
      FShared = s->FShared;
      FWidth = s->FWidth;
      FHeight = s->FHeight;
    } else {
      // Reached when either side has a canvas, the source has no pixels, or source and target are
      // the same. An equal size keeps the storage, so an existing canvas goes on drawing into it.
      SetSize(s->FWidth, s->FHeight);
      // A source without pixels (a failed load) has nothing to copy; this bitmap keeps its zeros.
      if (s->HasPixels() && HasPixels() && s != this)
        MoveLongword(s->ConstBits(), Bits(), static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight));
    }
  }
  OnChange(this);
}

void TvxBitmap::DefineProperties(TFiler& Filer) {
  inherited::DefineProperties(Filer);
  Filer.DefineBinaryProperty(
      "PNG", [this](TStream& S) { LoadFromStream(S); },
      [this](TStream& S) {
        // Inside a share a reference is written, otherwise a whole picture file; LoadFromStream
        // above tells the two apart when reading.
        if (!WriteShared(S)) SaveToStream(S);
      },
      static_cast<int64_t>(FWidth) * FHeight > 0 && HasPixels());
}

void TvxBitmap::FreeNotify(TvxObject* AObject) {
  // The name is kept, so GetResourceBitmap can bind again later.
  if (AObject == FResource) FResource = nullptr;
}
