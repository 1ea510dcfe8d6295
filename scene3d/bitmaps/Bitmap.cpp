#include "bitmaps/Bitmap.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "canvas/Canvas.h"
#include "classlib/Memory.h"
#include "foundation/Bitmap.h"
#include "model/Routines.h"

const TClassInfo& TdxFilter::StaticClassInfo() { return ClassInfoOf<TdxFilter>("TdxFilter"); }
const TClassInfo& TdxBitmap::StaticClassInfo() { return ClassInfoOf<TdxBitmap>("TdxBitmap"); }

namespace {

const TClassInfo* FilterClass = nullptr;

size_t PixelCount(int32_t AWidth, int32_t AHeight) {
  return static_cast<size_t>(AWidth) * static_cast<size_t>(AHeight);
}

}  // namespace

void SetDefault3DFilterClass(const TClassInfo* AClass) { FilterClass = AClass; }
const TClassInfo* Default3DFilterClass() { return FilterClass; }

std::unique_ptr<TdxFilter> CreateDefault3DFilter() {
  if (!FilterClass) return nullptr;
  std::unique_ptr<TPersistent> instance(FilterClass->Create(nullptr));
  if (auto* filter = dynamic_cast<TdxFilter*>(instance.get())) {
    instance.release();
    return std::unique_ptr<TdxFilter>(filter);
  }
  return nullptr;
}

TdxBitmap::TdxBitmap(int32_t AWidth, int32_t AHeight) : FHeight(AHeight), FWidth(AWidth) { Recreate(); }

TdxBitmap::TdxBitmap(TStream& AStream) { LoadFromStream(AStream); }

TdxBitmap::~TdxBitmap() {
  DropTextures();
  FCanvas.reset();
}

void TdxBitmap::DropTextures() {
  // Each canvas leaves the list as it drops its texture; a copy keeps the walk valid.
  const std::vector<TdxCanvas*> canvases = FCanvasList;
  for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) (*it)->BitmapGone(*this);
  FCanvasList.clear();
}

void TdxBitmap::Recreate(bool AZeroed) {
  DropTextures();
  plat::classlib::PixelBuffer().swap(FBits);
  // Both sides or neither: a row length without a pixel block would let row copies run off it.
  const bool fits = FWidth >= 1 && FHeight >= 1 && FWidth <= MaxBitmapSide && FHeight <= MaxBitmapSide &&
                    static_cast<int64_t>(FWidth) * FHeight <= MaxBitmapPixels;
  if (fits) {
    const size_t pixels = PixelCount(FWidth, FHeight);
    // A fresh block is zero already, without a pass over it: its pages are touched as the rows are written.
    try {
      if (AZeroed)
        FBits.resize(pixels);
      else
        FBits.resize_for_overwrite(pixels);
    } catch (const std::bad_alloc&) {
    }
  }
  if (FBits.empty()) FWidth = FHeight = 0;
  SetTextureDirty(true);
}

void TdxBitmap::SetSize(int32_t AWidth, int32_t AHeight) {
  if (AWidth == FWidth && AHeight == FHeight) return;
  FWidth = AWidth;
  FHeight = AHeight;
  FCanvas.reset();
  Recreate();
}

void TdxBitmap::SetRenderSize(int32_t AWidth, int32_t AHeight) {
  if (AWidth == FWidth && AHeight == FHeight) return;
  FWidth = AWidth;
  FHeight = AHeight;
  Recreate(false);
  // A canvas that cannot take the size goes; the next GetCanvas makes one that fits.
  if (FCanvas && (FBits.empty() || !FCanvas->ResizeBuffer(FWidth, FHeight) || FCanvas->Width() != FWidth ||
                  FCanvas->Height() != FHeight))
    FCanvas.reset();
}

void TdxBitmap::LetPixelsGo() {
  if (!FBits.empty()) plat::classlib::ClearLettingPagesGo(FBits.data(), FBits.size() * sizeof(uint32_t));
}

void TdxBitmap::Fill(uint32_t AValue) {
  if (!FBits.empty()) std::fill_n(FBits.data(), PixelCount(FWidth, FHeight), AValue);
  // Every pixel: parts written before would upload too little.
  SetTextureDirty(true);
}

bool TdxBitmap::MapBits(uint32_t*& ABits, bool AWrite) {
  ABits = FBits.data();
  if (!ABits) return false;
  if (AWrite) FMappedForWrite = true;
  return true;
}

void TdxBitmap::UnmapBits() {
  if (FMappedForWrite) {
    SetTextureDirty(true);
    FMappedForWrite = false;
    OnChange(this);
  }
}

namespace {
std::atomic<uint64_t> LastGeneration{0};
}  // namespace

void TdxBitmap::SetTextureDirty(bool Value) {
  FTextureDirty = Value;
  FDirtyParts.clear();
  if (Value)
    FGeneration = ++LastGeneration;
  else
    FPartsBase = FGeneration;
}

void TdxBitmap::UnmapBits(std::span<const TPart> AChanged) {
  if (!FMappedForWrite) return;
  // A few parts are uploaded one by one; past that, the whole bitmap in one go costs less than the calls.
  constexpr size_t MostParts = 64;
  const bool partsSoFar = !FTextureDirty || !FDirtyParts.empty();
  if (partsSoFar && FDirtyParts.size() + AChanged.size() <= MostParts) {
    for (const TPart& p : AChanged) {
      const TPart kept{std::max(p.Left, 0), std::max(p.Top, 0), std::min(p.Right, FWidth), std::min(p.Bottom, FHeight)};
      if (kept.Left < kept.Right && kept.Top < kept.Bottom) FDirtyParts.push_back(kept);
    }
    // Parts all outside the bitmap changed nothing of it.
    if (!FDirtyParts.empty()) {
      FTextureDirty = true;
      FGeneration = ++LastGeneration;
    }
  } else {
    SetTextureDirty(true);
  }
  FMappedForWrite = false;
  OnChange(this);
}

const uint32_t* TdxBitmap::Scanline(int32_t Y) const {
  if (FBits.empty() || Y < 0 || Y >= FHeight) return nullptr;
  return FBits.data() + PixelCount(FWidth, Y);
}

TdxCanvas* TdxBitmap::GetCanvas() {
  if (!FCanvas)
    if (const TdxCanvasClass* c = Default3DCanvasClass(); c && c->CreateFromBitmap) FCanvas.reset(c->CreateFromBitmap(*this));
  return FCanvas.get();
}

void TdxBitmap::AddCanvas(TdxCanvas* ACanvas) {
  if (ACanvas && std::find(FCanvasList.begin(), FCanvasList.end(), ACanvas) == FCanvasList.end())
    FCanvasList.push_back(ACanvas);
}

void TdxBitmap::RemoveCanvas(TdxCanvas* ACanvas) { std::erase(FCanvasList, ACanvas); }

void TdxBitmap::LoadFromStream(TStream& AStream) {
  std::unique_ptr<TdxFilter> filter = CreateDefault3DFilter();
  if (filter && filter->LoadFromStream(AStream, *this)) OnChange(this);
}

void TdxBitmap::SaveToStream(TStream& AStream) {
  std::unique_ptr<TdxFilter> filter = CreateDefault3DFilter();
  if (!filter) return;
  const uint32_t* bits = FBits.data();
  const uint32_t* end = bits ? bits + PixelCount(FWidth, FHeight) : bits;
  const bool transparent = std::any_of(bits, end, [](uint32_t p) { return (p >> 24) < 255; });
  if (transparent)
    filter->SaveToStream(AStream, *this, "png", "");
  else
    filter->SaveToStream(AStream, *this, "jpg", "quality=100");
}

void TdxBitmap::Changed() {
  SetTextureDirty(true);
  OnChange(this);
}

void TdxBitmap::Assign(const TPersistent* Source) {
  if (auto* canvas = dynamic_cast<TdxCanvas*>(const_cast<TPersistent*>(Source))) {
    SetSize(canvas->Width(), canvas->Height());
    // A canvas whose size this bitmap cannot take has nothing copied.
    if (!FBits.empty() && FWidth == canvas->Width() && FHeight == canvas->Height()) canvas->CopyBits(FBits.data());
    Changed();
    return;
  }
  if (auto* bitmap = dynamic_cast<const TdxBitmap*>(Source)) {
    if (bitmap != this) {
      SetSize(bitmap->FWidth, bitmap->FHeight);
      if (!FBits.empty() && !bitmap->FBits.empty()) MoveLongword(bitmap->FBits.data(), FBits.data(), PixelCount(FWidth, FHeight));
    }
    Changed();
    return;
  }
  if (auto* vector = dynamic_cast<const TvxBitmap*>(Source)) {
    SetSize(vector->Width(), vector->Height());
    if (!FBits.empty() && vector->Bits() && FWidth == vector->Width() && FHeight == vector->Height())
      MoveLongword(vector->Bits(), FBits.data(), PixelCount(FWidth, FHeight));
    Changed();
    return;
  }
  inherited::Assign(Source);
}

void TdxBitmap::AssignTo(TPersistent* Dest) const {
  auto* vector = dynamic_cast<TvxBitmap*>(Dest);
  if (!vector) {
    inherited::AssignTo(Dest);
    return;
  }
  // An empty bitmap leaves the vector bitmap's smallest size (1 x 1) as it was.
  if (FBits.empty()) {
    vector->SetSize(FWidth, FHeight);
    vector->OnChange(vector);
    return;
  }
  // Fresh pixels are zero without a pass over them: the rows go straight in.
  plat::classlib::PixelBuffer pixels(PixelCount(FWidth, FHeight));
  for (int32_t i = FHeight - 1; i >= 0; --i)
    std::copy_n(FBits.data() + PixelCount(FWidth, i), FWidth, pixels.data() + PixelCount(FWidth, FHeight - 1 - i));
  vector->AdoptPixels(std::move(pixels), FWidth, FHeight);
  vector->OnChange(vector);
}

void TdxBitmap::DefineProperties(TFiler& Filer) {
  inherited::DefineProperties(Filer);
  Filer.DefineBinaryProperty(
      "PNG", [this](TStream& S) { LoadFromStream(S); }, [this](TStream& S) { SaveToStream(S); },
      !FBits.empty() && PixelCount(FWidth, FHeight) > 0);
}
