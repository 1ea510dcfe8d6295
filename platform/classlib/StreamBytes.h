#pragma once
// Little-endian reading and writing of stream bytes. Every read is checked against the bytes left.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Extended.h"

namespace plat::classlib {

using Bytes = std::vector<uint8_t>;

// Reads from a byte span it does not own; a read past the end throws EReadError and consumes nothing.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> Data) : FData(Data) {}

  size_t Position() const { return FPos; }
  size_t Remaining() const { return FData.size() - FPos; }
  bool AtEnd() const { return FPos >= FData.size(); }

  uint8_t PeekU8() const;
  uint8_t ReadU8();
  int8_t ReadI8() { return int8_t(ReadU8()); }
  int16_t ReadI16() { return int16_t(ReadLE(2)); }
  int32_t ReadI32() { return int32_t(ReadLE(4)); }
  int64_t ReadI64() { return int64_t(ReadLE(8)); }
  uint32_t ReadU32() { return uint32_t(ReadLE(4)); }
  uint64_t ReadU64() { return ReadLE(8); }
  Extended80 ReadExtended();
  std::span<const uint8_t> ReadBytes(size_t Count);
  // A length byte, then that many bytes.
  std::string ReadShortString();
  // A 32-bit length, then that many bytes.
  std::string ReadLongString();
  // A 32-bit count of UTF-16 code units, then the units.
  std::u16string ReadWideString();

 private:
  uint64_t ReadLE(int Size);
  void Need(uint64_t Count) const;

  std::span<const uint8_t> FData;
  size_t FPos = 0;
};

// Appends to a growing byte buffer. Lengths that do not fit their field throw EWriteError.
class ByteWriter {
 public:
  const Bytes& Data() const { return FData; }
  Bytes Take() { return std::move(FData); }

  void WriteU8(uint8_t V) { FData.push_back(V); }
  void WriteI8(int8_t V) { WriteU8(uint8_t(V)); }
  void WriteI16(int16_t V) { WriteLE(uint16_t(V), 2); }
  void WriteI32(int32_t V) { WriteLE(uint32_t(V), 4); }
  void WriteI64(int64_t V) { WriteLE(uint64_t(V), 8); }
  void WriteU32(uint32_t V) { WriteLE(V, 4); }
  void WriteU64(uint64_t V) { WriteLE(V, 8); }
  void WriteExtended(const Extended80& V) { WriteBytes(V); }
  void WriteBytes(std::span<const uint8_t> Data) { FData.insert(FData.end(), Data.begin(), Data.end()); }
  void WriteShortString(std::string_view S);
  void WriteLongString(std::string_view S);
  void WriteWideString(std::u16string_view S);

 private:
  void WriteLE(uint64_t V, int Size);

  Bytes FData;
};

}  // namespace plat::classlib
