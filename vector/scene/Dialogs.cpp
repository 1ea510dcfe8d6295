/*
 * Runs the platform's file, folder, font and colour dialogs and message boxes for components that
 * hold the settings. Each Execute copies its settings into local values, shows the dialog over a
 * parent window, and writes the result back only after a confirmed answer and only if the
 * component still exists. The file choosers share one Execute and differ in the Run they override.
 * MessageDlg and ShowMessage instead go through the application object's message box.
 */
#include "scene/Dialogs.h"

#include <cmath>
#include <cstdlib>

#include "scene/Application.h"
#include "scene/Form.h"
#include "ui/Dialogs.h"
#include "ui/Window.h"

template <>
const TEnumNames& EnumNames<TOpenOption>() {
  // Same order as the enumerators of TOpenOption; an option added to one list needs the same
  // position in the other.
  static const TEnumNames names{
      "ofReadOnly",        "ofOverwritePrompt",    "ofHideReadOnly",     "ofNoChangeDir",       "ofShowHelp",
      "ofNoValidate",      "ofAllowMultiSelect",   "ofExtensionDifferent", "ofPathMustExist",   "ofFileMustExist",
      "ofCreatePrompt",    "ofShareAware",         "ofNoReadOnlyReturn", "ofNoTestFileCreate",  "ofNoNetworkButton",
      "ofNoLongNames",     "ofOldStyleDialog",     "ofNoDereferenceLinks", "ofEnableIncludeNotify", "ofEnableSizing",
      "ofDontAddToRecent", "ofForceShowHidden",    "ofViewDetail",       "ofAutoPreview"};
  return names;
}

template <>
const TEnumNames& EnumNames<TPlatformFontStyle>() {
  static const TEnumNames names{"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
  return names;
}

const TClassInfo& TCommonDialog::StaticClassInfo() { return ClassInfoOf<TCommonDialog>("TCommonDialog"); }
const TClassInfo& TOpenDialog::StaticClassInfo() { return ClassInfoOf<TOpenDialog>("TOpenDialog"); }
const TClassInfo& TSaveDialog::StaticClassInfo() { return ClassInfoOf<TSaveDialog>("TSaveDialog"); }
const TClassInfo& TSelectDirectoryDialog::StaticClassInfo() {
  return ClassInfoOf<TSelectDirectoryDialog>("TSelectDirectoryDialog");
}
const TClassInfo& TFont::StaticClassInfo() { return ClassInfoOf<TFont>("TFont"); }
const TClassInfo& TFontDialog::StaticClassInfo() { return ClassInfoOf<TFontDialog>("TFontDialog"); }
const TClassInfo& TColorDialog::StaticClassInfo() { return ClassInfoOf<TColorDialog>("TColorDialog"); }

void TCommonDialog::DescribeClass(TClassBuilder<TCommonDialog>& c) {
  c.Property("Title", &TCommonDialog::Title, &TCommonDialog::SetTitle);
}

// Climbs the chain of owners, so a dialog owned by a component that a form owns still finds that
// form. With no form on the way it falls back to the main form, which can be null.
TCustomForm* TCommonDialog::ParentForm() const {
  for (TComponent* c = Owner(); c; c = c->Owner())
    if (auto* form = dynamic_cast<TCustomForm*>(c)) return form;
  return Application().MainForm();
}

void TOpenDialog::DescribeClass(TClassBuilder<TOpenDialog>& c) {
  using C = TOpenDialog;
  c.Property("DefaultExt", &C::DefaultExt, &C::SetDefaultExt);
  c.Property("FileName", &C::FileName, &C::SetFileName);
  c.Property("Filter", &C::Filter, &C::SetFilter);
  c.Property("FilterIndex", &C::FilterIndex, &C::SetFilterIndex).Default(1);
  c.Property("InitialDir", &C::InitialDir, &C::SetInitialDir);
  // Equal to the initial value of FOptions in the class; change both together, or the declared
  // default no longer describes a new dialog.
  c.Property("Options", &C::Options, &C::SetOptions).Default(TOpenOptions{ofEnableSizing, ofViewDetail});
}

// Splits at the bars first, then pairs the parts. "Pictures|*.png;*.jpg|All files|*" gives four
// parts and so two entries, the first with two patterns. A last name without a partner is dropped,
// and an empty filter gives no entries.
std::vector<TOpenDialog::TFilterEntry> TOpenDialog::ParseFilter(const std::string& Filter) {
  std::vector<std::string> parts;
  size_t at = 0;
  // The bound includes the end of the string so that a bar at the very end still yields an empty
  // last part: "A|" becomes "A" and "", an entry without patterns.
  while (at <= Filter.size()) {
    const size_t bar = Filter.find('|', at);
    parts.push_back(Filter.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
    if (bar == std::string::npos) break;
    at = bar + 1;
  }
  std::vector<TFilterEntry> entries;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    TFilterEntry e{parts[i], {}};
    size_t p = 0;
    const std::string& patterns = parts[i + 1];
    while (p <= patterns.size()) {
      const size_t semi = patterns.find(';', p);
      std::string one = patterns.substr(p, semi == std::string::npos ? std::string::npos : semi - p);
      const size_t first = one.find_first_not_of(' ');
      // Trims spaces at both ends and skips blank patterns, so "*.png; ;*.jpg" gives two.
      if (first != std::string::npos) e.Patterns.push_back(one.substr(first, one.find_last_not_of(' ') - first + 1));
      if (semi == std::string::npos) break;
      p = semi + 1;
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

namespace {

plat::ui::FileDialogOptions OptionsOf(const std::string& Title, const std::string& Filter, int FilterIndex,
                                      const std::string& InitialDir, const std::string& FileName,
                                      const std::string& DefaultExt, TOpenOptions Options,
                                      const std::vector<plat::ui::FileFilter>& Filters) {
  plat::ui::FileDialogOptions o;
  o.Title = Title;
  o.Filters = Filters;
  // From counting at 1 to counting at 0: the default 1 selects Filters[0].
  o.FilterIndex = FilterIndex - 1;
  o.InitialDir = InitialDir;
  o.FileName = FileName;
  o.DefaultExt = DefaultExt;
  o.MultiSelect = Options.Contains(ofAllowMultiSelect);
  o.OverwritePrompt = Options.Contains(ofOverwritePrompt);
  (void)Filter;
  return o;
}

// A form that is absent or hidden gives null, so the dialog is then shown without a parent window.
plat::ui::Window* WindowOf(TCustomForm* Form) { return Form && Form->Visible() ? &Form->Window() : nullptr; }

}  // namespace

bool TOpenDialog::Run(std::vector<std::string>& Names) {
  std::vector<plat::ui::FileFilter> filters;
  for (const TFilterEntry& e : ParseFilter(FFilter)) filters.push_back({e.Name, e.Patterns});
  return plat::ui::RunOpenDialog(WindowOf(ParentForm()),
                                 OptionsOf(Title(), FFilter, FFilterIndex, FInitialDir, FFileName, FDefaultExt,
                                           FOptions, filters),
                                 Names);
}

void TOpenDialog::Chosen(const std::vector<std::string>& Names) {
  // Both fields are replaced together, which keeps FileName equal to the first of Files.
  FFiles = Names;
  FFileName = Names.empty() ? std::string() : Names.front();
}

bool TOpenDialog::Execute() {
  std::vector<std::string> names;
  // The component can be freed while its dialog is open, so self is tested before any member is
  // written. The names are collected in a local list, which leaves the old choice in place on a
  // cancel.
  const TWeak<TOpenDialog> self(this);
  if (!Run(names) || !self || names.empty()) return false;
  Chosen(names);
  return true;
}

bool TSaveDialog::Run(std::vector<std::string>& Names) {
  std::vector<plat::ui::FileFilter> filters;
  for (const TFilterEntry& e : ParseFilter(Filter())) filters.push_back({e.Name, e.Patterns});
  std::string name;
  if (!plat::ui::RunSaveDialog(WindowOf(ParentForm()),
                               OptionsOf(Title(), Filter(), FilterIndex(), InitialDir(), FileName(), DefaultExt(),
                                         Options(), filters),
                               name))
    return false;
  // A save yields exactly one name, wrapped in a list so that the inherited Execute can store it
  // like an open.
  Names = {name};
  return true;
}

bool TSelectDirectoryDialog::Run(std::vector<std::string>& Names) {
  std::string folder;
  // There are no filters here; the index 1 merely becomes 0 in OptionsOf.
  if (!plat::ui::RunFolderDialog(WindowOf(ParentForm()),
                                 OptionsOf(Title(), "", 1, InitialDir(), FileName(), "", Options(), {}), folder))
    return false;
  Names = {folder};
  return true;
}

void TFont::DescribeClass(TClassBuilder<TFont>& c) {
  c.Property("Color", &TFont::Color, &TFont::SetColor).Default(0);
  // Layouts carry the height, not the size: a Height of -13 is stored as Size 13.
  c.Property("Height", &TFont::Height, &TFont::SetHeight).NoDefault();
  c.Property("Name", &TFont::Name, &TFont::SetName);
  c.Property("Style", &TFont::Style, &TFont::SetStyle).Default(TPlatformFontStyles{});
}

void TFont::Assign(const TPersistent* Source) {
  if (auto* f = dynamic_cast<const TFont*>(Source)) {
    FName = f->FName;
    FSize = f->FSize;
    FStyle = f->FStyle;
    FColor = f->FColor;
    return;
  }
  // Any source that is not a TFont, null included, is left to the base class.
  TPersistent::Assign(Source);
}

void TFontDialog::DescribeClass(TClassBuilder<TFontDialog>& c) {
  c.Property("Font", &TFontDialog::Font, &TFontDialog::SetFont);
}

TFontDialog::TFontDialog(TComponent* AOwner) : TCommonDialog(AOwner), FFont(std::make_unique<TFont>()) {}

bool TFontDialog::Execute() {
  // A positive Height makes Size negative (12 gives -12), so the dialog gets the absolute value.
  plat::ui::FontChoice choice{FFont->Name(), double(std::abs(FFont->Size())), FFont->Style().Contains(fsBold),
                              FFont->Style().Contains(fsItalic)};
  const TWeak<TFontDialog> self(this);
  if (!plat::ui::RunFontDialog(WindowOf(ParentForm()), Title(), choice) || !self) return false;
  FFont->SetName(choice.Family);
  // The dialog's size can be fractional while Size is whole: 10.6 is stored as 11.
  FFont->SetSize(int(std::lround(choice.Size)));
  // The dialog answers only bold and italic, so just those two are cleared and set again;
  // underline and strikeout survive.
  TPlatformFontStyles style = FFont->Style() - TPlatformFontStyles{fsBold, fsItalic};
  if (choice.Bold) style.Include(fsBold);
  if (choice.Italic) style.Include(fsItalic);
  FFont->SetStyle(style);
  return true;
}

void TColorDialog::DescribeClass(TClassBuilder<TColorDialog>& c) {
  c.Property("Color", &TColorDialog::Color, &TColorDialog::SetColor).Default(0);
}

TColor TColorDialog::Color() const {
  // Swaps red and blue and drops the opacity: an AlphaColor of 0xFF112233 reads as 0x00332211.
  return (FAlphaColor & 0xFF) << 16 | (FAlphaColor & 0xFF00) | ((FAlphaColor >> 16) & 0xFF);
}

void TColorDialog::SetColor(TColor Value) {
  // The reverse swap, with full opacity: 0x00332211 becomes 0xFF112233. An opacity chosen earlier
  // is lost when the colour is set this way.
  FAlphaColor = 0xFF000000u | (Value & 0xFF) << 16 | (Value & 0xFF00) | ((Value >> 16) & 0xFF);
}

bool TColorDialog::Execute() {
  // The dialog works on a copy, so a cancel leaves FAlphaColor as it was.
  uint32_t color = FAlphaColor;
  const TWeak<TColorDialog> self(this);
  if (!plat::ui::RunColorDialog(WindowOf(ParentForm()), Title(), true, color) || !self) return false;
  FAlphaColor = color;
  return true;
}

template <>
const TEnumNames& EnumNames<TMsgDlgType>() {
  static const TEnumNames names{"mtWarning", "mtError", "mtInformation", "mtConfirmation", "mtCustom"};
  return names;
}

template <>
const TEnumNames& EnumNames<TMsgDlgBtn>() {
  static const TEnumNames names{"mbYes", "mbNo", "mbOK", "mbCancel"};
  return names;
}

int MessageDlg(const std::string& Caption, const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons) {
  int flags = MB_OK;
  // Yes and No count only as a pair. A set with just mbYes falls through to a single OK button and
  // answers mrOk; mbYes with mbCancel gives OK and Cancel.
  if (Buttons.Contains(mbYes) && Buttons.Contains(mbNo))
    flags = Buttons.Contains(mbCancel) ? MB_YESNOCANCEL : MB_YESNO;
  else if (Buttons.Contains(mbCancel))
    flags = MB_OKCANCEL;
  switch (DlgType) {
    case mtWarning: flags |= MB_ICONWARNING; break;
    case mtError: flags |= MB_ICONERROR; break;
    case mtInformation: flags |= MB_ICONINFORMATION; break;
    case mtConfirmation: flags |= MB_ICONQUESTION; break;
    // mtCustom adds no icon.
    default: break;
  }
  // MessageBox takes the text before the caption, the reverse of this function's order.
  switch (Application().MessageBox(Msg, Caption, flags)) {
    case IDOK: return mrOk;
    case IDYES: return mrYes;
    case IDNO: return mrNo;
    default: return mrCancel;
  }
}

int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons) {
  return MessageDlg(Application().Title(), Msg, DlgType, Buttons);
}

void ShowMessage(const std::string& Msg) { Application().MessageBox(Msg, Application().Title(), MB_OK); }
