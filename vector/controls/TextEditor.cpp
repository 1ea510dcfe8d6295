/*
 * Edits text held as a list of lines, paints it, and turns keys, pointer and clipboard into edits.
 * Input passes through the editing layer to the editor, which changes the lines in Replace and
 * records the change for undo; the host is then told through Edited or Follow, so that it can
 * place the caret and scroll. A change made to the list from outside arrives through its OnChange
 * instead and resets caches, undo and caret. The view only reads the editor, sharing its cached
 * widths and caret stops, and paints no more than the visible lines.
 */
#include "controls/TextEditor.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "classlib/StrUtils.h"
#include "controls/ScrollBox.h"
#include "foundation/Canvas.h"
#include "foundation/NumberText.h"
#include "ui/Desktop.h"
#include "ui/Keys.h"
#include "visual/Text.h"

namespace {

namespace keys = plat::ui::keys;

// Past this many, the oldest undo groups go; so do they while all groups hold more than this many UTF-16 units.
constexpr size_t MaxUndoGroups = 200;
// This is 4,194,304 units, or 8 MiB of char16_t, with removed and inserted text counted together.
constexpr size_t MaxUndoUnits = 4u << 20;
// Caret stops are kept for this many lines: the caret's, the selection's ends and long lines being drawn.
constexpr size_t StopsKept = 8;
// Lines wider than this are drawn in visible pieces only: the text service breaks longer unwrapped lines.
constexpr float WholeLineWidth = 2000;
// Under the selected text, in every look: the accent of the built-in styles, half covering.
constexpr TvxColor SelectionColor = 0x80F69E2D;

bool IsBreak(char16_t C) { return C == u'\n' || C == u'\r' || C == 0x2028 || C == 0x2029 || C == 0x85; }
bool IsSpace(char16_t C) { return C == u' ' || C == u'\t'; }

// A rectangle cut to B; nothing left of it when they do not meet.
void Intersected(TvxRect& A, const TvxRect& B) {
  TvxRect r;
  A = IntersectRect(r, A, B) ? r : TvxRect{0, 0, 0, 0};
}

}  // namespace

// Editor

TvxTextEditor::TvxTextEditor(TvxWideStrings& ALines, bool AMultiLine)
    : FLines(ALines), FMultiLine(AMultiLine), FFont(std::make_unique<TvxFont>()) {
  DropWidths();
}

// An empty list counts as one empty line, so the caret has a line to stand on and LineCount() - 1
// is a valid upper bound for clamping.
int TvxTextEditor::LineCount() const { return std::max(1, FLines.Count()); }

const std::u16string& TvxTextEditor::Line(int ALine) const {
  static const std::u16string none;
  return ALine >= 0 && ALine < FLines.Count() ? FLines.Strings(ALine) : none;
}

std::u16string TvxTextEditor::Text() const {
  std::u16string r;
  for (int i = 0; i < FLines.Count(); ++i) {
    if (i > 0) r += u'\n';
    r += FLines.Strings(i);
  }
  return r;
}

void TvxTextEditor::SetFont(const TvxFont& AFont) {
  FFont->Assign(&AFont);
  FStops.clear();
  DropWidths();
}

float TvxTextEditor::LineHeight() const { return std::max(1.0f, ::LineStep(*FFont)); }

// A width of -1 means not measured yet; LineWidth fills it in on demand. The array has one entry
// per line, including the single line of an empty list.
void TvxTextEditor::DropWidths() {
  FWidths.assign(size_t(LineCount()), -1);
  FMaxValid = false;
}

// Entries are found by text and not by line number, so they stay valid when lines move, and equal
// lines share one. The latest used is in front and the ninth falls off the end. A hit further back
// is moved into a new front entry, so a reference returned earlier must not be used after a call
// for another line.
const std::vector<TvxCaretStop>& TvxTextEditor::Stops(int ALine) {
  const std::u16string& text = Line(ALine);
  for (auto it = FStops.begin(); it != FStops.end(); ++it)
    if (it->Text == text) {
      if (it != FStops.begin()) {
        TStopsEntry found = std::move(*it);
        FStops.erase(it);
        FStops.push_front(std::move(found));
      }
      return FStops.front().Stops;
    }
  TStopsEntry entry{text, {}};
  GetLineCaretStops(*FFont, text, entry.Stops);
  FStops.push_front(std::move(entry));
  if (FStops.size() > StopsKept) FStops.pop_back();
  return FStops.front().Stops;
}

float TvxTextEditor::LineWidth(int ALine) {
  if (ALine < 0 || ALine >= LineCount()) return 0;
  if (FWidths.size() != size_t(LineCount())) DropWidths();
  float& w = FWidths[size_t(ALine)];
  if (w < 0) w = Line(ALine).empty() ? 0 : GetLineWidth(*FFont, Line(ALine));
  return w;
}

// Measures each line once, then answers from FMaxWidth until FMaxValid is cleared; Replace keeps
// the value up to date where it can.
float TvxTextEditor::MaxLineWidth() {
  if (FWidths.size() != size_t(LineCount())) DropWidths();
  if (!FMaxValid) {
    FMaxWidth = 0;
    for (int i = 0; i < LineCount(); ++i) FMaxWidth = std::max(FMaxWidth, LineWidth(i));
    FMaxValid = true;
  }
  return FMaxWidth;
}

TvxTextPos TvxTextEditor::PosAt(float X, float Y) {
  const float row = std::floor(Y / LineHeight());
  const int line = std::isnan(row) ? 0 : int(std::clamp(row, 0.0f, float(LineCount() - 1)));
  const std::vector<TvxCaretStop>& stops = Stops(line);
  int best = 0;
  float distance = INFINITY;
  // All stops are compared, so X need not grow with the column. The strict comparison gives a tie
  // to the earlier column.
  for (size_t i = 0; i < stops.size(); ++i)
    if (stops[i].Cursor && std::abs(stops[i].X - X) < distance) {
      distance = std::abs(stops[i].X - X);
      best = int(i);
    }
  return {line, best};
}

TvxPoint TvxTextEditor::PointOf(TvxTextPos APos) {
  const std::vector<TvxCaretStop>& stops = Stops(APos.Line);
  const size_t col = size_t(std::clamp(APos.Col, 0, int(stops.size()) - 1));
  return {stops[col].X, float(APos.Line) * LineHeight()};
}

// Brings any position to one where a caret may stand: the line into range, then the column, then
// back out of the middle of a character. Column 0 and the line's end are accepted without looking
// up the stops.
TvxTextPos TvxTextEditor::Snapped(TvxTextPos APos) {
  APos.Line = std::clamp(APos.Line, 0, LineCount() - 1);
  const std::u16string& text = Line(APos.Line);
  APos.Col = std::clamp(APos.Col, 0, int(text.size()));
  if (APos.Col == 0 || APos.Col == int(text.size())) return APos;
  // Back to the start of the character it would split.
  const std::vector<TvxCaretStop>& stops = Stops(APos.Line);
  while (APos.Col > 0 && !stops[size_t(APos.Col)].Cursor) --APos.Col;
  return APos;
}

// Returns false when nothing moved. A real move closes the undo group, so typing after it is
// undone separately. FColumnX is left alone because moves by lines still need it; HandleKey and
// PlaceCaret forget it before their other moves.
bool TvxTextEditor::SetCaret(TvxTextPos APos, bool AExtend) {
  APos = Snapped(APos);
  const TvxTextPos anchor = AExtend ? FAnchor : APos;
  if (APos == FCaret && anchor == FAnchor) return false;
  FCaret = APos;
  FAnchor = anchor;
  FGroupOpen = false;
  return true;
}

void TvxTextEditor::SelectAll() {
  FAnchor = {0, 0};
  FCaret = TextEnd();
  FGroupOpen = false;
}

// If the stops of "ab  cd" mark word starts at 0 and 4 and word ends at 2 and 6, places 1 and 2
// both select 0 to 2. Place 3 finds the start at 0, but its word ends at 2, before the place, so
// only the caret is set there.
void TvxTextEditor::SelectWordAt(TvxTextPos APos) {
  APos = Snapped(APos);
  const std::vector<TvxCaretStop>& stops = Stops(APos.Line);
  // The last word start at or before the place whose word ends at or after it.
  for (int s = APos.Col; s >= 0; --s) {
    if (!stops[size_t(s)].WordStart) continue;
    int e = s + 1;
    while (e < int(stops.size()) && !stops[size_t(e)].WordEnd) ++e;
    if (e < int(stops.size()) && e >= APos.Col) {
      FAnchor = {APos.Line, s};
      FCaret = {APos.Line, e};
      FGroupOpen = false;
      return;
    }
    break;
  }
  SetCaret(APos, false);
}

// At the very end of the text the position comes back unchanged, which makes a forward delete
// there an empty edit that Edit turns down.
TvxTextPos TvxTextEditor::NextPos(TvxTextPos APos) {
  APos = Snapped(APos);
  const std::vector<TvxCaretStop>& stops = Stops(APos.Line);
  if (APos.Col >= int(stops.size()) - 1)
    return FMultiLine && APos.Line + 1 < LineCount() ? TvxTextPos{APos.Line + 1, 0} : APos;
  int c = APos.Col + 1;
  while (c < int(stops.size()) - 1 && !stops[size_t(c)].Cursor) ++c;
  return {APos.Line, c};
}

TvxTextPos TvxTextEditor::PrevPos(TvxTextPos APos) {
  APos = Snapped(APos);
  if (APos.Col == 0) return FMultiLine && APos.Line > 0 ? LineEnd(APos.Line - 1) : APos;
  const std::vector<TvxCaretStop>& stops = Stops(APos.Line);
  int c = APos.Col - 1;
  while (c > 0 && !stops[size_t(c)].Cursor) --c;
  return {APos.Line, c};
}

// From the end of a line it steps like NextPos, so the line break is a stop of its own. Without a
// further word end it halts at the end of the line.
TvxTextPos TvxTextEditor::NextWordEnd(TvxTextPos APos) {
  APos = Snapped(APos);
  const std::vector<TvxCaretStop>& stops = Stops(APos.Line);
  if (APos.Col >= int(stops.size()) - 1) return NextPos(APos);
  int c = APos.Col + 1;
  while (c < int(stops.size()) - 1 && !(stops[size_t(c)].WordEnd && stops[size_t(c)].Cursor)) ++c;
  return {APos.Line, c};
}

TvxTextPos TvxTextEditor::PrevWordStart(TvxTextPos APos) {
  APos = Snapped(APos);
  if (APos.Col == 0) return PrevPos(APos);
  const std::vector<TvxCaretStop>& stops = Stops(APos.Line);
  int c = APos.Col - 1;
  while (c > 0 && !(stops[size_t(c)].WordStart && stops[size_t(c)].Cursor)) --c;
  return {APos.Line, c};
}

// FColumnX holds the X where a run of vertical moves began, with a negative value for none. Going
// down from X = 120 through a line that ends at 40 puts the caret at 40, but the next long line
// brings it back near 120. Aiming at the middle of the target row keeps float rounding from
// choosing a neighbour.
TvxTextPos TvxTextEditor::LinesAway(TvxTextPos APos, int ADelta) {
  APos = Snapped(APos);
  if (FColumnX < 0) FColumnX = PointOf(APos).X;
  const long target = std::clamp(long(APos.Line) + ADelta, 0L, long(LineCount() - 1));
  const float column = FColumnX;
  const TvxTextPos to = PosAt(column, (float(target) + 0.5f) * LineHeight());
  FColumnX = column;
  return to;
}

// AFrom must not lie after ATo, and both columns must lie within their lines, since substr throws
// past the end. Lines are joined by a single \n, the form that Replace splits on and Undo counts.
std::u16string TvxTextEditor::TextBetween(TvxTextPos AFrom, TvxTextPos ATo) const {
  if (AFrom.Line == ATo.Line) return Line(AFrom.Line).substr(size_t(AFrom.Col), size_t(ATo.Col - AFrom.Col));
  std::u16string r = Line(AFrom.Line).substr(size_t(AFrom.Col));
  for (int l = AFrom.Line + 1; l < ATo.Line; ++l) {
    r += u'\n';
    r += Line(l);
  }
  r += u'\n';
  r += Line(ATo.Line).substr(0, size_t(ATo.Col));
  return r;
}

std::u16string TvxTextEditor::SelectedText() const { return TextBetween(SelStart(), SelEnd()); }

// A carriage return followed by a line feed counts as one break: "a\r\nb" becomes "a\nb" with
// several lines allowed and "a b" otherwise. Replace knows only \n as a break, so text must pass
// through here first.
std::u16string TvxTextEditor::Normalised(std::u16string_view AText) const {
  std::u16string r;
  r.reserve(AText.size());
  for (size_t i = 0; i < AText.size(); ++i) {
    const char16_t c = AText[i];
    if (!IsBreak(c)) {
      r += c;
      continue;
    }
    if (c == u'\r' && i + 1 < AText.size() && AText[i + 1] == u'\n') ++i;
    r += FMultiLine ? u'\n' : u' ';
  }
  return r;
}

TvxTextPos TvxTextEditor::Replace(TvxTextPos AFrom, TvxTextPos ATo, std::u16string_view AText) {
  // Lines AFrom.Line .. ATo.Line give way to the new ones: the head of the first, the text, the tail of the last.
  std::vector<std::u16string> lines(1, Line(AFrom.Line).substr(0, size_t(AFrom.Col)));
  for (char16_t c : AText) {
    if (c == u'\n')
      lines.emplace_back();
    else
      lines.back() += c;
  }
  const TvxTextPos end{AFrom.Line + int(lines.size()) - 1, int(lines.back().size())};
  lines.back() += Line(ATo.Line).substr(size_t(ATo.Col));
  const int replaced = ATo.Line - AFrom.Line + 1;
  if (FWidths.size() != size_t(LineCount())) DropWidths();
  // The widths follow the lines: the new ones are measured when asked for.
  const float widest = FMaxValid ? FMaxWidth : -1;
  bool widestGone = false;
  for (int l = AFrom.Line; l <= ATo.Line; ++l) widestGone |= FWidths[size_t(l)] >= widest;
  FWidths.erase(FWidths.begin() + AFrom.Line, FWidths.begin() + AFrom.Line + replaced);
  FWidths.insert(FWidths.begin() + AFrom.Line, lines.size(), -1.0f);
  // While this is set, LinesChanged ignores the list's notification. Without it, each edit would
  // be taken for a text set from outside, which clears the undo groups and sends the caret to the
  // end.
  FEditing = true;
  try {
    const int present = FLines.Count();
    // An empty list stands for one empty line: the first edit makes it real.
    FLines.ReplaceLines(AFrom.Line, std::min(replaced, present - AFrom.Line), std::move(lines));
  } catch (...) {
    FEditing = false;
    // The widths were already shifted for the new lines, so after a failure they can no longer be
    // matched to the list.
    DropWidths();
    throw;
  }
  FEditing = false;
  if (FMaxValid && !widestGone) {
    for (int l = AFrom.Line; l <= end.Line; ++l) FMaxWidth = std::max(FMaxWidth, LineWidth(l));
  } else {
    FMaxValid = false;
  }
  return end;
}

// Whole groups go, oldest first. A single edit above the unit limit removes its own group too and
// cannot be undone.
void TvxTextEditor::TrimUndo() {
  while (!FUndo.empty() && (FUndo.size() > MaxUndoGroups || FUndoUnits > MaxUndoUnits)) {
    FUndoUnits -= FUndo.front().Removed.size() + FUndo.front().Inserted.size();
    FUndo.pop_front();
  }
}

// Takes the two ends in either order and returns true only if the text changed. AText must already
// be normalised, as Insert does it.
bool TvxTextEditor::Edit(TvxTextPos AFrom, TvxTextPos ATo, std::u16string_view AText, TEditKind AKind) {
  if (ATo < AFrom) std::swap(AFrom, ATo);
  if (AFrom == ATo && AText.empty()) return false;
  const std::u16string removed = TextBetween(AFrom, ATo);
  // Putting the same text over itself, such as pasting "abc" on a selected "abc", only moves the
  // caret to its end and leaves no undo group.
  if (removed == AText) {
    FCaret = FAnchor = ATo;
    return false;
  }
  TEdit* last = FGroupOpen && !FUndo.empty() && FUndo.back().Kind == AKind ? &FUndo.back() : nullptr;
  // A run of typing ends with a word, so undo takes back a word at a time.
  if (last && AKind == ekTyping) {
    // Typing "ab cd" makes two groups: the space still joins "ab", and the "c" after it starts the
    // next, so undo removes "cd" first and then "ab ". Typing over a selection or after a line
    // break also starts afresh.
    const std::u16string& typed = last->Inserted;
    const bool afterWord = !typed.empty() && IsSpace(typed.back()) && !AText.empty() && !IsSpace(AText.front());
    if (!removed.empty() || afterWord || typed.find(u'\n') != std::u16string::npos) last = nullptr;
  }
  const TvxTextPos caretBefore = FCaret, anchorBefore = FAnchor;
  const TvxTextPos end = Replace(AFrom, ATo, AText);
  FUndoUnits += removed.size() + AText.size();
  if (last && AKind == ekTyping) {
    // No place has to be compared here: a caret move closes the group, so typing in an open one
    // continues where it ended.
    last->Inserted += AText;
  } else if (last && AKind == ekDeleteBack && ATo == last->At) {
    // Backspace works towards the start, so the newly removed text goes in front. Two of them at
    // the end of "abc" store "c" at column 2, then "bc" at column 1.
    last->Removed.insert(0, removed);
    last->At = AFrom;
  } else if (last && AKind == ekDeleteForward && AFrom == last->At) {
    last->Removed += removed;
  } else {
    // Caret and anchor are those from before the group's first edit; later edits that join the
    // group leave them alone, so undo restores the selection as it was when the run began.
    FUndo.push_back(TEdit{AFrom, removed, std::u16string(AText), caretBefore, anchorBefore, AKind});
  }
  TrimUndo();
  FCaret = FAnchor = end;
  FGroupOpen = AKind != ekOther;
  FColumnX = -1;
  return true;
}

bool TvxTextEditor::Insert(std::u16string_view AText, TEditKind AKind) {
  return Edit(SelStart(), SelEnd(), Normalised(AText), AKind);
}

bool TvxTextEditor::DeleteSelection() { return HasSelection() && Edit(SelStart(), SelEnd(), u"", ekOther); }

// At the start of a line PrevPos gives the end of the line above, so deleting takes out the break
// and joins the two lines.
bool TvxTextEditor::DeleteBackward(bool AWord) {
  if (HasSelection()) return DeleteSelection();
  const TvxTextPos from = AWord ? PrevWordStart(FCaret) : PrevPos(FCaret);
  return Edit(from, FCaret, u"", ekDeleteBack);
}

bool TvxTextEditor::DeleteForward(bool AWord) {
  if (HasSelection()) return DeleteSelection();
  const TvxTextPos to = AWord ? NextWordEnd(FCaret) : NextPos(FCaret);
  return Edit(FCaret, to, u"", ekDeleteForward);
}

bool TvxTextEditor::Undo() {
  if (FUndo.empty()) return false;
  const TEdit e = std::move(FUndo.back());
  FUndo.pop_back();
  FUndoUnits -= e.Removed.size() + e.Inserted.size();
  // Where the inserted text ends now.
  TvxTextPos end = e.At;
  for (char16_t c : e.Inserted) {
    if (c == u'\n') {
      ++end.Line;
      end.Col = 0;
    } else {
      ++end.Col;
    }
  }
  // Replace is called directly and not through Edit, so taking an edit back does not record a new
  // one.
  Replace(e.At, end, e.Removed);
  FCaret = Snapped(e.CaretBefore);
  FAnchor = Snapped(e.AnchorBefore);
  FGroupOpen = false;
  FColumnX = -1;
  return true;
}

// A key that was used is zeroed through taken, even when it had no effect, such as undo with
// nothing to undo. A plain krNone leaves Key and KeyChar set for others to act on. Copy, cut,
// paste and typed text are only reported; the caller carries them out.
TvxTextEditor::TKeyResult TvxTextEditor::HandleKey(uint16_t& Key, char16_t& KeyChar, TShiftState Shift, int APageLines,
                                                   std::u16string& ATyped) {
  // Ctrl together with Alt is not a shortcut, because AltGr can arrive that way while typing a
  // character.
  const bool ctrl = Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt);
  const bool extend = Shift.Contains(ssShift);
  // A shortcut comes as its key, or as its letter when the platform types it (Command shortcuts, control codes).
  char16_t letter = 0;
  if (ctrl && Key >= 'A' && Key <= 'Z') letter = char16_t(Key);
  if (ctrl && Key == 0 && KeyChar >= u'a' && KeyChar <= u'z') letter = char16_t(KeyChar - u'a' + u'A');
  if (ctrl && Key == 0 && KeyChar >= u'A' && KeyChar <= u'Z') letter = KeyChar;
  if (ctrl && Key == 0 && KeyChar == 1) letter = u'A';
  auto taken = [&](TKeyResult R) {
    Key = 0;
    KeyChar = 0;
    return R;
  };
  // Up, Down and the page keys pass true to keep the remembered X. Other moves drop it, so the
  // next vertical run starts from the caret's new place.
  auto moveTo = [&](TvxTextPos P, bool AColumn = false) {
    if (!AColumn) ForgetColumn();
    SetCaret(P, extend);
    return taken(krMoved);
  };
  switch (letter) {
    case u'A':
      SelectAll();
      return taken(krMoved);
    case u'C':
      return taken(krCopy);
    case u'X':
      return taken(krCut);
    case u'V':
      return taken(krPaste);
    case u'Z':
      return taken(Undo() ? krChanged : krNone);
    default:
      break;
  }
  switch (Key) {
    case keys::Left:  // a selection collapses to its start
      if (HasSelection() && !extend && !ctrl) return moveTo(SelStart());
      return moveTo(ctrl ? PrevWordStart(FCaret) : PrevPos(FCaret));
    case keys::Right:
      if (HasSelection() && !extend && !ctrl) return moveTo(SelEnd());
      return moveTo(ctrl ? NextWordEnd(FCaret) : NextPos(FCaret));
    case keys::Home:
      return moveTo(ctrl && FMultiLine ? TvxTextPos{0, 0} : TvxTextPos{FCaret.Line, 0});
    case keys::End:
      return moveTo(ctrl && FMultiLine ? TextEnd() : LineEnd(FCaret.Line));
    case keys::Up:
    case keys::Down:
      if (!FMultiLine) return krNone;
      return moveTo(LinesAway(FCaret, Key == keys::Up ? -1 : 1), true);
    case keys::PageUp:
    case keys::PageDown:
      if (!FMultiLine || APageLines <= 0) return krNone;
      return moveTo(LinesAway(FCaret, Key == keys::PageUp ? -APageLines : APageLines), true);
    case keys::Backspace:
      return taken(DeleteBackward(ctrl) ? krChanged : krNone);
    case keys::Delete:
      return taken(DeleteForward(ctrl) ? krChanged : krNone);
    case keys::Return:
      if (!FMultiLine) return krNone;
      return taken(Insert(u"\n", ekTyping) ? krChanged : krNone);
    default:
      break;
  }
  if (Key != 0 || KeyChar == 0 || (Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt))) return krNone;
  const char16_t c = KeyChar;
  if (c < 0x20 || c == 0x7F) return krNone;
  // The halves of a character beyond the first plane come one at a time; an unpaired half is dropped.
  if (c >= 0xD800 && c <= 0xDBFF) {
    // U+1F600 comes as 0xD83D and then 0xDE00: the first is held and reported as nothing, the
    // second returns both as one typed text. An ordinary character in between discards the held
    // half.
    FHighSurrogate = c;
    return taken(krNone);
  }
  if (c >= 0xDC00 && c <= 0xDFFF) {
    const char16_t high = FHighSurrogate;
    FHighSurrogate = 0;
    if (!high) return taken(krNone);
    ATyped = {high, c};
    return taken(krTyped);
  }
  FHighSurrogate = 0;
  ATyped.assign(1, c);
  return taken(krTyped);
}

// Undo groups name places in the old lines and would damage the new ones, so they all go. The
// caret and anchor are snapped last, against the new lines and freshly measured stops.
void TvxTextEditor::LinesReplaced() {
  FStops.clear();
  DropWidths();
  FUndo.clear();
  FUndoUnits = 0;
  FGroupOpen = false;
  FColumnX = -1;
  FCaret = Snapped(FCaret);
  FAnchor = Snapped(FAnchor);
}

// View

const TClassInfo& TvxTextView::StaticClassInfo() { return ClassInfoOf<TvxTextView>("TvxTextView"); }

TvxTextView::TvxTextView(TComponent* AOwner) : TvxVisualObject(AOwner) {
  SetStored(false);
  SetHitTest(false);
  SetLocked(true);
  SetClipChildren(true);
}

void TvxTextView::SetOrigin(const TvxPoint& Value) {
  if (Value.X == FOrigin.X && Value.Y == FOrigin.Y) return;
  FOrigin = Value;
  Repaint();
}

void TvxTextView::SetTextColor(TvxColor Value) {
  if (FTextColor == Value) return;
  FTextColor = Value;
  Repaint();
}

// Place, size and colour are handed over only here. SetOrigin and SetTextColor just repaint, so
// the caret follows them at the next call.
void TvxTextView::UpdateCaret(bool AShow) {
  if (!FEditor) return;
  if (!AShow) {
    HideCaret();
    return;
  }
  const TvxPoint p = FEditor->PointOf(FEditor->Caret());
  SetCaretSize({1, FEditor->LineHeight()});
  SetCaretColor(FTextColor);
  SetCaretPos({FOrigin.X + p.X, FOrigin.Y + p.Y});
  ShowCaret();
}

// Gives the part of the view worth painting, in its own coordinates. Rectangles are mapped by all
// four corners and then bounded, so under a rotation the area can come out too large but does not
// miss a visible part.
TvxRect TvxTextView::PaintedArea() {
  TvxRect area = GetLocalRect();
  // Within every clipping ancestor: a memo's view is as tall as all its lines.
  auto mapped = [this](TvxVisualObject* AFrom, const TvxRect& R) {
    const std::array<TvxPoint, 4> corners = {AbsoluteToLocal(AFrom->LocalToAbsolute({R.Left, R.Top})),
                                             AbsoluteToLocal(AFrom->LocalToAbsolute({R.Right, R.Top})),
                                             AbsoluteToLocal(AFrom->LocalToAbsolute({R.Right, R.Bottom})),
                                             AbsoluteToLocal(AFrom->LocalToAbsolute({R.Left, R.Bottom}))};
    return BoundsOfPoints(corners);
  };
  for (TvxObject* p = Parent(); p; p = p->Parent())
    if (TvxVisualObject* v = p->GetVisual(); v && v->ClipChildren()) Intersected(area, mapped(v, v->GetLocalRect()));
  // Mapped through the window, a view tens of thousands of pixels tall loses the viewport's edges to rounding: the
  // scroll content's offset gives them exactly.
  if (auto* content = dynamic_cast<TvxScrollContent*>(Parent())) {
    const float x = content->Offset().X - Position().X(), y = content->Offset().Y - Position().Y();
    Intersected(area, {x, y, x + content->Width(), y + content->Height()});
  }
  // Update rectangles count only when painting to the scene. Their common bounds are used, so two
  // far apart also bring in what lies between them.
  if (!PaintingToCanvas() && Scene() && Scene()->GetUpdateRectsCount() > 0) {
    TvxRect dirty{0, 0, 0, 0};
    for (int32_t i = 0; i < Scene()->GetUpdateRectsCount(); ++i) {
      const TvxRect r = Scene()->GetUpdateRects(i);
      const std::array<TvxPoint, 4> corners = {AbsoluteToLocal({r.Left, r.Top}), AbsoluteToLocal({r.Right, r.Top}),
                                               AbsoluteToLocal({r.Right, r.Bottom}),
                                               AbsoluteToLocal({r.Left, r.Bottom})};
      const TvxRect local = BoundsOfPoints(corners);
      dirty = i == 0 ? local : UnionRect(dirty, local);
    }
    Intersected(area, dirty);
  }
  return area;
}

void TvxTextView::Paint() {
  TvxCanvas* canvas = GetCanvas();
  if (!canvas || !FEditor) return;
  const TvxRect area = PaintedArea();
  if (RectWidth(area) <= 0 || RectHeight(area) <= 0) return;
  const float step = FEditor->LineHeight();
  const int first = std::max(0, SaturatingTrunc<int>(std::floor((area.Top - FOrigin.Y) / step)));
  const int last =
      std::min(FEditor->LineCount() - 1, SaturatingTrunc<int>(std::floor((area.Bottom - FOrigin.Y) / step)));
  const float opacity = GetAbsoluteOpacity();
  const TvxTextPos selStart = FEditor->SelStart(), selEnd = FEditor->SelEnd();
  canvas->Font().Assign(&FEditor->Font());
  for (int line = first; line <= last; ++line) {
    const float top = FOrigin.Y + float(line) * step;
    const std::u16string& text = FEditor->Line(line);
    // The selection of this line: from its start column, or the line's start, to its end column or past the line.
    if (FEditor->HasSelection() && line >= selStart.Line && line <= selEnd.Line) {
      const float from = line == selStart.Line ? FEditor->PointOf(selStart).X : 0;
      const float to = line == selEnd.Line ? FEditor->PointOf(selEnd).X : FEditor->LineWidth(line) + step / 3;
      canvas->Fill().SetStyle(vgBrushSolid);
      canvas->Fill().SetColorValue(SelectionColor);
      canvas->FillRect({FOrigin.X + std::min(from, to), top, FOrigin.X + std::max(from, to), top + step}, 0, 0,
                       AllCorners, opacity);
    }
    if (text.empty()) continue;
    canvas->Fill().SetStyle(vgBrushSolid);
    canvas->Fill().SetColorValue(FTextColor);
    const float width = FEditor->LineWidth(line);
    if (width <= WholeLineWidth) {
      canvas->FillText({FOrigin.X, top, FOrigin.X + width + step, top + step}, area, text, false, opacity,
                       vgTextAlignNear, vgTextAlignNear);
      continue;
    }
    // Only the characters in the painted area, from a place a caret may stand to another.
    const std::vector<TvxCaretStop>& stops = FEditor->Stops(line);
    // The range starts as the whole line and shrinks to the last caret stop at or before the left
    // edge and the first at or after the right one. With stops 10 apart and an area from 995 to
    // 1505, a becomes 99 and b 151.
    size_t a = 0, b = stops.size() - 1;
    for (size_t i = 0; i < stops.size(); ++i)
      if (stops[i].Cursor && FOrigin.X + stops[i].X <= area.Left) a = i;
    for (size_t i = stops.size(); i-- > a;)
      if (stops[i].Cursor && FOrigin.X + stops[i].X >= area.Right) b = i;
    // Each piece ends at the first caret stop more than 1000 beyond its start, or at b. With stops
    // 10 apart, 0 to 250 is drawn as 0 to 101, 101 to 202 and 202 to 250, each placed at its own
    // stop's X so that they join.
    for (size_t from = a; from < b;) {
      size_t to = from + 1;
      while (to < b && !(stops[to].Cursor && stops[to].X - stops[from].X > WholeLineWidth / 2)) ++to;
      const float x = FOrigin.X + stops[from].X;
      canvas->FillText({x, top, x + stops[to].X - stops[from].X + step, top + step}, area,
                       std::u16string_view(text).substr(from, to - from), false, opacity, vgTextAlignNear,
                       vgTextAlignNear);
      from = to;
    }
  }
}

// Editing

TvxTextEditing::TvxTextEditing(TvxVisualObject& AControl, IvxTextEditingHost& AHost, bool AMultiLine)
    : FControl(AControl),
      FHost(AHost),
      FLines(std::make_unique<TvxWideStringList>()),
      FEditor(*FLines, AMultiLine),
      FFont(std::make_unique<TvxFont>()) {
  AControl.SetCanFocused(true);
  AControl.SetAutoCapture(true);
  // Both live as long as this object: the handlers never outlive it.
  FLines->OnChange = [this](TPersistent*) { LinesChanged(); };
  FFont->OnChanged = [this](TPersistent*) {
    // The editor measures with a font of its own. It must take over the change, dropping old
    // widths and stops, before the host places anything by them.
    FEditor.SetFont(*FFont);
    FHost.FontChanged();
  };
  FEditor.SetFont(*FFont);
  // Part of the control: never written with it, drawn over its style.
  auto* view = new TvxTextView(&AControl);
  view->SetEditor(&FEditor);
  view->SetParent(&AControl);
  FView.Reset(view);
}

void TvxTextEditing::TakeTextColor(const TvxText& APart) {
  const TvxBrush& fill = APart.Fill();
  // A solid part's colour, or else the first colour its brush shows.
  if (TvxTextView* view = FView.Get())
    view->SetTextColor(fill.Style() == vgBrushSolid ? fill.ColorValue() : fill.GetColorValue());
}

void TvxTextEditing::LinesChanged() {
  // The editor's own edits are told by Edited.
  if (FEditor.Editing()) return;
  // The editor is brought in line with the new text before the caret is set, and the host is told
  // last, when it can read consistent positions.
  FEditor.LinesReplaced();
  FEditor.SetCaret(FEditor.TextEnd(), false);
  FHost.LinesReplaced();
}

void TvxTextEditing::SelectAll() {
  FEditor.SelectAll();
  FHost.Follow();
}

void TvxTextEditing::CopyToClipboard() {
  if (FEditor.HasSelection()) plat::ui::SetClipboardText(Utf16ToUtf8(FEditor.SelectedText()));
}

void TvxTextEditing::CutToClipboard() {
  if (!FEditor.HasSelection()) return;
  CopyToClipboard();
  FHost.Edited(FEditor.DeleteSelection());
}

void TvxTextEditing::PasteFromClipboard() {
  std::string text;
  // The control can be destroyed while waiting for the clipboard, and this object with it, so
  // nothing but locals may be touched before the check.
  const TWeak<TvxVisualObject> alive(&FControl);
  const bool got = plat::ui::ClipboardText(text);
  // Anything may have happened while the other program answered.
  if (!alive || !got) return;
  const std::u16string pasted = FHost.Filtered(FEditor.Normalised(Utf8ToUtf16(text)));
  // If the filter leaves nothing, the selection stays and is not deleted.
  if (!pasted.empty()) FHost.Edited(FEditor.Insert(pasted));
}

bool TvxTextEditing::Undo() {
  const bool changed = FEditor.Undo();
  FHost.Edited(changed);
  return changed;
}

void TvxTextEditing::PlaceCaret(float X, float Y, bool AExtend) {
  const TvxPoint p = FHost.ToText(X, Y);
  FEditor.ForgetColumn();
  FEditor.SetCaret(FEditor.PosAt(p.X, p.Y), AExtend);
  FHost.Follow();
}

void TvxTextEditing::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  if (Button != mbLeft) return;
  if (Shift.Contains(ssDouble)) {
    // A double click ends dragging, or the slightest move before the release would pull the new
    // word selection to the pointer.
    FSelecting = false;
    const TvxPoint p = FHost.ToText(X, Y);
    FEditor.SelectWordAt(FEditor.PosAt(p.X, p.Y));
    FHost.Follow();
    return;
  }
  FSelecting = true;
  PlaceCaret(X, Y, Shift.Contains(ssShift));
}

void TvxTextEditing::MouseMove(float X, float Y) {
  if (FSelecting) PlaceCaret(X, Y, true);
}

void TvxTextEditing::MouseUp(TMouseButton Button) {
  if (Button == mbLeft) FSelecting = false;
}

void TvxTextEditing::KillFocus() {
  FSelecting = false;
  FHost.Follow();
}

void TvxTextEditing::KeyDown(uint16_t& Key, char16_t& KeyChar, TShiftState Shift) {
  if (Key == 0 && KeyChar == 0) return;
  std::u16string typed;
  switch (FEditor.HandleKey(Key, KeyChar, Shift, FHost.PageLines(), typed)) {
    case TvxTextEditor::krNone:
      return;
    case TvxTextEditor::krMoved:
      FHost.Follow();
      return;
    case TvxTextEditor::krChanged:
      FHost.Edited(true);
      return;
    case TvxTextEditor::krCopy:
      CopyToClipboard();
      return;
    case TvxTextEditor::krCut:
      CutToClipboard();
      return;
    case TvxTextEditor::krPaste:
      PasteFromClipboard();
      return;
    case TvxTextEditor::krTyped: {
      const std::u16string text = FHost.Filtered(typed);
      // A character the host filters out changes nothing and keeps the selection, though the key
      // already counts as used.
      if (!text.empty()) FHost.Edited(FEditor.Insert(text, TvxTextEditor::ekTyping));
      return;
    }
  }
}
