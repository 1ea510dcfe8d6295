/*
 * Checks TvxPathData as a store of points: the builders that append to it, its change event, the
 * "Path" binary property and the reference to a shared path resource. Most stream tests go through
 * PropertyCapture, which collects the callbacks a path hands over and runs them against memory
 * streams, so damaged bytes can be fed in directly. One test sends a path through a whole binary
 * component stream instead. The resource tests create named TTestPathObject instances in a fixture
 * and free path and resource in either order, because each side must forget the other when it
 * goes.
 */
#include "foundation/PathData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "PathTestUtil.h"
#include "classlib/ComponentStream.h"
#include "model/Registry.h"

namespace {

// Keeps the callbacks DefineProperties hands over, so a test can write the "Path" bytes or read bytes into it.
class PropertyCapture : public TFiler {
 public:
  // One captured property. HasData is the flag passed at definition time, so it describes the path
  // as it was when the capture was built.
  struct Binary {
    TStreamProc Read, Write;
    bool HasData = false;
  };

  // FBinary is constructed before the body runs, so the definitions that come back during
  // DefineProperties can be stored at once. The callbacks act on Target, which must therefore
  // outlive the capture. Points added to the target later do not change the HasData flag taken
  // here.
  explicit PropertyCapture(TPersistent& Target) { Target.DefineProperties(*this); }

  // Properties with a reader and writer for the text form are dropped; a test that needs them
  // would have to store them as the binary ones are stored.
  void DefineProperty(const std::string&, TReaderProc, TWriterProc, bool) override {}
  void DefineBinaryProperty(const std::string& Name, TStreamProc ReadData, TStreamProc WriteData,
                            bool HasData) override {
    // Names are kept exactly as given, and a second definition under the same name replaces the
    // first.
    FBinary[Name] = {std::move(ReadData), std::move(WriteData), HasData};
  }

  bool HasBinary(const std::string& Name) const { return FBinary.count(Name) > 0; }
  // Raises for an unknown name instead of creating an entry, since an entry made by the map would
  // hold empty callbacks. The reference stays valid as long as the capture lives.
  const Binary& BinaryProperty(const std::string& Name) const {
    auto it = FBinary.find(Name);
    if (it == FBinary.end()) throw std::out_of_range("no binary property " + Name);
    return it->second;
  }

  // The bytes the writer would put into a stream, or nothing when the property says it has no data.
  std::optional<std::vector<uint8_t>> WriteBinary(const std::string& Name) const {
    const Binary& b = BinaryProperty(Name);
    // The writer is not called in this case, which keeps "no data" distinct from a writer that ran
    // and produced zero bytes.
    if (!b.HasData) return std::nullopt;
    TMemoryStream s;
    b.Write(s);
    return s.Bytes();
  }

  // Hands the reader a stream holding exactly Bytes, as a component stream would.
  void ReadBinary(const std::string& Name, std::vector<uint8_t> Bytes) const {
    TMemoryStream s(std::move(Bytes));
    BinaryProperty(Name).Read(s);
  }

 private:
  std::map<std::string, Binary> FBinary;
};

using Points = std::vector<TvxPathPoint>;

// One builder case: Build runs on an empty path and Expected is the complete list afterwards. Name
// becomes part of the test's name, so it must be unique in the suite and hold only letters, digits
// or underscores.
struct BuildCase {
  const char* Name;
  std::function<void(TvxPathData&)> Build;
  Points Expected;
};

class PathBuilders : public ::testing::TestWithParam<BuildCase> {};

TEST_P(PathBuilders, AppendFromTheLastPointWhateverItsKind) {
  TvxPathData path;
  int changes = 0;
  // Attached before Build runs, so an event from any call inside it would be counted.
  path.OnChanged = [&](TPersistent*) { ++changes; };
  GetParam().Build(path);
  EXPECT_EQ(path.Points(), GetParam().Expected);
  EXPECT_EQ(changes, 0) << "builders leave the change event to the caller";
}

INSTANTIATE_TEST_SUITE_P(Cases, PathBuilders,
                         ::testing::Values(BuildCase{"EmptyLineRel",
                                                     [](TvxPathData& p) {
                                                       // The last point of an empty path is the origin, so
                                                       // the offset lands at (5, 5). No move is put in
                                                       // front of the line.
                                                       p.LineToRel({5, 5});
                                                     },
                                                     {Line(5, 5)}},
                                           BuildCase{"EmptyHLine", [](TvxPathData& p) { p.HLineTo(7); }, {Line(7, 0)}},
                                           BuildCase{"HVRelative",
                                                     [](TvxPathData& p) {
                                                       p.MoveTo({2, 3});
                                                       // Horizontal and vertical lines keep the other
                                                       // coordinate: x goes 2 + 4 = 6 at y 3, then y goes 3
                                                       // - 1 = 2 at x 6. The absolute 9 replaces y, and the
                                                       // relative move counts from (6, 9) to give (7, 10).
                                                       p.HLineToRel(4);
                                                       p.VLineToRel(-1);
                                                       p.VLineTo(9);
                                                       p.MoveToRel({1, 1});
                                                     },
                                                     {Move(2, 3), Line(6, 3), Line(6, 2), Line(6, 9), Move(7, 10)}},
                                           BuildCase{"CurveRelFromOnePoint",
                                                     [](TvxPathData& p) {
                                                       p.MoveTo({10, 10});
                                                       // The three offsets count from the point before the
                                                       // curve, not from one another. The end is therefore
                                                       // x = 10 + 3 = 13; chained offsets would give 16.
                                                       p.CurveToRel({1, 0}, {2, 0}, {3, 0});
                                                     },
                                                     {Move(10, 10), Curve(11, 10), Curve(12, 10), Curve(13, 10)}},
                                           BuildCase{"SmoothReflectsPreviousControl",
                                                     [](TvxPathData& p) {
                                                       p.MoveTo({0, 0});
                                                       p.CurveTo({0, 10}, {10, 10}, {10, 0});
                                                       // The first control is the previous second control
                                                       // mirrored at the current point: (10, 10) at (10, 0)
                                                       // gives (2 * 10 - 10, 2 * 0 - 10) = (10, -10).
                                                       p.SmoothCurveTo({20, -10}, {20, 0});
                                                     },
                                                     {Move(0, 0), Curve(0, 10), Curve(10, 10), Curve(10, 0),
                                                      Curve(10, -10), Curve(20, -10), Curve(20, 0)}},
                                           BuildCase{"SmoothOnShortPathRepeatsSecondControl",
                                                     [](TvxPathData& p) {
                                                       p.MoveTo({1, 1});
                                                       // A single point leaves no earlier control to
                                                       // mirror, so the given control (5, 5) serves as
                                                       // both.
                                                       p.SmoothCurveTo({5, 5}, {9, 9});
                                                     },
                                                     {Move(1, 1), Curve(5, 5), Curve(5, 5), Curve(9, 9)}},
                                           BuildCase{"SmoothRelReflectsWithoutLookingAtKinds",
                                                     [](TvxPathData& p) {
                                                       p.MoveTo({0, 0});
                                                       p.LineTo({4, 0});
                                                       p.LineTo({4, 4});
                                                       // The entry before the last is mirrored although it
                                                       // is a line: (4, 0) at (4, 4) gives (4, 8). The
                                                       // offsets count from (4, 4), which makes the other
                                                       // two points (5, 5) and (6, 4).
                                                       p.SmoothCurveToRel({1, 1}, {2, 0});
                                                     },
                                                     {Move(0, 0), Line(4, 0), Line(4, 4), Curve(4, 8), Curve(5, 5),
                                                      Curve(6, 4)}},
                                           BuildCase{"RelativeAfterCloseStartsAtOrigin",
                                                     [](TvxPathData& p) {
                                                       p.MoveTo({10, 10});
                                                       p.LineTo({20, 10});
                                                       p.ClosePath();
                                                       // A close is an entry with the point (0, 0), so the
                                                       // offset counts from there. The line ends at (5, 5),
                                                       // not at (15, 15) as it would from the figure's
                                                       // start.
                                                       p.LineToRel({5, 5});
                                                     },
                                                     {Move(10, 10), Line(20, 10), Close(), Line(5, 5)}}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(PathData, LastPointIsTheLastEntryOrOrigin) {
  TvxPathData path;
  EXPECT_EQ(path.LastPoint(), MakePoint(0, 0));
  path.MoveTo({3, 4});
  EXPECT_EQ(path.LastPoint(), MakePoint(3, 4));
  // The origin is now reported rather than (3, 4), although that point is both the last one drawn
  // and the start of the closed figure.
  path.ClosePath();
  EXPECT_EQ(path.LastPoint(), MakePoint(0, 0));
}

TEST(PathData, ClearAndAssignFireOnce) {
  TvxPathData source, path;
  source.MoveTo({1, 2});
  source.CurveTo({3, 4}, {5, 6}, {7, 8});
  source.ClosePath();
  int changes = 0;
  path.OnChanged = [&](TPersistent* Sender) {
    EXPECT_EQ(Sender, &path);
    ++changes;
  };
  // Five entries are copied here, a move, three curve points and a close, yet the listener hears
  // of one change.
  path.Assign(&source);
  EXPECT_EQ(path.Points(), source.Points());
  EXPECT_EQ(changes, 1);
  path.Clear();
  EXPECT_TRUE(path.IsEmpty());
  EXPECT_EQ(changes, 2);
}

// Assign accepts any TPersistent at compile time, so a source of the wrong class can be noticed
// only at run time.
TEST(PathData, AssignFromAnotherClassRaises) {
  TvxPathData path;
  TPersistent other;
  EXPECT_THROW(path.Assign(&other), EConvertError);
}

// "Data" can be found in the class information but is left out when a component is saved, as the
// points travel in the binary "Path" property. "ResourceName" is the counterpart: it counts as
// stored even here, where no name has been set.
TEST(PathData, DataIsPublishedButNeverStored) {
  TvxPathData path;
  const TPropInfo* data = TvxPathData::StaticClassInfo().FindProperty("Data");
  ASSERT_NE(data, nullptr);
  EXPECT_FALSE(data->IsStored(path));
  const TPropInfo* name = TvxPathData::StaticClassInfo().FindProperty("ResourceName");
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(name->IsStored(path));
}

// Built with shifts, so the expected order does not depend on the machine running the test: 3
// becomes the bytes 3, 0, 0, 0.
std::vector<uint8_t> Le32(uint32_t V) { return {uint8_t(V), uint8_t(V >> 8), uint8_t(V >> 16), uint8_t(V >> 24)}; }
std::vector<uint8_t> LeFloat(float V) {
  uint32_t bits;
  // Copies the bit pattern; a value conversion would turn 1.5 into 1, and reading through a cast
  // pointer would break the aliasing rules.
  std::memcpy(&bits, &V, 4);
  return Le32(bits);
}
void Append(std::vector<uint8_t>& Out, const std::vector<uint8_t>& Bytes) {
  Out.insert(Out.end(), Bytes.begin(), Bytes.end());
}

// Each record is a 32-bit kind followed by X and Y as floats, so three points take 4 + 3 * 12 = 40
// bytes.
TEST(PathStream, WritesCountThenTwelveByteRecordsLittleEndian) {
  TvxPathData path;
  path.MoveTo({1.5f, -2});
  path.LineTo({3, 4});
  path.ClosePath();
  std::vector<uint8_t> expected = Le32(3);
  for (const TvxPathPoint& p : path.Points()) {
    Append(expected, Le32(static_cast<uint32_t>(p.Kind)));
    Append(expected, LeFloat(p.Point.X));
    Append(expected, LeFloat(p.Point.Y));
  }
  PropertyCapture filer(path);
  EXPECT_EQ(filer.WriteBinary("Path"), expected);
  // Offset 28 is the low byte of the third record's kind. The expected bytes are built from the
  // path's own kinds and would follow a renumbered enum unnoticed, so the literal 3 pins the
  // stored value.
  EXPECT_EQ(expected[4 + 2 * 12], 3) << "the close kind";
}

TEST(PathStream, EmptyPathWritesNothing) {
  TvxPathData path;
  PropertyCapture filer(path);
  EXPECT_FALSE(filer.WriteBinary("Path").has_value());
}

// The source holds 13 ellipse points, a close, a move and a second close: 16 entries, so 4 + 12 *
// 16 = 196 bytes. A figure made of a move and a close alone has to survive as well.
TEST(PathStream, RoundTripKeepsEveryPointAndFiresNothing) {
  TvxPathData source;
  source.AddEllipse(MakeRect(0.25f, 1, 90.5f, 40));
  source.ClosePath();
  source.MoveTo({-1e30f, 7});
  source.ClosePath();
  const auto bytes = PropertyCapture(source).WriteBinary("Path");
  ASSERT_TRUE(bytes.has_value());
  ASSERT_EQ(bytes->size(), 4 + 12 * source.Points().size());

  TvxPathData copy;
  // This point must be gone afterwards: reading replaces the list and does not append to it.
  copy.LineTo({9, 9});
  int changes = 0;
  copy.OnChanged = [&](TPersistent*) { ++changes; };
  PropertyCapture(copy).ReadBinary("Path", *bytes);
  EXPECT_EQ(copy.Points(), source.Points());
  EXPECT_EQ(changes, 0);
}

// The older form stores the kind in one byte. The bytes carry no version mark; what differs is the
// length, 27 bytes after the count where three of the wider records take 36.
TEST(PathStream, ReadsTheOlderNineByteRecords) {
  std::vector<uint8_t> bytes = Le32(3);
  const TvxPathPoint points[] = {Move(1, 2), Line(-3.5f, 4), Close()};
  for (const TvxPathPoint& p : points) {
    bytes.push_back(static_cast<uint8_t>(p.Kind));
    Append(bytes, LeFloat(p.Point.X));
    Append(bytes, LeFloat(p.Point.Y));
  }
  ASSERT_EQ(bytes.size(), 4 + 9 * 3u);
  TvxPathData path;
  PropertyCapture(path).ReadBinary("Path", bytes);
  EXPECT_EQ(path.Points(), Points(std::begin(points), std::end(points)));
}

// An unknown kind is neither dropped nor changed to a known one. The kind is signed: -5 is stored
// as 0xFFFFFFFB and must come back negative.
TEST(PathStream, KeepsKindsOutsideTheKnownFour) {
  std::vector<uint8_t> bytes = Le32(2);
  Append(bytes, Le32(7));
  Append(bytes, LeFloat(1));
  Append(bytes, LeFloat(2));
  Append(bytes, Le32(static_cast<uint32_t>(-5)));
  Append(bytes, LeFloat(3));
  Append(bytes, LeFloat(4));
  TvxPathData path;
  PropertyCapture(path).ReadBinary("Path", bytes);
  ASSERT_EQ(path.Count(), 2);
  EXPECT_EQ(static_cast<int>(path.Points()[0].Kind), 7);
  EXPECT_EQ(static_cast<int>(path.Points()[1].Kind), -5);
}

// Bytes for the "Path" reader and the points that should remain after it has read them.
struct DamagedCase {
  const char* Name;
  std::vector<uint8_t> Bytes;
  Points Expected;
};

// Count and Records are independent, so the count can claim more or less than follows. Record i
// has kind 1 and the point (i, -i), which the expected lists spell as Line(i, -i).
std::vector<uint8_t> CountThenRecords(int32_t Count, int Records, size_t ExtraBytes = 0) {
  std::vector<uint8_t> bytes = Le32(static_cast<uint32_t>(Count));
  for (int i = 0; i < Records; ++i) {
    Append(bytes, Le32(1));
    Append(bytes, LeFloat(static_cast<float>(i)));
    Append(bytes, LeFloat(static_cast<float>(-i)));
  }
  // Filler that is not zero, so a reader that took it into a point would give coordinates unlike
  // the expected ones.
  bytes.resize(bytes.size() + ExtraBytes, 0xAB);
  return bytes;
}

// Count must not exceed the size of Bytes, or the range would begin before the first byte.
std::vector<uint8_t> WithoutLast(std::vector<uint8_t> Bytes, size_t Count) {
  Bytes.erase(Bytes.end() - static_cast<std::ptrdiff_t>(Count), Bytes.end());
  return Bytes;
}

class PathStreamDamaged : public ::testing::TestWithParam<DamagedCase> {};

// The count is a claim the bytes must back: a huge or lying count neither reads past the property nor
// reserves memory for points that are not there.
TEST_P(PathStreamDamaged, ReadsOnlyTheWholeRecordsPresent) {
  TvxPathData path;
  // A point already present shows that the cases expecting an empty list really empty the path.
  path.MoveTo({5, 5});
  PropertyCapture(path).ReadBinary("Path", GetParam().Bytes);
  EXPECT_EQ(path.Points(), GetParam().Expected);
}

// The result is the smaller of the count, with negatives taken as zero, and the whole records
// present. TruncatedLastRecord leaves 36 - 5 = 31 bytes after the count, which is two records and
// seven bytes that are dropped. Two bytes cannot even hold the count and give an empty path.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathStreamDamaged,
    ::testing::Values(
        DamagedCase{"ZeroCount", CountThenRecords(0, 2), {}}, DamagedCase{"NegativeCount", CountThenRecords(-4, 2), {}},
        DamagedCase{"ShorterThanTheCount", {1, 0}, {}},
        DamagedCase{"HugeCountTwoRecords", CountThenRecords(0x7FFFFFFF, 2), {Line(0, 0), Line(1, -1)}},
        DamagedCase{"CountOfFiveThreeRecords", CountThenRecords(5, 3), {Line(0, 0), Line(1, -1), Line(2, -2)}},
        DamagedCase{"TruncatedLastRecord", WithoutLast(CountThenRecords(3, 3), 5), {Line(0, 0), Line(1, -1)}},
        DamagedCase{"TrailingBytesIgnored", CountThenRecords(1, 1, 3), {Line(0, 0)}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The "Path" bytes travel inside the component stream's binary-value framing; the text form is never written.
TEST(PathStream, TravelsThroughABinaryComponentStream) {
  auto* source = new TTestPathObject(nullptr);
  source->Path()->AddEllipse(MakeRect(1, 2, 30.5f, 40));
  source->Path()->ClosePath();
  TMemoryStream binary;
  WriteComponentBinary(binary, *source);

  auto* copy = new TTestPathObject(nullptr);
  // Writing leaves the position at the end, so the stream is rewound before each of its two
  // readers.
  binary.SetPosition(0);
  ReadComponentBinary(binary, *copy);
  EXPECT_EQ(copy->Path()->Points(), source->Path()->Points());

  binary.SetPosition(0);
  TMemoryStream text;
  ObjectBinaryToText(binary, text);
  // The first "Path" is the component's property and the second the binary property inside it;
  // braces enclose a binary value in the text form.
  EXPECT_NE(text.AsString().find("Path.Path = {"), std::string::npos) << text.AsString();
  EXPECT_EQ(text.AsString().find("Data"), std::string::npos) << text.AsString();
  source->Free();
  copy->Free();
}

// Owns the objects from MakeResource and frees the remaining ones in TearDown. That runs after the
// test body, so paths local to a test are destroyed before the resources they may still refer to.
class PathResource : public ::testing::Test {
 protected:
  void TearDown() override {
    for (TTestPathObject* o : FObjects) o->Free();
  }
  TTestPathObject* MakeResource(const std::string& Name) {
    auto* o = new TTestPathObject(nullptr);
    o->SetResourceName(Name);
    o->Path()->MoveTo({1, 1});
    o->Path()->LineTo({2, 2});
    FObjects.push_back(o);
    return o;
  }
  // A resource freed during a test must go through here; freed directly, it would stay in FObjects
  // and be freed again by TearDown.
  void FreeResource(TTestPathObject* O) {
    std::erase(FObjects, O);
    O->Free();
  }

  std::vector<TTestPathObject*> FObjects;
};

TEST_F(PathResource, ResolvesTheNameOnFirstUseWithoutFiring) {
  TTestPathObject* res = MakeResource("Arrow");
  TvxPathData path;
  int changes = 0;
  path.OnChanged = [&](TPersistent*) { ++changes; };
  // The name differs in case from "Arrow" and still has to find it.
  path.SetResourceName("arrow");
  EXPECT_EQ(changes, 1);
  // Resource reports what has been resolved and does not search itself; the lookup happens in
  // GetResourcePath on the next line.
  EXPECT_EQ(path.Resource(), nullptr);
  EXPECT_EQ(path.GetResourcePath(), res->Path());
  EXPECT_EQ(path.Resource(), res);
  EXPECT_EQ(changes, 1);
}

TEST_F(PathResource, RenamingKeepsTheResolvedResource) {
  TTestPathObject* first = MakeResource("First");
  MakeResource("Second");
  TvxPathData path;
  path.SetResourceName("First");
  ASSERT_EQ(path.GetResourcePath(), first->Path());
  path.SetResourceName("Second");
  // A resolved object is kept and the new name is not looked up, although an object of that name
  // exists. Switching to another resource takes SetResource.
  EXPECT_EQ(path.GetResourcePath(), first->Path());
}

// A matching name is not enough, since the object found must also offer a path. The plain object
// is freed by hand because FObjects holds another type.
TEST_F(PathResource, ObjectsThatHoldNoPathAreNotTaken) {
  auto* plain = new TvxObject(nullptr);
  plain->SetResourceName("Plain");
  TvxPathData path;
  path.SetResourceName("Plain");
  EXPECT_EQ(path.GetResourcePath(), nullptr);
  EXPECT_EQ(path.Resource(), nullptr);
  plain->Free();
}

TEST_F(PathResource, FreeingTheResourceClearsTheReference) {
  TTestPathObject* res = MakeResource("Star");
  TvxPathData path;
  path.SetResource(res);
  EXPECT_EQ(path.ResourceName(), "Star");
  FreeResource(res);
  EXPECT_EQ(path.Resource(), nullptr);
  // Asking again must not find the freed object through its name either.
  EXPECT_EQ(path.GetResourcePath(), nullptr);
}

TEST_F(PathResource, APathFreedFirstLeavesNoRegistrationBehind) {
  TTestPathObject* res = MakeResource("Star");
  {
    TvxPathData path;
    path.SetResourceName("Star");
    // This lookup ties the path to the resource. Without it the block would end with nothing to
    // unregister, and the test would prove nothing.
    ASSERT_NE(path.GetResourcePath(), nullptr);
  }
  // The resource must not tell the freed path (ASan reports a use after free otherwise).
  FreeResource(res);
}

TEST_F(PathResource, ReplacingTheResourceUnregistersFromTheOld) {
  TTestPathObject* a = MakeResource("A");
  TTestPathObject* b = MakeResource("B");
  auto path = std::make_unique<TvxPathData>();
  int changes = 0;
  path->OnChanged = [&](TPersistent*) { ++changes; };
  path->SetResource(a);
  path->SetResource(b);
  // Setting the resource already held is no change, so the count stays at two.
  path->SetResource(b);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(path->ResourceName(), "B");
  // The path goes first. A registration left on "A" when "B" replaced it would then call into
  // freed memory as soon as "A" is freed.
  path.reset();
  FreeResource(a);
  FreeResource(b);
  TvxPathData other;
  other.SetResource(MakeResource("C"));
  other.SetResource(nullptr);
  EXPECT_EQ(other.ResourceName(), "");
}

TEST_F(PathResource, AssignCopiesTheReferenceNotThePoints) {
  TTestPathObject* res = MakeResource("Heart");
  TvxPathData source, path;
  source.MoveTo({9, 9});
  source.SetResourceName("Heart");
  path.LineTo({4, 4});
  int changes = 0;
  path.OnChanged = [&](TPersistent*) { ++changes; };
  // Nothing has looked up the source's name so far, yet the target holds the resolved object
  // afterwards. The target keeps its own point (4, 4), and the source's (9, 9) is not copied.
  path.Assign(&source);
  EXPECT_EQ(path.Resource(), res);
  EXPECT_EQ(path.ResourceName(), "Heart");
  EXPECT_EQ(path.Points(), Points{Line(4, 4)});
  EXPECT_EQ(changes, 1);
}

}  // namespace
