/*
 * Reads and writes little-endian numbers and length-prefixed strings in memory. A read checks its
 * length with Need before it moves on, so one that runs short raises EReadError with the position
 * still at the start of the item. The long and wide string readers must take the count first, and
 * step back to keep that rule. The writer appends, and refuses a string whose length does not fit
 * its prefix.
 */
#include "StreamBytes.h"

#include <limits>

#include "Errors.h"

namespace plat::classlib {

void ByteReader::Need(uint64_t Count) const {
  if (Count > Remaining()) {
    throw EReadError(FormatMessage("Stream read error: %s bytes wanted at offset %s, %s left",
                                   {std::to_string(Count), std::to_string(FPos), std::to_string(Remaining())}));
  }
}

uint8_t ByteReader::PeekU8() const {
  Need(1);
  return FData[FPos];
}

uint8_t ByteReader::ReadU8() {
  Need(1);
  return FData[FPos++];
}

uint64_t ByteReader::ReadLE(int Size) {
  Need(size_t(Size));
  uint64_t v = 0;
  // The last byte is the highest, so the walk runs backwards: 0x34 0x12 gives 0x12, then 0x1234.
  for (int i = Size - 1; i >= 0; --i) v = (v << 8) | FData[FPos + size_t(i)];
  FPos += size_t(Size);
  return v;
}

Extended80 ByteReader::ReadExtended() {
  Need(10);
  Extended80 v;
  for (size_t i = 0; i < 10; ++i) v[i] = FData[FPos + i];
  FPos += 10;
  return v;
}

// The result is a view into the reader's bytes, valid only while they stay in place.
std::span<const uint8_t> ByteReader::ReadBytes(size_t Count) {
  Need(Count);
  auto s = FData.subspan(FPos, Count);
  FPos += Count;
  return s;
}

std::string ByteReader::ReadShortString() {
  Need(1);
  const size_t n = FData[FPos];
  // The 1 counts the length byte, which FPos has not passed yet.
  Need(1 + n);
  std::string s(reinterpret_cast<const char*>(FData.data() + FPos + 1), n);
  FPos += 1 + n;
  return s;
}

std::string ByteReader::ReadLongString() {
  Need(4);
  const size_t start = FPos;
  const uint64_t n = ReadU32();
  if (n > Remaining()) {
    FPos = start;
    // This is sure to raise, and after the rewind its message gives the offset and full size of
    // the string.
    Need(4 + n);
  }
  auto b = ReadBytes(size_t(n));
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

std::u16string ByteReader::ReadWideString() {
  Need(4);
  const size_t start = FPos;
  const uint64_t n = ReadU32();
  // The 64-bit n keeps the doubling of a 32-bit count from wrapping.
  if (2 * n > Remaining()) {
    FPos = start;
    Need(4 + 2 * n);
  }
  std::u16string s(size_t(n), u'\0');
  for (auto& c : s) c = char16_t(ReadLE(2));
  return s;
}

void ByteWriter::WriteLE(uint64_t V, int Size) {
  for (int i = 0; i < Size; ++i) FData.push_back(uint8_t(V >> (8 * i)));
}

void ByteWriter::WriteShortString(std::string_view S) {
  if (S.size() > 255) {
    throw EWriteError(FormatMessage("A short string of %s bytes does not fit its length byte",
                                    {std::to_string(S.size())}));
  }
  WriteU8(uint8_t(S.size()));
  WriteBytes({reinterpret_cast<const uint8_t*>(S.data()), S.size()});
}

void ByteWriter::WriteLongString(std::string_view S) {
  if (S.size() > std::numeric_limits<uint32_t>::max()) throw EWriteError("A string is too long for a stream");
  WriteU32(uint32_t(S.size()));
  WriteBytes({reinterpret_cast<const uint8_t*>(S.data()), S.size()});
}

void ByteWriter::WriteWideString(std::u16string_view S) {
  if (S.size() > std::numeric_limits<uint32_t>::max()) throw EWriteError("A string is too long for a stream");
  WriteU32(uint32_t(S.size()));
  for (char16_t c : S) WriteLE(c, 2);
}

}  // namespace plat::classlib
