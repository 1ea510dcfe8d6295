#include <string_view>

#include "NumberText.h"
#include "PathData.h"
#include "classlib/Errors.h"

namespace {

void AppendPoint(std::string& Out, const TvxPoint& P) {
  Out += FloatToText(P.X);
  Out += ',';
  Out += FloatToText(P.Y);
  Out += ' ';
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

bool IsCommandLetter(char C) { return std::string_view("zmlchvsqtaZMLCHVSQTA").find(C) != std::string_view::npos; }

// Reads path text with the engine's own grammar: numbers are digits and '.', with '-' only in front and no '+',
// then an optional exponent ('e' or 'E', a sign, digits). Every scan leaves the position just after what it took,
// at most at the end.
class TPathTextReader {
 public:
  explicit TPathTextReader(std::string_view Text) : FText(Text) {}

  size_t Position() const { return FPos; }

  std::string_view GetPathCommand() {
    SkipBlanks();
    const size_t start = FPos;
    while (FPos < FText.size() && IsCommandLetter(FText[FPos])) ++FPos;
    return FText.substr(start, FPos - start);
  }

  std::string_view GetPathNumber() {
    SkipBlanks();
    const size_t start = FPos;
    if (FPos < FText.size() && FText[FPos] == '-') ++FPos;
    while (FPos < FText.size() && (IsDigit(FText[FPos]) || FText[FPos] == '.')) ++FPos;
    // An 'e' without digits after it is no exponent: it stays unread and ends the text there.
    if (FPos > start && FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
      size_t end = FPos + 1;
      if (end < FText.size() && (FText[end] == '+' || FText[end] == '-')) ++end;
      if (end < FText.size() && IsDigit(FText[end])) {
        while (end < FText.size() && IsDigit(FText[end])) ++end;
        FPos = end;
      }
    }
    return FText.substr(start, FPos - start);
  }

  // Raises EConvertError when a number does not read, after both have been scanned.
  TvxPoint GetPathPoint() {
    SkipBlanksAndCommas();
    const std::string_view x = GetPathNumber();
    SkipBlanksAndCommas();
    const std::string_view y = GetPathNumber();
    SkipBlanksAndCommas();
    return {TextToFloat(x), TextToFloat(y)};
  }

  float GetNumber() { return TextToFloat(GetPathNumber()); }

  // A command repeats only on a digit or '-': each repeat then takes at least that character.
  bool Repeats() const { return FPos < FText.size() && (IsDigit(FText[FPos]) || FText[FPos] == '-'); }

 private:
  void SkipBlanks() {
    while (FPos < FText.size() && FText[FPos] == ' ') ++FPos;
  }
  void SkipBlanksAndCommas() {
    while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == ',')) ++FPos;
  }

  std::string_view FText;
  size_t FPos = 0;
};

TvxPoint Add(const TvxPoint& A, const TvxPoint& B) { return {A.X + B.X, A.Y + B.Y}; }

void ReadCommand(TvxPathData& Path, TPathTextReader& Reader, char Letter) {
  switch (Letter) {
    case 'Z':
    case 'z':
      Path.ClosePath();
      break;
    case 'M':
      do Path.MoveTo(Reader.GetPathPoint());
      while (Reader.Repeats());
      break;
    case 'm':
      do Path.MoveToRel(Reader.GetPathPoint());
      while (Reader.Repeats());
      break;
    case 'L':
      do Path.LineTo(Reader.GetPathPoint());
      while (Reader.Repeats());
      break;
    case 'l':
      do Path.LineToRel(Reader.GetPathPoint());
      while (Reader.Repeats());
      break;
    case 'C':
    case 'c':
      do {
        const TvxPoint c1 = Reader.GetPathPoint();
        const TvxPoint c2 = Reader.GetPathPoint();
        const TvxPoint e = Reader.GetPathPoint();
        if (Letter == 'C')
          Path.CurveTo(c1, c2, e);
        else
          Path.CurveToRel(c1, c2, e);
      } while (Reader.Repeats());
      break;
    case 'S':
    case 's':
      do {
        const TvxPoint c2 = Reader.GetPathPoint();
        const TvxPoint e = Reader.GetPathPoint();
        if (Letter == 'S')
          Path.SmoothCurveTo(c2, e);
        else
          Path.SmoothCurveToRel(c2, e);
      } while (Reader.Repeats());
      break;
    case 'H':
      Path.HLineTo(Reader.GetNumber());
      break;
    case 'h':
      Path.HLineToRel(Reader.GetNumber());
      break;
    case 'V':
      Path.VLineTo(Reader.GetNumber());
      break;
    case 'v':
      Path.VLineToRel(Reader.GetNumber());
      break;
    case 'Q':
    case 'q':
      // Quadratic segments are read past and dropped.
      Reader.GetPathPoint();
      Reader.GetPathPoint();
      break;
    case 'T':
    case 't':
      Reader.GetPathPoint();
      break;
    case 'A':
    case 'a': {
      const TvxPoint radius = Reader.GetPathPoint();
      const float rotation = Reader.GetNumber();
      const TvxPoint flags = Reader.GetPathPoint();
      TvxPoint end = Reader.GetPathPoint();
      const TvxPoint current = Path.LastPoint();
      // Only the end is relative for 'a'; the radii never are.
      if (Letter == 'a') end = Add(current, end);
      Path.AddSvgArc(current, radius, rotation, flags.X == 1, flags.Y == 1, end);
      break;
    }
    default:
      break;
  }
}

}  // namespace

std::string TvxPathData::GetData() const {
  std::string out;
  const size_t count = FPoints.size();
  for (size_t i = 0; i < count; ++i) {
    const TvxPathPoint& p = FPoints[i];
    switch (p.Kind) {
      case vgPathPointMoveTo:
        out += "M ";
        AppendPoint(out, p.Point);
        break;
      case vgPathPointLineTo:
        out += "L ";
        AppendPoint(out, p.Point);
        break;
      case vgPathPointCurveTo:
        // A curve cut short at the end of the list has nothing to write.
        if (count - i < 3) return out;
        out += "C ";
        AppendPoint(out, p.Point);
        AppendPoint(out, FPoints[i + 1].Point);
        AppendPoint(out, FPoints[i + 2].Point);
        i += 2;
        break;
      case vgPathPointClose:
        out += "Z ";
        break;
      default:
        break;  // unknown kinds from streams have no text
    }
  }
  return out;
}

void TvxPathData::SetData(const std::string& Value) {
  // Multi-line and tab-separated text: these separate numbers like blanks.
  std::string text = Value;
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';

  FPoints.clear();
  TPathTextReader reader(text);
  for (;;) {
    const size_t before = reader.Position();
    for (char letter : reader.GetPathCommand()) {
      // A number that does not read drops the rest of its command only; reading goes on.
      try {
        ReadCommand(*this, reader, letter);
      } catch (const EConvertError&) {
      }
    }
    if (reader.Position() == before) break;
  }
  Changed();
}
