// Project documents: the settings panel's values, the camera and the comments as name=value lines. Loading sets
// the controls, so their own change handlers apply the values, as if the user had set them in the document's order.
#include <algorithm>
#include <utility>

#include "DocumentText.h"
#include "MainForm.h"
#include "classlib/Errors.h"
#include "classlib/Properties.h"
#include "classlib/Stream.h"
#include "classlib/StreamText.h"
#include "foundation/Bitmap.h"
#include "model/Registry.h"
#include "objects/BufferLayer.h"
#include "objects/VisualObject.h"
#include "scene/Dialogs.h"
#include "values/Text3D.h"
#include "visual/Image.h"
#include "visual/Text.h"

namespace {

// The controls are reached through their published properties, whichever kind of control holds them.
bool CheckedOf(TComponent& Control) { return GetPropValue(Control, "IsChecked").AsBoolean(); }
void SetCheckedOf(TComponent& Control, bool Value) { SetPropValue(Control, "IsChecked", Value); }
std::string ColorOf(TComponent& Control) { return GetPropValue(Control, "Color").AsString(); }
void SetColorOf(TComponent& Control, const std::string& Value) { SetPropValue(Control, "Color", Value); }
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
// before it is read, so a name that leads to something endless costs nothing.
constexpr size_t MaxDocumentBytes = size_t(256) << 20;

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

// The properties the program writes for a comment, as the editor and the frame set them, with the class that has
// each (nil for both); a document's comment sets no other. The press handler is the one the load binds anyway.
struct TCommentProperty {
  const char* Path;
  const char* Class;
};
constexpr TCommentProperty CommentProperties[] = {
    {"BindingName", nullptr}, {"Position.Point", nullptr}, {"Width", nullptr},         {"Height", nullptr},
    {"OnMouseDown", nullptr}, {"Text", "TvxText"},         {"Fill.Color", "TvxText"},  {"Font.Family", "TvxText"},
    {"Font.Size", "TvxText"}, {"Font.Style", "TvxText"},   {"Bitmap.PNG", "TvxImage"},
};

// Past these a comment is none the program writes, and it is refused before its text is decoded: the characters of
// its strings together (a text typed or pasted into the editor; a card shows a few hundred, and a comment of this
// many takes a fraction of a second to make, where 100 MB took 25 s and 1.1 GB), and those of everything else but
// its picture's data (the program writes a few hundred). A picture is bounded by the document's size alone.
constexpr TComponentTextSize MaxCommentSize{size_t(1) << 20, size_t(64) << 10};

// Why a comment's component tree is none the program writes, or "" for one it does: an unnamed text or picture with
// nothing under it, setting only what the editor sets. Its only event is the card's press handler; it names no
// other component, offers itself as no style and binds to no resource of the program.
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
    const bool written = std::any_of(std::begin(CommentProperties), std::end(CommentProperties), [&](const auto& c) {
      return SameText(p.Name, c.Path) && (!c.Class || cls->Name() == c.Class);
    });
    if (!written) {
      const TPropInfo* prop = PropertyAt(*cls, p.Name);
      const size_t dot = p.Name.rfind('.');
      if (SameText(std::string_view(p.Name).substr(dot + 1), "ResourceName"))
        return dot == std::string::npos ? "it names itself as a style" : "its " + p.Name + " names a resource";
      if (prop && prop->Kind == TPropKind::Component) return "its " + p.Name + " names another component";
      if (prop && prop->Kind == TPropKind::Method) return "its " + p.Name + " is bound to a handler of the window";
      return "its " + p.Name + " is set, which the program never writes";
    }
    if (SameText(p.Name, "OnMouseDown") &&
        !(p.Value.Type == plat::classlib::ValueType::Ident && SameText(p.Value.Text(), "CommentMouseDown")))
      return "its OnMouseDown is bound to a handler of the window";
    if (SameText(p.Name, "BindingName") && !(p.Value.IsByteString() && p.Value.Text() == binding))
      return "its BindingName is not '" + binding + "'";
  }
  return {};
}

}  // namespace

void TfrmMain::WriteDocument(TStringList& Lines) {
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
  Lines.SetValues("count", std::to_string(comments.size()));
  // Each item is a new key: added, not looked up, so a card with many comments saves in linear time.
  for (size_t i = 0; i < comments.size(); ++i) {
    TMemoryStream text;
    comments[i]->SaveToStream(text);
    std::string hex = HexEncode(text.AsString());
    // A document that loading would refuse is not written: the editor takes any length of text.
    const TComponentTextSize size = HexComponentTextSize(hex, MaxCommentSize);
    if (size.Strings > MaxCommentSize.Strings || size.Other > MaxCommentSize.Other)
      throw EWriteError(FormatMessage("A comment holds more than %s characters of text, more than a project keeps: "
                                      "shorten it to save",
                                      {std::to_string(MaxCommentSize.Strings)}));
    Lines.Add("item" + std::to_string(i) + "=" + std::move(hex));
  }
}

void TfrmMain::ReadDocument(const TStringList& Lines) {
  const TDocumentValues values(Lines);
  auto control = [&](const char* Name) -> TComponent& { return Need<TComponent>(Name); };
  auto readSwitch = [&](const char* Key, const char* Control) { SetCheckedOf(control(Control), values.Boolean(Key)); };
  auto readNumber = [&](const char* Key, const char* Control) { SetNumberOf(control(Control), values.Number(Key)); };
  auto readColor = [&](const char* Key, const char* Control) {
    SetColorOf(control(Control), std::string(values.Value(Key)));
  };

  readSwitch("background", "expBackground");
  // Its handler chooses the solid background in that colour.
  readColor("backcolor", "backColorButton");
  SetCheckedOf(control(values.Boolean("transparent") ? "backTransparent" : "backColor"), true);
  // The switch resets the three sliders when it turns off; their own keys follow.
  readSwitch("3d", "check3D");
  readNumber("3drotate", "trackRotate");
  readNumber("3dcurve", "trackCurving");
  readNumber("3dscalex", "trackScaleX");
  // The switch sets all four corner boxes; the boxes' keys follow.
  readSwitch("corners", "checkCorners");
  readNumber("cornerradius", "trackRadius");
  SetPropValue(control("cornerList"), "ItemIndex", values.Integer("cornertype"));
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
  Need<TdxVisualObject>("cameraz").RotateAngle().SetZ(values.Number("cameraz"));
  Need<TdxVisualObject>("camerax").RotateAngle().SetX(values.Number("camerax"));
  Need<TdxVisualObject>("Camera1").Position().SetPoint(values.Point("camerapos"));
  ReadComments(values);
}

void TfrmMain::ReadComments(const TDocumentValues& Values) {
  if (Values.Value("count").empty()) return;
  // The frame hides, and no comment stays selected without it.
  EnsureSelection();
  DeselectComment();
  const int32_t count = Values.Integer("count");
  auto& preview = Need<TvxVisualObject>("Preview");
  // Each comment joining the card would repaint it, walking all of its children: they join under the host's update
  // lock, and the card is repainted once, also when a bad item stops the load.
  IvxScene* host = preview.Scene();
  const bool lock = host && !host->GetDisableUpdate();
  const TWeak<TComponent> hostAlive(host ? host->GetComponent() : nullptr);
  if (lock) host->BeginUpdate();
  // A comment shows no more of its picture than the card's layer has pixels: pictures decode reduced to that as
  // they come, so a few kilobytes of document cannot make gigabytes of picture.
  const auto& layer = Need<TdxCustomBufferLayer>("PreviewLayer");
  const TvxPictureFit fit(std::max(layer.BufferWidth(), layer.BufferHeight()));
  const auto showComments = [&] {
    if (lock && hostAlive) host->EndUpdateNoInvalidate();
    preview.InvalidateUpdateRect();
    preview.UpdateEffects();
    RepaintPreview();
  };
  try {
    // The count is a claim: the items present below it are read, in order, past any that are missing.
    for (const int32_t i : Values.Numbered("item", count)) {
      const std::string key = "item" + std::to_string(i);
      const auto refuse = [&](const std::string& Why) {
        throw EReadError(FormatMessage("%s is not a comment the program writes: %s", {key, Why}));
      };
      const TComponentTextSize size = HexComponentTextSize(Values.Value(key), MaxCommentSize);
      if (size.Strings > MaxCommentSize.Strings)
        refuse(FormatMessage("its text holds more than %s characters", {std::to_string(MaxCommentSize.Strings)}));
      if (size.Other > MaxCommentSize.Other)
        refuse(FormatMessage("it holds more than %s characters besides its text and its picture",
                             {std::to_string(MaxCommentSize.Other)}));
      const std::string text = Values.Decoded(key);
      // Text that does not read as a component, or names a class that is gone, is skipped.
      plat::classlib::StreamNode tree;
      try {
        tree = plat::classlib::TextToTree(text);
      } catch (const std::exception&) {
        continue;
      }
      if (!FindClass(tree.ClassName)) continue;
      // Only what the program writes as a comment is made: anything else would sit on the card unsaved and
      // unselectable, or hand the window's handlers to the document. It is refused before an object exists, so
      // a control of many thousands of items costs only the reading of its text.
      if (const std::string why = NotAComment(tree); !why.empty()) refuse(why);
      plat::classlib::Bytes binary;
      try {
        binary = plat::classlib::TreeToBinary(tree);
      } catch (const std::exception&) {
        continue;
      }
      TMemoryStream stream(std::move(binary));
      TvxObject* made = CreateObjectFromStream(this, stream);
      if (!made) continue;
      made->SetParent(&preview);
      static_cast<TvxVisualObject*>(made)->OnMouseDown.Bind(this, &TfrmMain::CommentMouseDown);
    }
  } catch (...) {
    showComments();
    throw;
  }
  showComments();
}

void TfrmMain::SaveDocument(const std::string& FileName) {
  TStringList lines;
  WriteDocument(lines);
  lines.SaveToFile(FileName);
}

void TfrmMain::LoadDocument(const std::string& FileName) {
  TStringList lines;
  lines.LoadFromFile(FileName, MaxDocumentBytes, [&](std::string_view Head) {
    if (!StartsLikeDocument(Head)) throw EReadError(FormatMessage("\"%s\" is not a project document", {FileName}));
  });
  // The values before a bad one stay applied; the message says in which document the bad one is.
  try {
    ReadDocument(lines);
  } catch (const EConvertError& e) {
    throw EConvertError(FormatMessage("In \"%s\", %s", {FileName, e.what()}));
  } catch (const EReadError& e) {
    throw EReadError(FormatMessage("In \"%s\", %s", {FileName, e.what()}));
  }
}

void TfrmMain::btnSaveClick(TPersistent*) {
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
  auto& dialog = Need<TOpenDialog>("OpenDialog2");
  dialog.SetFilter(DocumentFilter);
  if (!dialog.Execute()) return;
  FFileName = dialog.FileName();
  LoadDocument(FFileName);
}
