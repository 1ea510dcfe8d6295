/*
 * Holds a path as a flat list of points, each tagged with a kind, and can instead refer to a path
 * offered by another object, found by name when first asked for. The drawing methods append
 * records, and the relative ones turn offsets into absolute points through LastPoint before
 * storing them. Appending and ReadPath fire no event, while Clear, Assign and the resource setters
 * report through Changed. ReadPath and WritePath carry the points in a little-endian binary form.
 */
#include "PathData.h"

#include <algorithm>
#include <bit>

#include "Values_p.h"
#include "model/Registry.h"

namespace {

// Four bytes of kind plus two four-byte singles, 4 + 4 + 4; the older form has 1 + 4 + 4.
constexpr int64_t PathRecordSize = 12;
constexpr int64_t OldPathRecordSize = 9;  // the kind in one byte

uint32_t ReadLE32(const uint8_t* P) {
  return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}

void WriteLE32(std::vector<uint8_t>& Out, uint32_t V) {
  for (int shift = 0; shift < 32; shift += 8) Out.push_back(static_cast<uint8_t>(V >> shift));
}

TvxPoint Add(const TvxPoint& A, const TvxPoint& B) { return {A.X + B.X, A.Y + B.Y}; }

}  // namespace

const TClassInfo& TvxPathData::StaticClassInfo() { return ClassInfoOf<TvxPathData>("TvxPathData"); }

void TvxPathData::DescribeClass(TClassBuilder<TvxPathData>& c) {
  // The reference lives only as long as its object: the name is what streams keep.
  c.Property("Resource", &TvxPathData::Resource, &TvxPathData::SetResource).Stored(false);
  c.Property("ResourceName", &TvxPathData::ResourceName, &TvxPathData::SetResourceName);
  // A path travels in streams only as the binary "Path".
  c.Property("Data", &TvxPathData::GetData, &TvxPathData::SetData).Stored(false);
}

TvxPathData::~TvxPathData() { RelinkResource(this, FResource, nullptr); }

// A change made under the lock is dropped, not queued, so code that raises FChangeLock must call
// Changed itself after lowering it.
void TvxPathData::Changed() {
  if (FChangeLock == 0) OnChanged(this);
}

void TvxPathData::SetResource(TvxObject* Value) {
  if (Value == FResource) return;
  RelinkResource(this, FResource, Value);
  FResourceName = Value ? Value->ResourceName() : std::string();
  Changed();
}

void TvxPathData::SetResourceName(const std::string& Value) {
  if (Value == FResourceName) return;
  FResourceName = Value;
  Changed();
}

TvxPathData* TvxPathData::GetResourcePath() {
  if (!FResource) {
    if (TvxObject* found = FindResourceOffering<IvxPathResource>(FResourceName)) {
      // Resolving is a lookup, not a change of the value: nothing fires.
      RelinkResource(this, FResource, found);
    }
  }
  // The cast of a null FResource gives null, so an unresolved name and an object without the
  // interface both end in nullptr. A failed lookup is not remembered and runs again on the next
  // call.
  auto* holder = dynamic_cast<IvxPathResource*>(FResource);
  return holder ? holder->Path() : nullptr;
}

void TvxPathData::FreeNotify(TvxObject* AObject) {
  // FResourceName stays, so a later GetResourcePath can look the name up again.
  if (AObject == FResource) FResource = nullptr;
}

void TvxPathData::Assign(const TPersistent* Source) {
  auto* source = dynamic_cast<const TvxPathData*>(Source);
  if (!source) {
    TPersistent::Assign(Source);
    return;
  }
  // The two setters below would each fire an event; the lock folds them into the single Changed at
  // the end.
  ++FChangeLock;
  try {
    // The source resolves its name here as it would when painted; that only caches the lookup.
    if (const_cast<TvxPathData*>(source)->GetResourcePath()) {
      SetResource(source->FResource);
      // Must follow SetResource, which overwrites the name with the object's own ResourceName.
      SetResourceName(source->FResourceName);
    } else if (source != this) {
      FPoints = source->FPoints;
    }
  } catch (...) {
    --FChangeLock;
    throw;
  }
  --FChangeLock;
  Changed();
}

void TvxPathData::DefineProperties(TFiler& Filer) {
  TPersistent::DefineProperties(Filer);
  Filer.DefineBinaryProperty(
      "Path", [this](TStream& S) { ReadPath(S); }, [this](TStream& S) { WritePath(S); }, !FPoints.empty());
}

void TvxPathData::ReadPath(TStream& AStream) {
  FPoints.clear();
  const int64_t bytes = AStream.Size() - AStream.Position();
  uint8_t head[4];
  if (bytes < 4 || AStream.Read(head, 4) != 4) return;
  // Read as signed, so FF FF FF FF becomes -1 and is turned away below, leaving the path empty.
  const int64_t count = static_cast<int32_t>(ReadLE32(head));
  if (count <= 0) return;
  const int64_t rest = bytes - 4;
  // The layout is told from the bytes per record: 10 records in 90 bytes give 9, the old form, and
  // in 120 bytes give 12. A count of 100 over 600 bytes gives 6, so the 12-byte form is taken and
  // 50 records are read.
  const int64_t recordSize = rest / count == OldPathRecordSize ? OldPathRecordSize : PathRecordSize;
  // The count is only a claim: never read or reserve more records than the bytes hold.
  const int64_t present = std::min(count, rest / recordSize);
  std::vector<uint8_t> raw(static_cast<size_t>(present * recordSize));
  const size_t got = AStream.Read(raw.data(), raw.size());
  // After a short read only whole records count: 30 bytes of 12-byte records yield 2.
  const size_t records = got / static_cast<size_t>(recordSize);
  FPoints.resize(records);
  for (size_t i = 0; i < records; ++i) {
    const uint8_t* r = raw.data() + i * recordSize;
    TvxPathPoint& p = FPoints[i];
    if (recordSize == OldPathRecordSize) {
      p.Kind = static_cast<TvxPathPointKind>(r[0]);
      r += 1;
    } else {
      p.Kind = static_cast<TvxPathPointKind>(static_cast<int32_t>(ReadLE32(r)));
      r += 4;
    }
    p.Point.X = std::bit_cast<float>(ReadLE32(r));
    p.Point.Y = std::bit_cast<float>(ReadLE32(r + 4));
  }
}

void TvxPathData::WritePath(TStream& AStream) const {
  std::vector<uint8_t> out;
  out.reserve(4 + FPoints.size() * PathRecordSize);
  // Two points make 4 + 24 = 28 bytes, and ReadPath finds 24 / 2 = 12 and picks the current form.
  WriteLE32(out, static_cast<uint32_t>(FPoints.size()));
  for (const TvxPathPoint& p : FPoints) {
    WriteLE32(out, static_cast<uint32_t>(p.Kind));
    WriteLE32(out, std::bit_cast<uint32_t>(p.Point.X));
    WriteLE32(out, std::bit_cast<uint32_t>(p.Point.Y));
  }
  AStream.WriteBuffer(out.data(), out.size());
}

// An empty path starts at the origin, so a first relative command acts as an absolute one.
TvxPoint TvxPathData::LastPoint() const { return FPoints.empty() ? TvxPoint{} : FPoints.back().Point; }

void TvxPathData::Clear() {
  FPoints.clear();
  Changed();
}

void TvxPathData::MoveTo(const TvxPoint& P) { FPoints.push_back({vgPathPointMoveTo, P}); }
void TvxPathData::MoveToRel(const TvxPoint& D) { MoveTo(Add(LastPoint(), D)); }
void TvxPathData::LineTo(const TvxPoint& P) { FPoints.push_back({vgPathPointLineTo, P}); }
void TvxPathData::LineToRel(const TvxPoint& D) { LineTo(Add(LastPoint(), D)); }

void TvxPathData::HLineTo(float X) { LineTo({X, LastPoint().Y}); }

void TvxPathData::HLineToRel(float DX) {
  const TvxPoint c = LastPoint();
  LineTo({c.X + DX, c.Y});
}

void TvxPathData::VLineTo(float Y) { LineTo({LastPoint().X, Y}); }

void TvxPathData::VLineToRel(float DY) {
  const TvxPoint c = LastPoint();
  LineTo({c.X, c.Y + DY});
}

void TvxPathData::CurveTo(const TvxPoint& C1, const TvxPoint& C2, const TvxPoint& E) {
  FPoints.push_back({vgPathPointCurveTo, C1});
  FPoints.push_back({vgPathPointCurveTo, C2});
  // The end point goes last so that LastPoint returns it as the start of the next segment.
  FPoints.push_back({vgPathPointCurveTo, E});
}

void TvxPathData::CurveToRel(const TvxPoint& D1, const TvxPoint& D2, const TvxPoint& DE) {
  // Read once, before anything is appended, because all three offsets count from the same start:
  // from (10, 10), offsets (5, 0) and (20, 0) give (15, 10) and (30, 10).
  const TvxPoint c = LastPoint();
  CurveTo(Add(c, D1), Add(c, D2), Add(c, DE));
}

void TvxPathData::SmoothCurveTo(const TvxPoint& C2, const TvxPoint& E) {
  TvxPoint c1 = C2;
  if (FPoints.size() >= 3) {
    // Reflects whatever point comes before the current one, without looking at its kind.
    const TvxPoint c = LastPoint();
    const TvxPoint before = FPoints[FPoints.size() - 2].Point;
    // With the current point at (10, 10) and (8, 5) before it, the first control point becomes
    // (12, 15).
    c1 = {2 * c.X - before.X, 2 * c.Y - before.Y};
  }
  CurveTo(c1, C2, E);
}

void TvxPathData::SmoothCurveToRel(const TvxPoint& D2, const TvxPoint& DE) {
  const TvxPoint c = LastPoint();
  SmoothCurveTo(Add(c, D2), Add(c, DE));
}

void TvxPathData::ClosePath() { FPoints.push_back({vgPathPointClose, {0, 0}}); }
