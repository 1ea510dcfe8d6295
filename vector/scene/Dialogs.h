#pragma once
// The desktop's choosers as components a layout can hold: open, save, select folder, font and colour, each shown
// modal over the form that owns it by Execute, which answers whether the user confirmed. A cancelled dialog
// changes none of its values. Plus the message box.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "foundation/Font.h"

class TCustomForm;

class TCommonDialog : public TComponent {
  DECLARE_CLASS(TCommonDialog, TComponent)
  static void DescribeClass(TClassBuilder<TCommonDialog>& c);

 public:
  explicit TCommonDialog(TComponent* AOwner) : TComponent(AOwner) {}
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& Value) { FTitle = Value; }
  virtual bool Execute() = 0;

 protected:
  // The form the dialog is shown over: its owner's, when that is a form.
  TCustomForm* ParentForm() const;

 private:
  std::string FTitle;
};

enum TOpenOption {
  ofReadOnly,
  ofOverwritePrompt,
  ofHideReadOnly,
  ofNoChangeDir,
  ofShowHelp,
  ofNoValidate,
  ofAllowMultiSelect,
  ofExtensionDifferent,
  ofPathMustExist,
  ofFileMustExist,
  ofCreatePrompt,
  ofShareAware,
  ofNoReadOnlyReturn,
  ofNoTestFileCreate,
  ofNoNetworkButton,
  ofNoLongNames,
  ofOldStyleDialog,
  ofNoDereferenceLinks,
  ofEnableIncludeNotify,
  ofEnableSizing,
  ofDontAddToRecent,
  ofForceShowHidden,
  ofViewDetail,
  ofAutoPreview
};
template <>
const TEnumNames& EnumNames<TOpenOption>();
using TOpenOptions = TSet<TOpenOption>;

// Filter: "Pictures|*.png;*.jpg|All files|*", pairs of a name and its patterns; FilterIndex counts from 1.
class TOpenDialog : public TCommonDialog {
  DECLARE_CLASS(TOpenDialog, TCommonDialog)
  static void DescribeClass(TClassBuilder<TOpenDialog>& c);

 public:
  explicit TOpenDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}

  const std::string& DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const std::string& Value) { FDefaultExt = Value; }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& Value) { FFileName = Value; }
  const std::string& Filter() const { return FFilter; }
  void SetFilter(const std::string& Value) { FFilter = Value; }
  int FilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(int Value) { FFilterIndex = Value; }
  const std::string& InitialDir() const { return FInitialDir; }
  void SetInitialDir(const std::string& Value) { FInitialDir = Value; }
  TOpenOptions Options() const { return FOptions; }
  void SetOptions(TOpenOptions Value) { FOptions = Value; }
  // Every file chosen by the last confirmed Execute (FileName is the first).
  const std::vector<std::string>& Files() const { return FFiles; }

  bool Execute() override;

 protected:
  // Shows the platform dialog; answers the chosen names.
  virtual bool Run(std::vector<std::string>& Names);
  void Chosen(const std::vector<std::string>& Names);
  struct TFilterEntry {
    std::string Name;
    std::vector<std::string> Patterns;
  };
  static std::vector<TFilterEntry> ParseFilter(const std::string& Filter);

 private:
  std::string FDefaultExt;
  std::string FFileName;
  std::string FFilter;
  int FFilterIndex = 1;
  std::string FInitialDir;
  TOpenOptions FOptions{ofEnableSizing, ofViewDetail};
  std::vector<std::string> FFiles;
};

// Adds DefaultExt to a name typed without an extension; with ofOverwritePrompt, replacing a file asks first.
class TSaveDialog : public TOpenDialog {
  DECLARE_CLASS(TSaveDialog, TOpenDialog)

 public:
  explicit TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}

 protected:
  bool Run(std::vector<std::string>& Names) override;
};

// FileName is the chosen folder.
class TSelectDirectoryDialog : public TOpenDialog {
  DECLARE_CLASS(TSelectDirectoryDialog, TOpenDialog)

 public:
  explicit TSelectDirectoryDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}

 protected:
  bool Run(std::vector<std::string>& Names) override;
};

// A colour of the class library: 0x00BBGGRR.
using TColor = uint32_t;

template <>
const TEnumNames& EnumNames<TPlatformFontStyle>();

// Height is the negative of Size (the class library's character height).
class TFont : public TPersistent {
  DECLARE_CLASS(TFont, TPersistent)
  static void DescribeClass(TClassBuilder<TFont>& c);

 public:
  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }
  int Size() const { return FSize; }
  void SetSize(int Value) { FSize = Value; }
  int Height() const { return -FSize; }
  void SetHeight(int Value) { FSize = -Value; }
  TPlatformFontStyles Style() const { return FStyle; }
  void SetStyle(TPlatformFontStyles Value) { FStyle = Value; }
  TColor Color() const { return FColor; }
  void SetColor(TColor Value) { FColor = Value; }
  void Assign(const TPersistent* Source) override;

 private:
  std::string FName = "Sans";
  int FSize = 10;
  TPlatformFontStyles FStyle;
  TColor FColor = 0;
};

class TFontDialog : public TCommonDialog {
  DECLARE_CLASS(TFontDialog, TCommonDialog)
  static void DescribeClass(TClassBuilder<TFontDialog>& c);

 public:
  explicit TFontDialog(TComponent* AOwner);
  TFont& Font() const { return *FFont; }
  void SetFont(const TFont& Value) { FFont->Assign(&Value); }
  bool Execute() override;

 private:
  std::unique_ptr<TFont> FFont;
};

// Color is the class library's colour; AlphaColor the same choice with its opacity, as 0xAARRGGBB.
class TColorDialog : public TCommonDialog {
  DECLARE_CLASS(TColorDialog, TCommonDialog)
  static void DescribeClass(TClassBuilder<TColorDialog>& c);

 public:
  explicit TColorDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}
  TColor Color() const;
  void SetColor(TColor Value);
  uint32_t AlphaColor() const { return FAlphaColor; }
  void SetAlphaColor(uint32_t Value) { FAlphaColor = Value; }
  bool Execute() override;

 private:
  uint32_t FAlphaColor = 0xFF000000;
};

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel };
using TMsgDlgButtons = TSet<TMsgDlgBtn>;
template <>
const TEnumNames& EnumNames<TMsgDlgType>();
template <>
const TEnumNames& EnumNames<TMsgDlgBtn>();

// A message box over the main form; answers mrOk, mrCancel, mrYes or mrNo (closing it: mrCancel, or mrNo when it
// has no Cancel button).
int MessageDlg(const std::string& Caption, const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons);
int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons);
void ShowMessage(const std::string& Msg);
