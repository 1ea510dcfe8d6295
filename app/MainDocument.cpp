// Project documents: the settings panel's values, the camera and the comments as name=value lines. Loading sets
// the controls, so their own change handlers apply the values, as if the user had set them in the document's order.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

#include "ControlValues.h"
#include "DocumentText.h"
#include "MainForm.h"
#include "classlib/ComponentStream.h"
#include "classlib/Errors.h"
#include "classlib/Properties.h"
#include "classlib/Stream.h"
#include "classlib/StreamText.h"
#include "file/File.h"
#include "foundation/Bitmap.h"
#include "foundation/NumberText.h"
#include "image/Image.h"
#include "objects/BufferLayer.h"
#include "objects/VisualObject.h"
#include "vglayer/ObjectLayer.h"
#include "scene/Dialogs.h"
#include "ui/EventLoop.h"
#include "values/Text3D.h"
#include "visual/Image.h"
#include "visual/Text.h"

// A comment of a document as a load reads it, before it is made: its tree, without its picture's data and its press
// handler, and its picture decoded, with the file it came as.
struct TReadComment {
  plat::classlib::StreamNode Tree;
  plat::image::Picture Picture;
  std::vector<uint8_t> PictureFile;
};

namespace {

// The controls are reached through their published properties, whichever kind of control holds them.
std::string NumberOf(TComponent& Control) {
  return FloatToText3D(float(GetPropValue(Control, "Value").AsFloat()));
}
void SetNumberOf(TComponent& Control, float Value) { SetPropValue(Control, "Value", Value); }

std::string BooleanText(bool Value) { return BoolToStr(Value, true); }

constexpr const char* DocumentFilter = "Lumitrope|*.lmtp";

// The document's keys with the controls they hold, in the order they are written.
enum class TKind { Switch, Color, Number, Index, CornerFlag };
struct TKey {
  const char* Name;
  const char* Control;
  TKind Kind;
};
constexpr TKey SettingKeys[] = {
    {"background", "expBackground", TKind::Switch},
    {"transparent", "backTransparent", TKind::Switch},
    {"backcolor", "backColorButton", TKind::Color},
    {"3d", "check3D", TKind::Switch},
    {"3drotate", "trackRotate", TKind::Number},
    {"3dcurve", "trackCurving", TKind::Number},
    {"3dscalex", "trackScaleX", TKind::Number},
    {"corners", "checkCorners", TKind::Switch},
    {"cornerradius", "trackRadius", TKind::Number},
    {"cornertype", "cornerList", TKind::Index},
    {"cornertl", "CheckBox1", TKind::CornerFlag},
    {"cornertr", "CheckBox2", TKind::CornerFlag},
    {"cornerbl", "CheckBox3", TKind::CornerFlag},
    {"cornerbr", "CheckBox4", TKind::CornerFlag},
    {"shadow", "checkGlow", TKind::Switch},
    {"shadowblur", "glowTrack", TKind::Number},
    {"shadowcolor", "glowColorBtn", TKind::Color},
    {"3dshadow", "checkShadow", TKind::Switch},
    {"3dshadowrotate", "shadowRotate", TKind::Number},
    {"3dshadowopacity", "shadowOpacity", TKind::Number},
    {"3dshadowblur", "shadowBlur", TKind::Number},
    {"3dshadowcolor", "shadowColor", TKind::Color},
    {"stroke", "checkStroke", TKind::Switch},
    {"strokewidth", "StrokeWidthTrack", TKind::Number},
    {"strokecolor", "strokeColor", TKind::Color},
    {"reflect", "checkReflection", TKind::Switch},
    {"reflectlen", "trackReflectionLength", TKind::Number},
    {"reflectop", "trackReflectionOpacity", TKind::Number},
    {"reflectoff", "trackReflectionOffset", TKind::Number},
};

// No real document comes near this: its comments' pictures are what makes one large. Past it a file is refused
// before it is read, so a name that leads to something endless costs nothing, and a save that would write more is
// refused: reading a document holds it whole, and its comments' data once more while they are made (a document of
// 118 MB of pictures took 4.6 s and 207 MB to load, 6.5 s and 433 MB to save).
constexpr size_t MaxDocumentBytes = size_t(64) << 20;

// Whether a file begins as a project document does: its first line that is not blank holds one of its keys, within
// the first bytes (a document the program writes begins "background="; one made or reordered by hand may begin
// with any key, after blank lines). Anything else, an empty file included, is refused before the rest is read and
// before a control is touched.
bool StartsLikeDocument(std::string_view Head) {
  const auto known = [](std::string_view Name) {
    for (const TKey& key : SettingKeys)
      if (TextEqual{}(Name, key.Name)) return true;
    for (const char* key : {"cameraz", "camerax", "camerapos", "count"})
      if (TextEqual{}(Name, key)) return true;
    return false;
  };
  for (size_t start = 0; start < Head.size();) {
    const size_t end = std::min(Head.find_first_of("\r\n", start), Head.size());
    const std::string_view line = Head.substr(start, end - start);
    if (line.find_first_not_of(" \t") != std::string_view::npos) {
      const size_t eq = line.find('=');
      return eq != std::string_view::npos && known(line.substr(0, eq));
    }
    start = end + 1;
  }
  return false;
}

// Runs Work on a thread of its own, the main loop running until it is done; what it raises is raised here.
void WithTheLoopRunning(const std::function<void()>& Work) {
  std::atomic<bool> done = false;
  std::exception_ptr error;
  std::thread worker;
  try {
    worker = std::thread([&] {
      try {
        Work();
      } catch (...) {
        error = std::current_exception();
      }
      done = true;
      plat::ui::WakeMainLoop();
    });
  } catch (const std::system_error&) {
    // No thread to be had: done here rather than never.
    Work();
    return;
  }
  while (!done) plat::ui::IterateMainLoop(true);
  worker.join();
  if (error) std::rethrow_exception(error);
}

// What a refused load adds where a save of the document was cut short: where its whole bytes from before that save
// are.
std::string CutSaveNote(const std::string& FileName) {
  const std::vector<std::string> copies = plat::file::CutSaveCopies(FileName);
  if (copies.empty()) return {};
  return FormatMessage("; a save of it was cut short, and its whole bytes from before that save are in \"%s\"",
                       {copies.front()});
}

// Raises the load's Error again, naming where the document's whole bytes are when a save of it was cut short.
template <class TError>
[[noreturn]] void RaiseNamingCutSave(const TError& Error, const std::string& FileName) {
  const std::string note = CutSaveNote(FileName);
  if (note.empty()) std::rethrow_exception(std::current_exception());
  throw TError(Error.what() + note);
}

// The comments are the card's text and image children; the drop hint, the reflection and the frame are not.
bool IsComment(TvxObject* AObject) {
  return dynamic_cast<TvxText*>(AObject) != nullptr || dynamic_cast<TvxImage*>(AObject) != nullptr;
}

// The published property a dotted path leads to from AClass through its value objects; nil for a path the class
// does not publish (pictures and other defined data, or names the reader skips).
const TPropInfo* PropertyAt(const TClassInfo& AClass, std::string_view APath) {
  const TClassInfo* cls = &AClass;
  for (;;) {
    const size_t dot = APath.find('.');
    const TPropInfo* prop = cls->FindProperty(APath.substr(0, dot));
    if (!prop || dot == std::string_view::npos) return prop;
    if (prop->Kind != TPropKind::Object || !prop->ObjectClass) return nullptr;
    cls = &prop->ObjectClass();
    APath.remove_prefix(dot + 1);
  }
}

// A project's bounds, far above anything the editor makes (the README names them): past them a document is refused
// before its comments are decoded, and a card past them is not saved. A comment made costs about 8 KB and some
// time: 100,000 took 6.4 s and 839 MB.
constexpr int32_t MaxComments = 10000;
// The texts together: a render lays out what each box shows of its text, once, at about a microsecond a character
// and 80 bytes kept; eight texts of a million characters all on the card took two minutes to render.
constexpr size_t MaxTextTogether = size_t(1) << 20;
// A comment's own, measured before its text is decoded: its Text (a card shows a few hundred characters, and a
// comment of this many takes a fraction of a second to make, where 100 MB took 25 s and 1.1 GB), each other string
// (a font's name, a colour), and the rest but its picture's data (the program writes a few hundred characters). A
// picture's data is bounded by the document's size.
constexpr TComponentTextLimits CommentLimits{size_t(1) << 20, 4096, size_t(64) << 10};
// Where a comment lies and how large it is, in the card's pixels, and its font's size: the frame and the editor
// give far less, and a number past these only makes work.
constexpr double MaxCommentReach = 1000000;
constexpr double MaxFontSize = 10000;
// The comments' boxes together, where they lie on the card's layer, in times its area: a render draws each comment
// over what its box covers (10,000 texts in letters larger than the card took 77 s), and an export paints the layer
// at many times its pixels.
constexpr double MaxCoverage = 16;
// A comment's picture is decoded fitted to the card's layer, its rows read as they come: decoding reads all of its
// pixels (a PNG of zeros 16384 pixels a side took 3.3 s) for those it keeps. It may read this many for each one it
// keeps, or a cheap few whatever it keeps.
constexpr int64_t PixelsReadPerKept = 64;
constexpr int64_t CheapPicturePixels = int64_t(1) << 24;
// All pictures of a document together: the pixels decoding reads (2^28 of them took 6 to 8 s, sixteen pictures of
// 4096 x 4096 at 16 bits a channel or 10,000 of 26843 x 1), and those the card keeps (128 MB).
constexpr int64_t MaxPixelsRead = int64_t(1) << 26;
constexpr int64_t MaxPixelsKept = int64_t(1) << 25;

std::string Decimal(int64_t Value) { return std::to_string(Value); }

// The kind of value the editor gives each property a comment sets.
enum class TValue { Binding, Point, Size, FontSize, String, Name, Picture, Handler };

// The properties the program writes for a comment, as the editor and the frame set them, with the class that has
// each (nil for both); a document's comment sets no other. The press handler is the one the load binds anyway.
struct TCommentProperty {
  const char* Path;
  const char* Class;
  TValue Kind;
};
constexpr TCommentProperty CommentProperties[] = {
    {"BindingName", nullptr, TValue::Binding},  {"Position.Point", nullptr, TValue::Point},
    {"Width", nullptr, TValue::Size},           {"Height", nullptr, TValue::Size},
    {"OnMouseDown", nullptr, TValue::Handler},  {"Text", "TvxText", TValue::String},
    {"Fill.Color", "TvxText", TValue::String},  {"Font.Family", "TvxText", TValue::String},
    {"Font.Size", "TvxText", TValue::FontSize}, {"Font.Style", "TvxText", TValue::Name},
    {"Bitmap.PNG", "TvxImage", TValue::Picture},
};

// A number as the reader gives it to a float property.
std::optional<double> StreamNumber(const plat::classlib::StreamValue& V) {
  using plat::classlib::ValueType;
  if (V.IsInteger()) return double(V.IntValue());
  if (V.Type == ValueType::Extended) return double(plat::classlib::ExtendedToSingle(V.ExtendedValue()));
  if (V.Type == ValueType::Single) return double(V.SingleValue());
  return std::nullopt;
}

// The point "(x,y)" of a position's text; nothing for other text.
std::optional<TvxPoint> PointOf(std::string_view Text) {
  const size_t first = Text.find_first_not_of(" \t"), last = Text.find_last_not_of(" \t");
  if (first == std::string_view::npos || Text[first] != '(' || Text[last] != ')' || last == first) return {};
  const std::string_view numbers = Text.substr(first + 1, last - first - 1);
  const size_t comma = numbers.find(',');
  if (comma == std::string_view::npos || numbers.find(',', comma + 1) != std::string_view::npos) return {};
  try {
    return TvxPoint{TextToFloat(numbers.substr(0, comma)), TextToFloat(numbers.substr(comma + 1))};
  } catch (const EConvertError&) {
    return {};
  }
}

// Why a value is none the editor gives property P of a comment bound as Binding, or "".
std::string BadValue(const TCommentProperty& P, const plat::classlib::StreamValue& V, const std::string& Binding) {
  using plat::classlib::ValueType;
  const std::string its = std::string("its ") + P.Path;
  const auto within = [](std::optional<double> N, double Least, double Most) { return N && *N >= Least && *N <= Most; };
  switch (P.Kind) {
    case TValue::Binding:
      return V.IsByteString() && V.Text() == Binding ? "" : its + " is not '" + Binding + "'";
    case TValue::Handler:
      return V.Type == ValueType::Ident && SameText(V.Text(), "CommentMouseDown")
                 ? ""
                 : its + " is bound to a handler of the window";
    case TValue::String:
      return V.IsByteString() || V.IsWideString() || V.Type == ValueType::UTF8String ? "" : its + " is not a string";
    case TValue::Name: return V.Type == ValueType::Ident ? "" : its + " is not a name";
    case TValue::Picture: return V.Type == ValueType::Binary ? "" : its + " is not a picture's data";
    case TValue::Size:
      return within(StreamNumber(V), 0, MaxCommentReach)
                 ? ""
                 : its + " is not a size from 0 to " + Decimal(int64_t(MaxCommentReach));
    case TValue::FontSize:
      return within(StreamNumber(V), 0, MaxFontSize) && *StreamNumber(V) > 0
                 ? ""
                 : its + " is not a size above 0 and at most " + Decimal(int64_t(MaxFontSize));
    case TValue::Point: {
      const std::optional<TvxPoint> p = V.IsByteString() ? PointOf(V.Text()) : std::nullopt;
      if (!p) return its + " does not read as a point";
      return std::abs(double(p->X)) <= MaxCommentReach && std::abs(double(p->Y)) <= MaxCommentReach
                 ? ""
                 : its + " lies more than " + Decimal(int64_t(MaxCommentReach)) + " pixels from the card";
    }
  }
  return {};
}

// Why a comment's component tree is none the program writes, or "" for one it does: an unnamed text or picture with
// nothing under it, setting only what the editor sets, each to a value the editor gives. Its only event is the card's
// press handler; it names no other component, offers itself as no style and binds to no resource of the program.
std::string NotAComment(const plat::classlib::StreamNode& ANode) {
  const TClassInfo* cls = SameText(ANode.ClassName, "TvxText")    ? &TvxText::StaticClassInfo()
                          : SameText(ANode.ClassName, "TvxImage") ? &TvxImage::StaticClassInfo()
                                                                  : nullptr;
  if (!cls) return "it is a " + ANode.ClassName + ", not a text or a picture";
  // A name would be taken under the window, and refused to the window's own dialogs.
  if (!ANode.Name.empty()) return "its " + ANode.ClassName + " is named " + ANode.Name;
  if (!ANode.Children.empty()) return "its " + ANode.ClassName + " holds a " + ANode.Children.front().ClassName;
  if (ANode.Flags != 0) return "its " + ANode.ClassName + " is marked as inherited or inline";
  const std::string binding = cls == &TvxText::StaticClassInfo() ? "text" : "image";
  for (const plat::classlib::StreamProperty& p : ANode.Properties) {
    const auto written = std::find_if(std::begin(CommentProperties), std::end(CommentProperties), [&](const auto& c) {
      return SameText(p.Name, c.Path) && (!c.Class || cls->Name() == c.Class);
    });
    if (written == std::end(CommentProperties)) {
      const TPropInfo* prop = PropertyAt(*cls, p.Name);
      const size_t dot = p.Name.rfind('.');
      if (SameText(std::string_view(p.Name).substr(dot + 1), "ResourceName"))
        return dot == std::string::npos ? "it names itself as a style" : "its " + p.Name + " names a resource";
      if (prop && prop->Kind == TPropKind::Component) return "its " + p.Name + " names another component";
      if (prop && prop->Kind == TPropKind::Method) return "its " + p.Name + " is bound to a handler of the window";
      return "its " + p.Name + " is set, which the program never writes";
    }
    if (std::string why = BadValue(*written, p.Value, binding); !why.empty()) return why;
  }
  return {};
}

// Why what a comment's measure found is more than a comment holds, or "".
std::string TooLong(const TComponentTextSize& Size) {
  if (Size.Text > CommentLimits.Text)
    return FormatMessage("its Text holds more than %s characters", {Decimal(int64_t(CommentLimits.Text))});
  if (Size.LongestString > CommentLimits.String)
    return FormatMessage("its %s holds more than %s characters",
                         {Size.LongestStringName, Decimal(int64_t(CommentLimits.String))});
  if (Size.Other > CommentLimits.Other)
    return FormatMessage("it holds more than %s characters besides its strings and its picture",
                         {Decimal(int64_t(CommentLimits.Other))});
  return {};
}

// What a document's pictures have cost so far: the pixels decoding them reads, and those kept.
struct TPictureCost {
  int64_t Read = 0;
  int64_t Kept = 0;
};

// Why a comment's picture data is none the program writes or the card takes, or "": a PNG or a one-scan sequential
// JPEG, whose decoding fitted to Fit reads at most PixelsReadPerKept times the pixels it keeps. Cost is what it adds
// to the document's.
std::string BadPicture(std::span<const uint8_t> Data, int32_t Fit, TPictureCost& Cost) {
  using plat::image::Format;
  const Format type = plat::image::Sniff(Data);
  if (type == Format::Jpeg && !plat::image::IsOneScanSequentialJpeg(Data))
    return "its picture is a progressive or multi-scan JPEG, which the program never writes";
  if (type != Format::Png && type != Format::Jpeg) {
    const char* kind = nullptr;
    switch (type) {
      case Format::Gif: kind = "a GIF"; break;
      case Format::Tiff: kind = "a TIFF"; break;
      case Format::Bmp: kind = "a BMP"; break;
      case Format::Jpeg2000: kind = "a JPEG 2000"; break;
      case Format::Psd: kind = "a PSD"; break;
      case Format::Icns: kind = "an ICNS"; break;
      case Format::Tga: kind = "a TGA"; break;
      default: return "its picture is not a PNG or a JPEG";
    }
    return std::string("its picture is ") + kind + ", not a PNG or a JPEG";
  }
  const plat::image::Size size = plat::image::DecodeSize(Data);
  if (size == plat::image::Size{}) return "its picture's header does not read, or claims too many pixels";
  const plat::image::Size kept = plat::image::ThumbnailSize(size, Fit);
  Cost.Read = int64_t(size.Width) * size.Height;
  Cost.Kept = int64_t(kept.Width) * kept.Height;
  if (Cost.Read > std::max(PixelsReadPerKept * Cost.Kept, CheapPicturePixels))
    return FormatMessage("its picture of %s x %s pixels has more than %s times the %s x %s the card keeps of it",
                         {Decimal(size.Width), Decimal(size.Height), Decimal(PixelsReadPerKept), Decimal(kept.Width),
                          Decimal(kept.Height)});
  return {};
}

// Why pictures costing Cost together pass a document's bounds, or "".
std::string TooManyPixels(const TPictureCost& Cost) {
  if (Cost.Read > MaxPixelsRead) return "hold more than " + Decimal(MaxPixelsRead) + " pixels together";
  if (Cost.Kept > MaxPixelsKept) return "keep more than " + Decimal(MaxPixelsKept) + " pixels together once fitted";
  return {};
}

// "item" followed by a number as decimal writes it: the key of a comment.
bool IsItemKey(std::string_view Name) {
  return Name.size() > 4 && SameText(Name.substr(0, 4), "item") &&
         Name.find_first_not_of("0123456789", 4) == std::string_view::npos && (Name.size() == 5 || Name[4] != '0');
}

// The picture data a comment's tree carries; nil for none.
const plat::classlib::StreamValue* PictureOf(const plat::classlib::StreamNode& ANode) {
  for (const plat::classlib::StreamProperty& p : ANode.Properties)
    if (SameText(p.Name, "Bitmap.PNG") && p.Value.Type == plat::classlib::ValueType::Binary) return &p.Value;
  return nullptr;
}

// How much of ARegion a comment lying at APosition with the size given covers, in times its area.
double Coverage(TvxPoint APosition, double AWidth, double AHeight, const TvxRect& ARegion) {
  const double width = std::min(double(APosition.X) + AWidth, double(ARegion.Right)) -
                       std::max(double(APosition.X), double(ARegion.Left));
  const double height = std::min(double(APosition.Y) + AHeight, double(ARegion.Bottom)) -
                        std::max(double(APosition.Y), double(ARegion.Top));
  const double area = double(RectWidth(ARegion)) * double(RectHeight(ARegion));
  if (!(width > 0 && height > 0 && area > 0)) return 0;
  return width * height / area;
}

// A hash of a picture's pixels, which tells a picture changed in place from the one kept.
uint64_t PixelsHash(const TvxBitmap& ABitmap) {
  const uint32_t* pixels = ABitmap.ConstBits();
  if (!pixels) return 0;
  const size_t count = size_t(ABitmap.Width()) * size_t(ABitmap.Height());
  return std::hash<std::string_view>()(
      std::string_view(reinterpret_cast<const char*>(pixels), count * sizeof(uint32_t)));
}

// A picture as a comment's data is written, fitted to Fit (into Fitted where it is larger) as a load keeps it, as
// the bitmap writes itself through Codec.
std::vector<uint8_t> PictureFile(TvxBitmap& ABitmap, int32_t Fit, TvxBitmap& AFitted, TvxFilter& ACodec) {
  const plat::image::Size own{ABitmap.Width(), ABitmap.Height()};
  const plat::image::Size kept = plat::image::ThumbnailSize(own, Fit);
  TvxBitmap* written = &ABitmap;
  if (kept != own && ABitmap.ConstBits()) {
    plat::image::Picture smaller;
    if (plat::image::Shrink(plat::image::PictureView(own.Width, own.Height, ABitmap.ConstBits()), kept, smaller)) {
      AFitted.AdoptPixels(std::move(smaller.Pixels), smaller.Width, smaller.Height);
      written = &AFitted;
    }
  }
  TMemoryStream stream;
  written->SaveToStream(stream, ACodec);
  const std::string bytes = stream.AsString();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The document's comments read, checked against a project's bounds, their pictures decoded fitted to Fit: all that
// touches no control, so that a load does it off the main thread.
std::vector<TReadComment> ReadComments(const TDocumentValues& Values, int32_t Fit) {
  const auto refuse = [](const std::string& Why) { throw EReadError(Why); };
  // A second line of a name is never read, and the next save would drop it.
  for (const std::string_view name : Values.Repeated())
    if (SameText(name, "count") || IsItemKey(name)) refuse(FormatMessage("%s is given twice", {std::string(name)}));
  // The count and the items agree, as the program writes them: an item past the count would be dropped by the next
  // save, and an item missing below it is a document cut short.
  const std::vector<int64_t> items = Values.Numbered("item");
  if (Values.Value("count").empty()) {
    if (!items.empty()) refuse(FormatMessage("item%s is given, but the document has no count", {Decimal(items[0])}));
    return {};
  }
  const int32_t count = Values.Integer("count");
  if (count > MaxComments)
    refuse(FormatMessage("the document counts %s comments, more than the %s a project keeps",
                         {Decimal(count), Decimal(MaxComments)}));
  const size_t counted = size_t(std::max(count, 0));
  for (size_t i = 0; i < counted; ++i)
    if (i >= items.size() || items[i] != int64_t(i))
      refuse(FormatMessage("item%s is missing, of the %s comments the document counts", {Decimal(int64_t(i)),
                                                                                        Decimal(count)}));
  if (items.size() > counted)
    refuse(FormatMessage("item%s lies past the %s comments the document counts", {Decimal(items[counted]),
                                                                                  Decimal(count)}));
  const auto key = [](size_t I) { return "item" + std::to_string(I); };
  const auto notAComment = [&](size_t I, const std::string& Why) {
    refuse(FormatMessage("%s is not a comment the program writes: %s", {key(I), Why}));
  };
  // Each item measured as it stands, and all of them together, before one is decoded.
  size_t text = 0;
  for (size_t i = 0; i < counted; ++i) {
    const TComponentTextSize size = HexComponentTextSize(Values.Value(key(i)), CommentLimits);
    if (const std::string why = TooLong(size); !why.empty()) notAComment(i, why);
    text += size.Text;
    if (text > MaxTextTogether)
      refuse(FormatMessage("the comments up to %s hold more than %s characters of text together, more than a project "
                           "keeps",
                           {key(i), Decimal(int64_t(MaxTextTogether))}));
  }

  std::vector<TReadComment> read;
  read.reserve(counted);
  TPictureCost pictures;
  for (size_t i = 0; i < counted; ++i) {
    try {
      TReadComment comment;
      plat::classlib::StreamNode& tree = comment.Tree;
      const std::string text = Values.Decoded(key(i));
      try {
        tree = plat::classlib::TextToTree(text);
      } catch (const EReadError& e) {
        refuse(FormatMessage("%s does not read as a comment: %s", {key(i), e.what()}));
      }
      // Only what the program writes as a comment is made: anything else would sit on the card unsaved and
      // unselectable, or hand the window's handlers to the document. It is refused before an object exists, so
      // a control of many thousands of items costs only the reading of its text.
      if (const std::string why = NotAComment(tree); !why.empty()) notAComment(i, why);
      // The picture is decoded here, fitted to the card and refused with its reason, rather than by the reader.
      if (const plat::classlib::StreamValue* data = PictureOf(tree)) {
        TPictureCost cost;
        if (const std::string why = BadPicture(data->BinaryData(), Fit, cost); !why.empty())
          notAComment(i, why);
        pictures.Read += cost.Read;
        pictures.Kept += cost.Kept;
        if (const std::string much = TooManyPixels(pictures); !much.empty())
          refuse("the pictures of the comments up to " + key(i) + " " + much + ", more than a project keeps");
        std::string reason;
        if (!plat::image::DecodeThumbnail(data->BinaryData(), Fit, comment.Picture, &reason))
          refuse(FormatMessage("%s does not read as a comment: its picture does not decode (%s)", {key(i), reason}));
        // Kept, to be written back as it came while the comment shows it.
        for (plat::classlib::StreamProperty& p : tree.Properties)
          if (SameText(p.Name, "Bitmap.PNG") && p.Value.Type == plat::classlib::ValueType::Binary)
            comment.PictureFile = std::get<plat::classlib::Bytes>(std::move(p.Value.Data));
        std::erase_if(tree.Properties, [](const auto& P) { return SameText(P.Name, "Bitmap.PNG"); });
      }
      // The press handler is bound when the comment joins the card, the one a comment may name: the reader would
      // look for it on the comment.
      std::erase_if(tree.Properties, [](const auto& P) { return SameText(P.Name, "OnMouseDown"); });
      read.push_back(std::move(comment));
    } catch (const std::bad_alloc&) {
      refuse(FormatMessage("there is not enough memory to load %s", {key(i)}));
    }
  }
  return read;
}

}  // namespace

// A comment as a save takes it on the main thread, to be written out off it: its component text, its picture a
// reference, with the picture's data or what that is encoded from, and where it lies.
struct TTakenComment {
  std::string Text;
  // The file it was loaded with, while it shows that picture unchanged.
  std::shared_ptr<const std::vector<uint8_t>> PictureFile;
  // Else its picture (the pixels shared until the card changes them), with a bitmap to fit it into and the codec.
  std::unique_ptr<TvxBitmap> Picture, Fitted;
  std::unique_ptr<TvxFilter> Codec;
  TvxPoint Position{};
  double Width = 0, Height = 0;
};

// The comments of the document a save takes, with what checking them against a project's bounds needs.
struct TTakenDocument {
  std::vector<TTakenComment> Comments;
  int32_t Fit = 1;
  TvxRect Region{};
};

namespace {

// The comments' items added to Lines, each checked as loading checks it: what touches no control, so that a save
// does it off the main thread.
void WriteComments(TStringList& Lines, TTakenDocument& Taken) {
  if (Taken.Comments.empty()) return;
  const int32_t fit = Taken.Fit;
  size_t text = 0;
  double coverage = 0;
  TPictureCost pictures;
  // The document's size as it will be written, its lines each with a line break.
  const std::string count = std::to_string(Taken.Comments.size());
  size_t bytes = std::string_view("count=\n").size() + count.size();
  for (const std::string& line : Lines.Items()) bytes += line.size() + 1;
  std::vector<std::string> items;
  items.reserve(Taken.Comments.size());
  for (size_t i = 0; i < Taken.Comments.size(); ++i) {
    TTakenComment& comment = Taken.Comments[i];
    const std::string written = std::move(comment.Text);
    // The line is made whole where it is written, its hexadecimal encoded into it: a document of pictures is large,
    // and is not copied again on its way to the list.
    std::string line = "item" + std::to_string(i) + "=";
    const size_t head = line.size();
    HexEncode(written, line);
    TComponentTextSize size = HexComponentTextSize(std::string_view(line).substr(head), CommentLimits);
    std::string why = TooLong(size);
    plat::classlib::StreamNode tree = why.empty() ? plat::classlib::TextToTree(written) : plat::classlib::StreamNode{};
    if (why.empty()) {
      bool picture = false;
      for (plat::classlib::StreamProperty& p : tree.Properties)
        if (SameText(p.Name, "Bitmap.PNG") && p.Value.Type == plat::classlib::ValueType::Binary) {
          p.Value = plat::classlib::StreamValue::Binary(
              comment.PictureFile ? *comment.PictureFile
              : comment.Picture   ? PictureFile(*comment.Picture, fit, *comment.Fitted, *comment.Codec)
                                  : std::vector<uint8_t>{});
          picture = true;
        }
      if (picture) {
        line.resize(head);
        HexEncode(plat::classlib::TreeToText(tree), line);
        size = HexComponentTextSize(std::string_view(line).substr(head), CommentLimits);
        why = TooLong(size);
      }
    }
    if (why.empty()) why = NotAComment(tree);
    if (const plat::classlib::StreamValue* picture = why.empty() ? PictureOf(tree) : nullptr) {
      TPictureCost cost;
      why = BadPicture(picture->BinaryData(), fit, cost);
      pictures.Read += cost.Read;
      pictures.Kept += cost.Kept;
    }
    if (!why.empty()) throw EWriteError("A comment cannot be saved: " + why);
    text += size.Text;
    if (text > MaxTextTogether)
      throw EWriteError(FormatMessage("The comments hold more than %s characters of text together, more than a "
                                      "project keeps: shorten them to save",
                                      {Decimal(int64_t(MaxTextTogether))}));
    if (const std::string much = TooManyPixels(pictures); !much.empty())
      throw EWriteError("The comments' pictures " + much +
                        ", more than a project keeps: choose smaller pictures to save");
    coverage += Coverage(comment.Position, comment.Width, comment.Height, Taken.Region);
    if (coverage > MaxCoverage)
      throw EWriteError(FormatMessage("The comments cover more than %s times the card's layer together, more than a "
                                      "project keeps: make them smaller to save",
                                      {Decimal(int64_t(MaxCoverage))}));
    bytes += line.size() + 1;
    if (bytes > MaxDocumentBytes)
      throw EWriteError(FormatMessage("The project's document would be larger than %s bytes, more than a project "
                                      "may be: choose smaller pictures or fewer comments to save",
                                      {Decimal(int64_t(MaxDocumentBytes))}));
    items.push_back(std::move(line));
  }
  Lines.SetValues("count", count);
  // Each item is a new key: added, not looked up, so a card with many comments saves in linear time.
  for (std::string& item : items) Lines.Add(std::move(item));
}

}  // namespace

void TfrmMain::TakeDocument(TStringList& Lines, TTakenDocument& Taken) {
  for (const TKey& key : SettingKeys) {
    auto& control = Need<TComponent>(key.Control);
    std::string text;
    switch (key.Kind) {
      case TKind::Switch: text = BooleanText(CheckedOf(control)); break;
      case TKind::Color: text = ColorOf(control); break;
      case TKind::Number: text = NumberOf(control); break;
      case TKind::Index: text = std::to_string(GetPropValue(control, "ItemIndex").AsInteger()); break;
      case TKind::CornerFlag: text = BoolToStr(CheckedOf(control)); break;
    }
    Lines.SetValues(key.Name, text);
  }
  Lines.SetValues("cameraz", FloatToText3D(Need<TdxVisualObject>("cameraz").RotateAngle().Z()));
  Lines.SetValues("camerax", FloatToText3D(Need<TdxVisualObject>("camerax").RotateAngle().X()));
  Lines.SetValues("camerapos", Point3DToString(Need<TdxVisualObject>("Camera1").Position().GetPoint()));

  auto& preview = Need<TvxObject>("Preview");
  std::vector<TvxObject*> comments;
  for (int i = 0; i < preview.GetChildrenCount(); ++i)
    if (IsComment(preview.GetChild(i))) comments.push_back(preview.GetChild(i));
  if (comments.empty()) return;
  // A document that loading would refuse is not written: the editor takes text of any length and pictures of any
  // size, so each comment is measured and checked as loading does.
  if (comments.size() > size_t(MaxComments))
    throw EWriteError(FormatMessage("The card holds %s comments, more than the %s a project keeps: delete some to save",
                                    {Decimal(int64_t(comments.size())), Decimal(MaxComments)}));
  Taken.Fit = CommentPictureFit();
  Taken.Region = CommentRegion();
  std::erase_if(FKeptPictures, [](const auto& K) { return !K.second.Comment; });
  Taken.Comments.reserve(comments.size());
  // Pictures are written as references while each comment is, and their files put in after: a picture written back
  // as it came is never encoded, and no picture on this thread.
  TvxPictureShare references;
  for (TvxObject* object : comments) {
    TTakenComment& taken = Taken.Comments.emplace_back();
    TMemoryStream stream;
    object->SaveToStream(stream);
    taken.Text = stream.AsString();
    const TvxVisualObject& visual = *object->GetVisual();
    taken.Position = visual.Position().GetPoint();
    taken.Width = visual.Width();
    taken.Height = visual.Height();
    if (auto* image = dynamic_cast<TvxImage*>(object); image && image->Bitmap().ConstBits()) {
      taken.PictureFile = KeptPictureFile(*image);
      if (!taken.PictureFile) {
        taken.Picture = std::make_unique<TvxBitmap>(1, 1);
        taken.Picture->Assign(&image->Bitmap());
        taken.Fitted = std::make_unique<TvxBitmap>(1, 1);
        taken.Codec = CreateDefaultFilter();
        if (!taken.Codec) throw EWriteError("A comment's picture cannot be saved: no picture codec is installed");
      }
    }
  }
}

void TfrmMain::WriteDocument(TStringList& Lines) {
  TTakenDocument taken;
  TakeDocument(Lines, taken);
  WriteComments(Lines, taken);
}

void TfrmMain::ReadDocument(const TStringList& Lines) {
  const TDocumentValues values(Lines);
  ApplyDocument(values, ReadComments(values, CommentPictureFit()));
}

void TfrmMain::ApplyDocument(const TDocumentValues& Values, std::vector<TReadComment> Comments) {
  // The comments are made first, apart from the card: a document refused for one of them changes nothing, and one
  // stopped at a bad value adds none.
  std::vector<TvxVisualObject*> comments = MakeComments(std::move(Comments));
  struct TUnshown {
    std::vector<TvxVisualObject*>& Comments;
    ~TUnshown() {
      for (auto c = Comments.rbegin(); c != Comments.rend(); ++c) (*c)->Free();
    }
  } unshown{comments};
  auto control = [&](const char* Name) -> TComponent& { return Need<TComponent>(Name); };
  auto readSwitch = [&](const char* Key, const char* Control) { SetCheckedOf(control(Control), Values.Boolean(Key)); };
  auto readNumber = [&](const char* Key, const char* Control) { SetNumberOf(control(Control), Values.Number(Key)); };
  auto readColor = [&](const char* Key, const char* Control) {
    SetColorOf(control(Control), std::string(Values.Value(Key)));
  };

  readSwitch("background", "expBackground");
  // Its handler chooses the solid background in that colour.
  readColor("backcolor", "backColorButton");
  SetCheckedOf(control(Values.Boolean("transparent") ? "backTransparent" : "backColor"), true);
  // The switch resets the three sliders when it turns off; their own keys follow.
  readSwitch("3d", "check3D");
  readNumber("3drotate", "trackRotate");
  readNumber("3dcurve", "trackCurving");
  readNumber("3dscalex", "trackScaleX");
  // The switch sets all four corner boxes; the boxes' keys follow.
  readSwitch("corners", "checkCorners");
  readNumber("cornerradius", "trackRadius");
  SetPropValue(control("cornerList"), "ItemIndex", Values.Integer("cornertype"));
  readSwitch("cornertl", "CheckBox1");
  readSwitch("cornertr", "CheckBox2");
  readSwitch("cornerbl", "CheckBox3");
  readSwitch("cornerbr", "CheckBox4");
  readSwitch("shadow", "checkGlow");
  readNumber("shadowblur", "glowTrack");
  readColor("shadowcolor", "glowColorBtn");
  readSwitch("3dshadow", "checkShadow");
  readNumber("3dshadowrotate", "shadowRotate");
  readNumber("3dshadowopacity", "shadowOpacity");
  readNumber("3dshadowblur", "shadowBlur");
  readColor("3dshadowcolor", "shadowColor");
  readSwitch("stroke", "checkStroke");
  readNumber("strokewidth", "StrokeWidthTrack");
  readColor("strokecolor", "strokeColor");
  readSwitch("reflect", "checkReflection");
  readNumber("reflectlen", "trackReflectionLength");
  readNumber("reflectop", "trackReflectionOpacity");
  readNumber("reflectoff", "trackReflectionOffset");
  Need<TdxVisualObject>("cameraz").RotateAngle().SetZ(Values.Number("cameraz"));
  Need<TdxVisualObject>("camerax").RotateAngle().SetX(Values.Number("camerax"));
  Need<TdxVisualObject>("Camera1").Position().SetPoint(Values.Point("camerapos"));
  if (!Values.Value("count").empty()) ShowComments(std::exchange(comments, {}));
}

int32_t TfrmMain::CommentPictureFit() {
  // A comment shows no more of its picture than the card's layer has pixels.
  const auto& layer = Need<TdxCustomBufferLayer>("PreviewLayer");
  return std::max({layer.BufferWidth(), layer.BufferHeight(), 1});
}

TvxRect TfrmMain::CommentRegion() {
  // The layer shows its root: the root's rectangle, seen from the card.
  auto& preview = Need<TvxVisualObject>("Preview");
  TvxObject* root = Need<TdxCustomObjectLayer>("PreviewLayer").GetRoot();
  TvxVisualObject* visual = root ? root->GetVisual() : nullptr;
  if (!visual) return preview.GetLocalRect();
  const TvxPoint a = preview.AbsoluteToLocal(visual->LocalToAbsolute({0, 0}));
  const TvxPoint b = preview.AbsoluteToLocal(visual->LocalToAbsolute({visual->Width(), visual->Height()}));
  return MakeRect(std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y));
}

std::shared_ptr<const std::vector<uint8_t>> TfrmMain::KeptPictureFile(TvxImage& AComment) {
  const TvxBitmap& bitmap = AComment.Bitmap();
  const auto at = FKeptPictures.find(&AComment);
  if (at == FKeptPictures.end()) return nullptr;
  const TKeptPicture& kept = at->second;
  if (kept.Comment.Get() == &AComment && kept.Pixels == bitmap.ConstBits() && kept.Width == bitmap.Width() &&
      kept.Height == bitmap.Height() && kept.Hash == PixelsHash(bitmap))
    return kept.Data;
  return nullptr;
}

std::vector<TvxVisualObject*> TfrmMain::MakeComments(std::vector<TReadComment> Comments) {
  const auto refuse = [](const std::string& Why) { throw EReadError(Why); };
  const auto key = [](size_t I) { return "item" + std::to_string(I); };
  // Made apart from the card, and all freed when one cannot be made.
  std::vector<TvxVisualObject*> made;
  made.reserve(Comments.size());
  struct TFreeMade {
    std::vector<TvxVisualObject*>& Made;
    bool Kept = false;
    ~TFreeMade() {
      if (Kept) return;
      for (auto c = Made.rbegin(); c != Made.rend(); ++c) (*c)->Free();
    }
  } freeMade{made};
  const TvxRect region = CommentRegion();
  double coverage = 0;
  std::vector<TKeptPicture> kept;
  for (size_t i = 0; i < Comments.size(); ++i) {
    // Ten thousand take a fraction of a second; nothing the window does meanwhile reaches a comment not yet shown.
    KeepAnswering();
    try {
      TReadComment& read = Comments[i];
      auto* comment = dynamic_cast<TvxVisualObject*>(FindClass(read.Tree.ClassName)->Create(this));
      made.push_back(comment);
      // Fully made now: the window stops telling it of others when it cannot act on them, so that taking thousands
      // of comments takes each in constant time.
      SettleListeners();
      try {
        TreeToComponent(read.Tree, *comment);
      } catch (const std::bad_alloc&) {
        throw;
      } catch (const std::exception& e) {
        refuse(FormatMessage("%s does not read as a comment: %s", {key(i), e.what()}));
      }
      if (!read.Picture.Empty()) {
        TvxBitmap& bitmap = static_cast<TvxImage*>(comment)->Bitmap();
        bitmap.AdoptPixels(std::move(read.Picture.Pixels), read.Picture.Width, read.Picture.Height);
        bitmap.OnChange(&bitmap);
        kept.push_back(TKeptPicture{TWeak<TvxVisualObject>(comment), bitmap.ConstBits(), bitmap.Width(),
                                    bitmap.Height(), PixelsHash(bitmap),
                                    std::make_shared<const std::vector<uint8_t>>(std::move(read.PictureFile))});
      }
      coverage += Coverage(comment->Position().GetPoint(), comment->Width(), comment->Height(), region);
      if (coverage > MaxCoverage)
        refuse(FormatMessage("the comments up to %s cover more than %s times the card's layer, more than a project "
                             "keeps",
                             {key(i), Decimal(int64_t(MaxCoverage))}));
    } catch (const std::bad_alloc&) {
      refuse(FormatMessage("there is not enough memory to load %s", {key(i)}));
    }
  }
  // The texts on the card are laid out now rather than all in the frame that first shows them (ten thousand take it
  // seconds), until as much is laid out ahead as the layouts kept can hold. Apart from the making: their memory
  // between the comments' would slow every later walk over the comments.
  for (TvxVisualObject* comment : made) {
    auto* text = dynamic_cast<TvxText*>(comment);
    if (!text || !(Coverage(text->Position().GetPoint(), text->Width(), text->Height(), region) > 0)) continue;
    KeepAnswering();
    // A long text is laid out in steps of a few lines, the loop answering between.
    if (!text->LayOut([this] { KeepAnswering(); })) break;
  }
  freeMade.Kept = true;
  std::erase_if(FKeptPictures, [](const auto& K) { return !K.second.Comment; });
  for (TKeptPicture& k : kept) {
    const TvxVisualObject* comment = k.Comment.Get();
    FKeptPictures.insert_or_assign(comment, std::move(k));
  }
  return made;
}

void TfrmMain::ShowComments(std::vector<TvxVisualObject*> Comments) {
  // The frame hides, and no comment stays selected without it.
  EnsureSelection();
  DeselectComment();
  auto& preview = Need<TvxVisualObject>("Preview");
  // Each comment joining the card would repaint it, walking all of its children: they join under the host's update
  // lock, and the card is repainted once.
  IvxScene* host = preview.Scene();
  const bool lock = host && !host->GetDisableUpdate();
  const TWeak<TComponent> hostAlive(host ? host->GetComponent() : nullptr);
  if (lock) host->BeginUpdate();
  const auto showComments = [&] {
    if (lock && hostAlive) host->EndUpdateNoInvalidate();
    preview.InvalidateUpdateRect();
    preview.UpdateEffects();
    RepaintPreview();
  };
  std::vector<TWeak<TvxVisualObject>> joined(Comments.begin(), Comments.end());
  try {
    for (TvxVisualObject* comment : Comments) {
      comment->SetParent(&preview);
      comment->OnMouseDown.Bind(this, &TfrmMain::CommentMouseDown);
    }
  } catch (...) {
    // All or none: those that joined leave again.
    for (auto c = joined.rbegin(); c != joined.rend(); ++c)
      if (TvxVisualObject* comment = c->Get()) comment->Free();
    showComments();
    throw;
  }
  showComments();
}

// Marks a load or a save under way while it lives: the window answers meanwhile, and refuses a second.
class TfrmMain::TDocumentWork {
 public:
  TDocumentWork(TfrmMain& AForm, TDocumentWorkKind AKind, const std::string& AFileName) : FForm(AForm) {
    FForm.RefuseDuringDocumentWork(AKind);
    FForm.FDocumentWork = {AKind, AFileName};
  }
  ~TDocumentWork() { FForm.FDocumentWork = {}; }
  TDocumentWork(const TDocumentWork&) = delete;
  TDocumentWork& operator=(const TDocumentWork&) = delete;

 private:
  TfrmMain& FForm;
};

void TfrmMain::RefuseDuringDocumentWork(TDocumentWorkKind AKind) const {
  if (FDocumentWork.Kind == TDocumentWorkKind::None) return;
  const std::string message =
      FormatMessage(FDocumentWork.Kind == TDocumentWorkKind::Load
                        ? "A project is still being loaded from \"%s\": try again once it has loaded"
                        : "A project is still being saved to \"%s\": try again once it is saved",
                    {FDocumentWork.FileName});
  if (AKind == TDocumentWorkKind::Save) throw EWriteError(message);
  throw EReadError(message);
}

namespace {

// Runs Work, naming document FileName in what it raises.
template <class TWork>
auto InDocument(const std::string& FileName, TWork&& Work) {
  try {
    return Work();
  } catch (const EConvertError& e) {
    throw EConvertError(FormatMessage("In \"%s\", %s", {FileName, e.what()}));
  } catch (const EReadError& e) {
    throw EReadError(FormatMessage("In \"%s\", %s", {FileName, e.what()}));
  } catch (const std::bad_alloc&) {
    throw EReadError(FormatMessage("\"%s\" cannot be loaded: there is not enough memory", {FileName}));
  }
}

}  // namespace

void TfrmMain::SaveDocument(const std::string& FileName) {
  const TDocumentWork work(*this, TDocumentWorkKind::Save, FileName);
  TStringList lines;
  TTakenDocument taken;
  TakeDocument(lines, taken);
  // The window answers while the document is made and written: a document of many pictures takes seconds to make,
  // a save may wait a few seconds for another's, and a large document takes a while to reach the disk.
  WithTheLoopRunning([&] {
    WriteComments(lines, taken);
    lines.SaveToFile(FileName);
  });
}

void TfrmMain::LoadDocument(const std::string& FileName) {
  RefuseDuringDocumentWork(TDocumentWorkKind::Load);
  try {
    const TDocumentWork work(*this, TDocumentWorkKind::Load, FileName);
    const int32_t fit = CommentPictureFit();
    TStringList lines;
    std::optional<TDocumentValues> values;
    std::vector<TReadComment> comments;
    // The file is read and its comments decoded with the window answering (a document of pictures takes seconds);
    // making them and setting the controls is left to this thread.
    WithTheLoopRunning([&] {
      lines.LoadFromFile(FileName, MaxDocumentBytes, [&](std::string_view Head) {
        if (!StartsLikeDocument(Head)) throw EReadError(FormatMessage("\"%s\" is not a project document", {FileName}));
      });
      values.emplace(lines);
      comments = InDocument(FileName, [&] { return ReadComments(*values, fit); });
    });
    // The values before a bad one stay applied; the message says in which document the bad one is.
    InDocument(FileName, [&] { ApplyDocument(*values, std::move(comments)); });
    // The card with its comments is painted here, the loop answering between bands, rather than all in the next
    // frame (ten thousand texts held it for 0.36 s).
    PaintPreviewInSteps();
  } catch (const EConvertError& e) {
    RaiseNamingCutSave(e, FileName);
  } catch (const EReadError& e) {
    RaiseNamingCutSave(e, FileName);
  } catch (const EStreamError& e) {
    RaiseNamingCutSave(e, FileName);
  } catch (const std::bad_alloc&) {
    throw EReadError(FormatMessage("\"%s\" cannot be loaded: there is not enough memory", {FileName}));
  }
}

void TfrmMain::btnSaveClick(TPersistent*) {
  RefuseDuringDocumentWork(TDocumentWorkKind::Save);
  auto& dialog = Need<TSaveDialog>("SaveDialog1");
  dialog.SetFilter(DocumentFilter);
  dialog.SetDefaultExt("lmtp");
  // Replacing a document asks first: nothing is lost by a slip of the hand.
  TOpenOptions options = dialog.Options();
  options.Include(ofOverwritePrompt);
  dialog.SetOptions(options);
  if (!dialog.Execute()) return;
  FFileName = dialog.FileName();
  SaveDocument(FFileName);
}

void TfrmMain::btnLoadClick(TPersistent*) {
  RefuseDuringDocumentWork(TDocumentWorkKind::Load);
  auto& dialog = Need<TOpenDialog>("OpenDialog2");
  dialog.SetFilter(DocumentFilter);
  if (!dialog.Execute()) return;
  FFileName = dialog.FileName();
  LoadDocument(FFileName);
}
