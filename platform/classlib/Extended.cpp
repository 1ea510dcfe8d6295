/*
 * Converts 80-bit extended values to and from double, single and decimal text, using integer
 * arithmetic for every rounding decision. Binary conversions unpack the ten bytes, then shift and
 * round the significand. Text conversions turn the value into a ratio of two big integers, and one
 * long division supplies both the digits or bits and the comparison that rounds them, half to
 * even. Formatting calls the parser to check that its shorter text reads back to the same bytes,
 * so the two directions have to stay in step. No state is shared between calls.
 */
#include "Extended.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace plat::classlib {

namespace {

constexpr int ExtBias = 16383;
constexpr int ExtMaxField = 0x7FFF;
// Exponent of the lowest significand bit for exponent fields 0 and 1.
constexpr int ExtMinScale = 1 - ExtBias - 63;

// The value is Significand * 2^(Field - ExtBias - 63). Unlike in a double, the leading one is
// stored, as bit 63. Field 0 uses the same scale as field 1.
struct Unpacked {
  bool Negative = false;
  int Field = 0;          // the 15-bit exponent field
  uint64_t Significand = 0;
};

// Bytes 0 to 7 hold the significand, lowest byte first; bytes 8 and 9 hold the exponent field,
// with the sign in the top bit.
Unpacked Unpack(const Extended80& V) {
  Unpacked u;
  for (int i = 7; i >= 0; --i) u.Significand = (u.Significand << 8) | V[i];
  const unsigned top = V[8] | (unsigned(V[9]) << 8);
  u.Negative = (top & 0x8000) != 0;
  u.Field = int(top & 0x7FFF);
  return u;
}

Extended80 Pack(bool Negative, int Field, uint64_t Significand) {
  Extended80 v{};
  for (int i = 0; i < 8; ++i) v[i] = uint8_t(Significand >> (8 * i));
  const unsigned top = unsigned(Field) | (Negative ? 0x8000u : 0u);
  v[8] = uint8_t(top);
  v[9] = uint8_t(top >> 8);
  return v;
}

// Rounds an extended to an IEEE binary format with Precision significand bits (incl. the hidden one) and
// the given exponent bias; returns the format's bit pattern.
uint64_t RoundToIeee(const Extended80& Value, int Precision, int Bias) {
  const Unpacked u = Unpack(Value);
  // Only the two biases used below are told apart: 1023 means 11 exponent bits, anything else 8.
  const int expBits = (Bias == 1023) ? 11 : 8;
  const uint64_t signBit = u.Negative ? (uint64_t(1) << (Precision - 1 + expBits)) : 0;
  const uint64_t infBits = signBit | (((uint64_t(1) << expBits) - 1) << (Precision - 1));
  if (u.Field == ExtMaxField) {
    const uint64_t fraction = u.Significand & ~(uint64_t(1) << 63);
    if (fraction == 0) return infBits;
    // Quiet NaN keeping the top payload bits.
    const uint64_t payload = fraction >> (64 - Precision);
    // The quiet bit is set even when the payload shifts down to zero, since an empty fraction
    // would read as infinity.
    return infBits | (uint64_t(1) << (Precision - 2)) | payload;
  }
  if (u.Significand == 0) return signBit;
  // Normalise: value = sig * 2^(e - 63) with bit 63 of sig set.
  uint64_t sig = u.Significand;
  int e = (u.Field == 0 ? 1 : u.Field) - ExtBias;
  const int lz = std::countl_zero(sig);
  sig <<= lz;
  e -= lz;
  const int emin = 1 - Bias;
  // Drops the low bits that do not fit: 11 for a double, 40 for a single.
  int shift = 64 - Precision;
  int field;
  if (e >= emin) {
    field = e + Bias;
  } else {
    // Below the normal range the exponent stays at emin and the significand loses further bits.
    // For 2^-1074 as a double the shift is 11 + 52 = 63, leaving a mantissa of 1.
    shift += emin - e;
    field = 0;
  }
  uint64_t mant;
  bool up;
  if (shift >= 65) {
    // Less than half the smallest subnormal, so it rounds to a signed zero.
    return signBit;
  } else if (shift == 64) {
    mant = 0;
    // Shifting a 64-bit value by 64 is undefined, so this case is separate. Exactly half is a tie
    // with the even mantissa 0 and stays down.
    up = sig > (uint64_t(1) << 63);
  } else {
    mant = sig >> shift;
    const uint64_t rem = sig & ((uint64_t(1) << shift) - 1);
    const uint64_t half = uint64_t(1) << (shift - 1);
    up = rem > half || (rem == half && (mant & 1));
  }
  if (up) ++mant;
  if (field == 0) {
    // A subnormal that rounds up to the smallest normal carries into the exponent field by itself.
    return signBit | mant;
  }
  // A mantissa of all ones carried into a new bit; halving it loses nothing, because its low bits
  // are now zero.
  if (mant == (uint64_t(1) << Precision)) {
    mant >>= 1;
    ++field;
  }
  if (field >= (1 << expBits) - 1) return infBits;
  // The mask removes the leading one, which the IEEE format implies.
  return signBit | (uint64_t(field) << (Precision - 1)) | (mant & ((uint64_t(1) << (Precision - 1)) - 1));
}

// A small unsigned big integer, just enough for exact decimal conversion of extended values.
class BigUint {
 public:
  BigUint() = default;
  explicit BigUint(uint64_t V) {
    while (V) {
      FLimbs.push_back(uint32_t(V));
      V >>= 32;
    }
  }
  bool IsZero() const { return FLimbs.empty(); }
  // Relies on the top limb being non-zero, as Compare does; Trim keeps it so after operations that
  // can clear it.
  int BitLength() const {
    if (FLimbs.empty()) return 0;
    return int(FLimbs.size() - 1) * 32 + (32 - std::countl_zero(FLimbs.back()));
  }
  // log2 of the value, close enough to pick a decimal exponent.
  double Log2() const {
    double top = 0;
    const size_t n = std::min<size_t>(FLimbs.size(), 3);
    for (size_t i = 0; i < n; ++i) top = top * 4294967296.0 + FLimbs[FLimbs.size() - 1 - i];
    return std::log2(top) + 32.0 * double(FLimbs.size() - n);
  }
  void MulSmall(uint32_t M) {
    uint64_t carry = 0;
    for (auto& l : FLimbs) {
      const uint64_t t = uint64_t(l) * M + carry;
      l = uint32_t(t);
      carry = t >> 32;
    }
    if (carry) FLimbs.push_back(uint32_t(carry));
    Trim();
  }
  void AddSmall(uint32_t A) {
    uint64_t carry = A;
    for (size_t i = 0; carry && i < FLimbs.size(); ++i) {
      const uint64_t t = uint64_t(FLimbs[i]) + carry;
      FLimbs[i] = uint32_t(t);
      carry = t >> 32;
    }
    if (carry) FLimbs.push_back(uint32_t(carry));
  }
  void MulPow10(int N) {
    while (N >= 9) {
      MulSmall(1000000000u);
      N -= 9;
    }
    static constexpr uint32_t Small[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    if (N > 0) MulSmall(Small[N]);
  }
  void ShiftLeft(int Bits) {
    if (FLimbs.empty() || Bits <= 0) return;
    const size_t words = size_t(Bits) / 32;
    const int bits = Bits % 32;
    std::vector<uint32_t> r(words, 0);
    r.reserve(words + FLimbs.size() + 1);
    uint32_t carry = 0;
    for (auto l : FLimbs) {
      r.push_back(bits ? ((l << bits) | carry) : l);
      carry = bits ? (l >> (32 - bits)) : 0;
    }
    if (carry) r.push_back(carry);
    FLimbs.swap(r);
  }
  void ShiftRightOne() {
    for (size_t i = 0; i < FLimbs.size(); ++i) {
      FLimbs[i] = (FLimbs[i] >> 1) | (i + 1 < FLimbs.size() ? FLimbs[i + 1] << 31 : 0);
    }
    Trim();
  }
  // Requires *this >= B.
  void Sub(const BigUint& B) {
    int64_t borrow = 0;
    for (size_t i = 0; i < FLimbs.size(); ++i) {
      int64_t t = int64_t(FLimbs[i]) - borrow - (i < B.FLimbs.size() ? int64_t(B.FLimbs[i]) : 0);
      borrow = t < 0;
      if (t < 0) t += int64_t(1) << 32;
      FLimbs[i] = uint32_t(t);
    }
    Trim();
  }
  friend int Compare(const BigUint& A, const BigUint& B) {
    if (A.FLimbs.size() != B.FLimbs.size()) return A.FLimbs.size() < B.FLimbs.size() ? -1 : 1;
    for (size_t i = A.FLimbs.size(); i-- > 0;) {
      if (A.FLimbs[i] != B.FLimbs[i]) return A.FLimbs[i] < B.FLimbs[i] ? -1 : 1;
    }
    return 0;
  }

 private:
  void Trim() {
    while (!FLimbs.empty() && FLimbs.back() == 0) FLimbs.pop_back();
  }
  // 32-bit limbs, least significant first, with no zero limb at the top; zero is the empty vector.
  std::vector<uint32_t> FLimbs;
};

using Wide = unsigned __int128;

struct Quotient {
  Wide Q = 0;
  int HalfCompare = 0;  // twice the remainder compared with the divisor: below, at or above one half
};

// floor(N * 2^-Scale / D), which the caller keeps below 2^Bits (at most 128).
Quotient DivideScaled(BigUint N, BigUint D, int Scale, int Bits = 64) {
  if (Scale > 0) D.ShiftLeft(Scale);
  else N.ShiftLeft(-Scale);
  Quotient r;
  // Binary long division: t starts as D shifted to the highest quotient bit and moves down one
  // place per step, so each right shift is exact. What is left in N is the remainder.
  BigUint t = D;
  t.ShiftLeft(Bits - 1);
  for (int bit = Bits - 1; bit >= 0; --bit) {
    if (Compare(N, t) >= 0) {
      N.Sub(t);
      r.Q |= Wide(1) << bit;
    }
    if (bit > 0) t.ShiftRightOne();
  }
  // Doubling the remainder compares it with one half without a fraction. For 7 / 2 the quotient is
  // 3 and the remainder 1, and 2 against 2 gives HalfCompare 0.
  N.ShiftLeft(1);
  r.HalfCompare = Compare(N, D);
  return r;
}

// Ties go to the even quotient: 7 / 2 is a tie on the odd 3 and becomes 4, while 5 / 2 stays 2.
bool RoundUp(const Quotient& Q) { return Q.HalfCompare > 0 || (Q.HalfCompare == 0 && (Q.Q & 1)); }

// N / D (non-zero) in the stream's float form with Digits (at most 21) significant digits, correctly rounded.
std::string FormatRational(bool Negative, const BigUint& N, const BigUint& D, int Digits) {
  Wide low = 1;
  for (int i = 1; i < Digits; ++i) low *= 10;
  const Wide high = low * 10;
  // Estimates the decimal exponent through log10(2). Floating-point error can put it one off near
  // a power of ten, so the loop corrects it until the quotient has exactly Digits digits. For 1500
  // with 17 digits x is 3 and the quotient 15000000000000000.
  int x = int(std::floor((N.Log2() - D.Log2()) * 0.30102999566398120));
  Quotient q;
  for (int tries = 0; tries < 4; ++tries) {
    BigUint n = N, d = D;
    if (Digits - 1 - x >= 0) n.MulPow10(Digits - 1 - x);
    else d.MulPow10(x - Digits + 1);
    q = DivideScaled(n, d, 0, 80);  // room for an estimate one decade off
    if (q.Q >= high) ++x;
    else if (q.Q < low) --x;
    else break;
  }
  Wide digits = q.Q + (RoundUp(q) ? 1 : 0);
  // Rounding up a run of nines gives one digit too many, so it becomes 1 followed by zeros, one
  // decade higher.
  if (digits == high) {
    digits = low;
    ++x;
  }
  std::string buf(size_t(Digits), '0');
  for (size_t i = buf.size(); i-- > 0; digits /= 10) buf[i] = char('0' + int(digits % 10));
  std::string s(1, Negative ? '-' : ' ');
  s += buf[0];
  s += '.';
  s.append(buf, 1);
  s += 'E';
  s += x < 0 ? '-' : '+';
  char eb[8];
  auto er = std::to_chars(eb, eb + sizeof eb, x < 0 ? -x : x);
  // Pads the exponent to at least four digits, so 1500 ends in E+0003.
  s.append(4 - std::min<size_t>(4, size_t(er.ptr - eb)), '0');
  s.append(eb, er.ptr);
  return s;
}

// 17 digits give back every single and double; 21 give back every extended.
std::string ShortestThatReadsBack(bool Negative, const BigUint& N, const BigUint& D, const Extended80& Target) {
  std::string s = FormatRational(Negative, N, D, 17);
  if (ParseExtended(std::string_view(s).substr(Negative ? 0 : 1)) == Target) return s;
  return FormatRational(Negative, N, D, 21);
}

std::string FormatZero(bool Negative) {
  return std::string(1, Negative ? '-' : ' ') + "0.0000000000000000E+0000";
}

}  // namespace

Extended80 DoubleToExtended(double Value) {
  const uint64_t bits = std::bit_cast<uint64_t>(Value);
  const bool negative = (bits >> 63) != 0;
  const int field = int((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
  if (field == 0x7FF) return Pack(negative, ExtMaxField, (uint64_t(1) << 63) | (fraction << 11));
  if (field == 0) {
    if (fraction == 0) return Pack(negative, 0, 0);
    // The smallest subnormal has fraction 1 and lz 63, which gives field 15309 and significand
    // 2^63, that is 2^-1074. Every double subnormal is a normal extended.
    const int lz = std::countl_zero(fraction);
    // value = fraction * 2^-1074 = (fraction << lz) * 2^(-1074 - lz)
    return Pack(negative, -1074 - lz + ExtBias + 63, fraction << lz);
  }
  return Pack(negative, field - 1023 + ExtBias, (uint64_t(1) << 63) | (fraction << 11));
}

Extended80 SingleToExtended(float Value) { return DoubleToExtended(double(Value)); }

double ExtendedToDouble(const Extended80& Value) { return std::bit_cast<double>(RoundToIeee(Value, 53, 1023)); }

// Rounds once, directly from the extended; passing through double first could round twice and give
// a different result.
float ExtendedToSingle(const Extended80& Value) {
  return std::bit_cast<float>(uint32_t(RoundToIeee(Value, 24, 127)));
}

bool ExtendedIsFinite(const Extended80& Value) { return Unpack(Value).Field != ExtMaxField; }

// Returns an empty string for infinities, NaNs and encodings whose integer bit disagrees with the
// exponent field, so callers must handle that result.
std::string FormatExtended(const Extended80& Value) {
  const Unpacked u = Unpack(Value);
  if (u.Field == ExtMaxField) return {};
  // The integer bit must say whether the exponent field is zero; text reads back only such encodings.
  if ((u.Field == 0) == ((u.Significand >> 63) != 0)) return {};
  if (u.Significand == 0) return FormatZero(u.Negative);
  const int scale = (u.Field == 0 ? 1 : u.Field) - ExtBias - 63;
  BigUint n(u.Significand), d(1);
  if (scale >= 0) n.ShiftLeft(scale);
  else d.ShiftLeft(-scale);
  return ShortestThatReadsBack(u.Negative, n, d, Value);
}

std::string FormatCurrency(int64_t Raw) {
  if (Raw == 0) return FormatZero(false);
  // Negating in unsigned arithmetic also works for the lowest int64_t, whose magnitude has no
  // signed counterpart.
  const uint64_t magnitude = Raw < 0 ? uint64_t(0) - uint64_t(Raw) : uint64_t(Raw);
  // At most 19 significant digits, so the 21-digit text is exact; printed as the extended it reads back as, the
  // text stays the same from then on.
  const std::string exact = FormatRational(Raw < 0, BigUint(magnitude), BigUint(10000), 21);
  // Raw counts ten-thousandths, so 15000 prints as 1.5. The substr drops the leading space of
  // positive text, which the parser would reject.
  return FormatExtended(*ParseExtended(std::string_view(exact).substr(Raw < 0 ? 0 : 1)));
}

// Accepts an optional minus, at least one digit, an optional fraction and an optional exponent,
// and must consume the whole text. Bad syntax and overflow both give nullopt, while values too
// small become signed zero.
std::optional<Extended80> ParseExtended(std::string_view Text) {
  size_t i = 0;
  bool negative = false;
  if (i < Text.size() && Text[i] == '-') {
    negative = true;
    ++i;
  }
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  if (i >= Text.size() || !isDigit(Text[i])) return std::nullopt;
  // Significant digits kept exactly up to a limit; beyond it a non-zero tail only marks the value as "a bit more".
  constexpr size_t MaxDigits = 800;
  std::string digits;
  bool sticky = false;
  long long exp10 = 0;
  // Keeps digits as an integer and exp10 as its power of ten, dropping leading zeros. "0.0025"
  // becomes digits 25 with exp10 -4.
  auto take = [&](char c, bool fraction) {
    if (digits.empty() && c == '0') {
      if (fraction) --exp10;
      return;
    }
    if (digits.size() < MaxDigits) {
      digits += c;
      if (fraction) --exp10;
    } else {
      if (c != '0') sticky = true;
      if (!fraction) ++exp10;
    }
  };
  while (i < Text.size() && isDigit(Text[i])) take(Text[i++], false);
  if (i < Text.size() && Text[i] == '.') {
    ++i;
    while (i < Text.size() && isDigit(Text[i])) take(Text[i++], true);
  }
  if (i < Text.size() && (Text[i] == 'e' || Text[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) expNegative = Text[i++] == '-';
    if (i >= Text.size() || !isDigit(Text[i])) return std::nullopt;
    long long e = 0;
    while (i < Text.size() && isDigit(Text[i])) {
      // The cap keeps a long exponent from overflowing e.
      e = std::min<long long>(e * 10 + (Text[i++] - '0'), 100000000);
    }
    exp10 += expNegative ? -e : e;
  }
  if (i != Text.size()) return std::nullopt;
  if (digits.empty()) return Pack(negative, 0, 0);
  // The extra 1 puts the number just above the kept digits, so a dropped tail cannot pass for an
  // exact tie.
  if (sticky) {
    digits += '1';
    --exp10;
  }
  const long long magnitude = (long long)digits.size() + exp10;  // value < 10^magnitude
  // These limits also bound the powers of ten built below, whatever exponent the text gives.
  if (magnitude > 4933) return std::nullopt;
  if (magnitude < -4952) return Pack(negative, 0, 0);

  BigUint n, d(1);
  for (char c : digits) {
    n.MulSmall(10);
    n.AddSmall(uint32_t(c - '0'));
  }
  if (exp10 >= 0) n.MulPow10(int(exp10));
  else d.MulPow10(int(-exp10));
  // The bit lengths place the quotient between 2^62 and 2^64, so at most one more step fills bit
  // 63. For "0.1" the scale starts at -66, gives too small a quotient, and becomes -67.
  // ExtMinScale stops this for subnormals, which keep fewer bits.
  int scale = std::max(n.BitLength() - d.BitLength() - 63, ExtMinScale);
  Quotient q = DivideScaled(n, d, scale);
  if (q.Q < (uint64_t(1) << 63) && scale > ExtMinScale) {
    --scale;
    q = DivideScaled(n, d, scale);
  }
  uint64_t sig = uint64_t(q.Q);
  if (RoundUp(q)) {
    ++sig;
    // The increment wrapped from all ones to zero; the true value is 2^64, stored as 2^63 one
    // scale higher.
    if (sig == 0) {
      sig = uint64_t(1) << 63;
      ++scale;
    }
  }
  int field = 0;
  // Without bit 63 the value is subnormal and keeps field 0. A subnormal rounded up to 2^63 gets
  // field 1 here by the ordinary formula.
  if (sig >= (uint64_t(1) << 63)) field = scale + 63 + ExtBias;
  if (field >= ExtMaxField) return std::nullopt;
  return Pack(negative, field, sig);
}

}  // namespace plat::classlib
