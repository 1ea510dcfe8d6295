#pragma once
// What the text controls share: a caret and a selection over lines of UTF-16 text that move by whole characters (a
// surrogate pair or a character with its combining marks is one) and by words, edits that undo, the view that
// draws the lines with their selection and carries the caret, and the editing that works them from the pointer,
// the keys and the clipboard. The editor works on its control's lines; the control tells it of changes made from
// outside and redraws after its edits.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Canvas.h"
#include "foundation/Font.h"
#include "foundation/WideStrings.h"
#include "visual/VisualObject.h"

class TvxText;

// A place between two UTF-16 units of a line.
struct TvxTextPos {
  int Line = 0;
  int Col = 0;
  friend bool operator==(const TvxTextPos&, const TvxTextPos&) = default;
  friend bool operator<(const TvxTextPos& A, const TvxTextPos& B) {
    return A.Line < B.Line || (A.Line == B.Line && A.Col < B.Col);
  }
};

class TvxTextEditor {
 public:
  // ALines outlives the editor. A single-line editor keeps every break out of its one line.
  TvxTextEditor(TvxWideStrings& ALines, bool AMultiLine);

  bool MultiLine() const { return FMultiLine; }
  TvxWideStrings& Lines() const { return FLines; }
  // An empty list reads as one empty line.
  int LineCount() const;
  const std::u16string& Line(int ALine) const;
  // The whole text, lines joined with LF.
  std::u16string Text() const;

  // Measuring, in the editor's font. Line ALine spans y from ALine * LineHeight(); x runs from the line's start.
  const TvxFont& Font() const { return *FFont; }
  void SetFont(const TvxFont& AFont);
  float LineHeight() const;
  const std::vector<TvxCaretStop>& Stops(int ALine);
  float LineWidth(int ALine);
  float MaxLineWidth();
  // The caret place nearest to the point.
  TvxTextPos PosAt(float X, float Y);
  // The top of a caret standing at APos.
  TvxPoint PointOf(TvxTextPos APos);

  // Caret and selection: the selection runs from the anchor to the caret.
  TvxTextPos Caret() const { return FCaret; }
  TvxTextPos Anchor() const { return FAnchor; }
  bool HasSelection() const { return !(FCaret == FAnchor); }
  TvxTextPos SelStart() const { return FCaret < FAnchor ? FCaret : FAnchor; }
  TvxTextPos SelEnd() const { return FCaret < FAnchor ? FAnchor : FCaret; }
  std::u16string SelectedText() const;
  // Moves the caret to the nearest place it may stand; AExtend keeps the anchor. Answers whether anything moved.
  bool SetCaret(TvxTextPos APos, bool AExtend);
  void SelectAll();
  // The word around APos, or just the caret there when none is.
  void SelectWordAt(TvxTextPos APos);
  // Neighbouring places, line ends crossed in a multi-line editor.
  TvxTextPos NextPos(TvxTextPos APos);
  TvxTextPos PrevPos(TvxTextPos APos);
  TvxTextPos NextWordEnd(TvxTextPos APos);
  TvxTextPos PrevWordStart(TvxTextPos APos);
  TvxTextPos LineEnd(int ALine) const { return {ALine, int(Line(ALine).size())}; }
  TvxTextPos TextEnd() const { return LineEnd(LineCount() - 1); }
  // ADelta lines up (negative) or down, keeping the column a run of such moves started from.
  TvxTextPos LinesAway(TvxTextPos APos, int ADelta);
  // Forgets that column: every move but a vertical one does.
  void ForgetColumn() { FColumnX = -1; }

  // Edits, each kept for undo. Typed text replaces the selection; line breaks (LF, CR LF, CR and the Unicode line
  // and paragraph separators) break lines in a multi-line editor and become spaces in a single-line one. Each
  // answers whether the text changed.
  enum TEditKind { ekTyping, ekDeleteBack, ekDeleteForward, ekOther };
  bool Insert(std::u16string_view AText, TEditKind AKind = ekOther);
  // AText with its line breaks as this editor keeps them.
  std::u16string Normalised(std::u16string_view AText) const;
  bool DeleteSelection();
  // The selection, or else what lies between the caret and the place AWord or not a word or a character away.
  bool DeleteBackward(bool AWord);
  bool DeleteForward(bool AWord);
  // Takes back the last group of edits (typing runs on until a move or another kind of edit); the caret and the
  // selection come back as they were before it.
  bool Undo();
  bool CanUndo() const { return !FUndo.empty(); }
  // Any move of the caret ends the current group of edits.
  void EndEditGroup() { FGroupOpen = false; }

  // The keys every text control takes: moves by character, word, line end and (in a multi-line editor) line and
  // page, Shift extending the selection; Backspace and Delete (by word with Ctrl); Enter in a multi-line editor;
  // Ctrl+A, Ctrl+Z; typed characters, a surrogate pair waiting for its second half. Keys it takes are cleared.
  // APageLines is how many lines a page key moves. Answers what the control has to do.
  enum TKeyResult { krNone, krMoved, krChanged, krCopy, krCut, krPaste, krTyped };
  TKeyResult HandleKey(uint16_t& Key, char16_t& KeyChar, TShiftState Shift, int APageLines, std::u16string& ATyped);

  // The lines were changed from outside: measurements, the caret and the undo history no longer apply.
  void LinesReplaced();
  // Set while the editor changes the lines itself.
  bool Editing() const { return FEditing; }

 private:
  struct TEdit {
    TvxTextPos At;
    std::u16string Removed;
    std::u16string Inserted;
    TvxTextPos CaretBefore;
    TvxTextPos AnchorBefore;
    TEditKind Kind;
  };
  // Replaces the text between AFrom and ATo (in order) with AText (breaks as LF); answers where it ends.
  TvxTextPos Replace(TvxTextPos AFrom, TvxTextPos ATo, std::u16string_view AText);
  std::u16string TextBetween(TvxTextPos AFrom, TvxTextPos ATo) const;
  // Replaces with undo; the caret goes to the end of the new text.
  bool Edit(TvxTextPos AFrom, TvxTextPos ATo, std::u16string_view AText, TEditKind AKind);
  TvxTextPos Snapped(TvxTextPos APos);
  void DropWidths();
  void TrimUndo();

  TvxWideStrings& FLines;
  const bool FMultiLine;
  std::unique_ptr<TvxFont> FFont;
  TvxTextPos FCaret;
  TvxTextPos FAnchor;
  float FColumnX = -1;
  // Widths by line, negative while unmeasured; the widest is known while FMaxValid.
  std::vector<float> FWidths;
  float FMaxWidth = 0;
  bool FMaxValid = false;
  // Caret stops of the lines last asked for, by their text.
  struct TStopsEntry {
    std::u16string Text;
    std::vector<TvxCaretStop> Stops;
  };
  std::deque<TStopsEntry> FStops;
  std::deque<TEdit> FUndo;
  size_t FUndoUnits = 0;
  bool FGroupOpen = false;
  bool FEditing = false;
  char16_t FHighSurrogate = 0;
};

// Draws an editor's lines, the selection under them, in the colours its control gives, and carries the caret. Line
// 0 starts at Origin, in the view's own coordinates; only the lines inside the area being painted are drawn.
class TvxTextView : public TvxVisualObject {
  DECLARE_CLASS(TvxTextView, TvxVisualObject)

 public:
  explicit TvxTextView(TComponent* AOwner);

  // The editor lives as long as the control that owns the view.
  void SetEditor(TvxTextEditor* AEditor) { FEditor = AEditor; }

  TvxPoint Origin() const { return FOrigin; }
  void SetOrigin(const TvxPoint& Value);
  TvxColor TextColor() const { return FTextColor; }
  void SetTextColor(TvxColor Value);
  // The caret follows the editor's; it shows while AShow.
  void UpdateCaret(bool AShow);

  void Paint() override;

 protected:
  ~TvxTextView() override = default;

 private:
  // The part of the view that the paint under way covers, own coordinates.
  TvxRect PaintedArea();

  TvxTextEditor* FEditor = nullptr;
  TvxPoint FOrigin{0, 0};
  TvxColor FTextColor = 0xFF000000;
};

// What a control that edits text does around the editing it shares with the other text controls.
class IvxTextEditingHost {
 public:
  // A point of the control (its own coordinates) in the coordinates of the editor's lines.
  virtual TvxPoint ToText(float X, float Y) = 0;
  // Shows the caret where the editor has it and keeps it in view; after every move and edit.
  virtual void Follow() = 0;
  // After an edit by the user; AChanged when the text changed.
  virtual void Edited(bool AChanged) = 0;
  // After the lines were changed from outside; the caret stands at the end of the text by then.
  virtual void LinesReplaced() = 0;
  virtual void FontChanged() = 0;
  // What typed or pasted text becomes before it goes in.
  virtual std::u16string Filtered(std::u16string_view AText) const { return std::u16string(AText); }
  // How many lines a page key moves; 0 where there are no pages.
  virtual int PageLines() { return 0; }

 protected:
  ~IvxTextEditingHost() = default;
};

// The editing every text control shares: its lines, editor, font and view, the caret placed and the selection
// made with the pointer, the keys, and the clipboard. Any call may free the control (a change handler can), and
// with it this object: nothing is touched after the host was told of a change.
class TvxTextEditing {
 public:
  // Makes the control focusable and capturing, and its view a child of it.
  TvxTextEditing(TvxVisualObject& AControl, IvxTextEditingHost& AHost, bool AMultiLine);
  TvxTextEditing(const TvxTextEditing&) = delete;
  TvxTextEditing& operator=(const TvxTextEditing&) = delete;

  TvxWideStringList& Lines() const { return *FLines; }
  TvxTextEditor& Editor() { return FEditor; }
  const TvxTextEditor& Editor() const { return FEditor; }
  TvxFont& Font() const { return *FFont; }
  TvxTextView* View() const { return FView.Get(); }
  // The view takes the colour of a style's text part.
  void TakeTextColor(const TvxText& APart);

  void SelectAll();
  void CopyToClipboard();
  void CutToClipboard();
  // The clipboard's text, filtered, replaces the selection; the event loop runs while another program hands it over.
  void PasteFromClipboard();
  bool Undo();
  // The caret to the point (the control's coordinates), the selection kept with AExtend.
  void PlaceCaret(float X, float Y, bool AExtend);

  // After the control's own handling: a left press places the caret (Shift extends the selection) and starts a
  // selection that held moves extend; a double press selects the word there.
  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y);
  void MouseMove(float X, float Y);
  void MouseUp(TMouseButton Button);
  // The editor's keys: moves, edits, clipboard shortcuts and typed text.
  void KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift);
  // A selection under way ends with the focus.
  void KillFocus();

 private:
  void LinesChanged();

  TvxVisualObject& FControl;
  IvxTextEditingHost& FHost;
  std::unique_ptr<TvxWideStringList> FLines;
  TvxTextEditor FEditor;
  std::unique_ptr<TvxFont> FFont;
  TWeak<TvxTextView> FView;
  bool FSelecting = false;
};
