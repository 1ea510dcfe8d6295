/*
 * Moves bytes between callers and either a memory block or a C file behind one interface. The base
 * class builds its helpers on Read, Write and Seek: ReadBuffer and WriteBuffer turn a short
 * transfer into an exception, and CopyFrom loops over the two. Reads and writes share one
 * position, so Size in the base class must seek back after visiting the end.
 */
#include "Stream.h"

#include <algorithm>
#include <cstring>

#include "Errors.h"

int64_t TStream::Size() {
  int64_t pos = Position();
  int64_t end = Seek(0, TSeekOrigin::End);
  Seek(pos, TSeekOrigin::Beginning);
  return end;
}

void TStream::ReadBuffer(void* Buffer, size_t Count) {
  if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, size_t Count) {
  if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError("Stream write error");
}

std::vector<uint8_t> TStream::ReadRest() {
  std::vector<uint8_t> r;
  int64_t left = Size() - Position();
  if (left > 0) {
    r.resize(static_cast<size_t>(left));
    // The second resize cuts off whatever a short read did not fill.
    r.resize(Read(r.data(), r.size()));
  }
  return r;
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  if (Count == 0) {
    // Only a zero Count rewinds the source; any other count copies from its present position.
    Source.SetPosition(0);
    Count = Source.Size();
  }
  uint8_t buf[65536];
  int64_t done = 0;
  while (done < Count) {
    // 100000 bytes go as 65536 and then 34464. If the source ends early, the chunks before it are
    // already written.
    size_t n = static_cast<size_t>(std::min<int64_t>(Count - done, sizeof buf));
    Source.ReadBuffer(buf, n);
    WriteBuffer(buf, n);
    done += static_cast<int64_t>(n);
  }
  return done;
}

size_t TMemoryStream::Read(void* Buffer, size_t Count) {
  // An empty read may come with no buffer at all (an empty vector's data()).
  if (Count == 0 || FPos >= FBytes.size()) return 0;
  size_t n = std::min(Count, FBytes.size() - FPos);
  std::memcpy(Buffer, FBytes.data() + FPos, n);
  FPos += n;
  return n;
}

size_t TMemoryStream::Write(const void* Buffer, size_t Count) {
  if (Count == 0) return 0;
  // A position past the end is allowed, and resize fills the gap with zeros: writing 2 bytes at 10
  // in a 4-byte stream makes it 12 long.
  if (FPos + Count > FBytes.size()) FBytes.resize(FPos + Count);
  std::memcpy(FBytes.data() + FPos, Buffer, Count);
  FPos += Count;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t base = Origin == TSeekOrigin::Beginning ? 0
                 : Origin == TSeekOrigin::Current ? static_cast<int64_t>(FPos)
                                                  : static_cast<int64_t>(FBytes.size());
  int64_t p = base + Offset;
  // Seeking before the start lands on 0, while a position past the end is kept and reads there
  // give nothing.
  if (p < 0) p = 0;
  FPos = static_cast<size_t>(p);
  return p;
}

void TMemoryStream::SetSize(size_t NewSize) {
  FBytes.resize(NewSize);
  if (FPos > NewSize) FPos = NewSize;
}

void TMemoryStream::Clear() {
  FBytes.clear();
  FPos = 0;
}

TFileStream::TFileStream(const std::string& FileName, TFileMode Mode) {
  // Create empties an existing file and also lets the stream read back what it wrote.
  FFile = std::fopen(FileName.c_str(), Mode == TFileMode::OpenRead ? "rb" : "w+b");
  if (!FFile)
    throw EStreamError(FormatMessage(
        Mode == TFileMode::OpenRead ? "Unable to open file \"%s\"" : "Unable to create file \"%s\"", {FileName}));
}

TFileStream::~TFileStream() {
  if (FFile) std::fclose(FFile);
}

size_t TFileStream::Read(void* Buffer, size_t Count) { return std::fread(Buffer, 1, Count, FFile); }

size_t TFileStream::Write(const void* Buffer, size_t Count) { return std::fwrite(Buffer, 1, Count, FFile); }

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int whence = Origin == TSeekOrigin::Beginning ? SEEK_SET : Origin == TSeekOrigin::Current ? SEEK_CUR : SEEK_END;
  // A bare position query goes straight to ftell, leaving the file's end-of-file mark alone.
  if (!(Offset == 0 && Origin == TSeekOrigin::Current)) std::fseek(FFile, Offset, whence);
  return std::ftell(FFile);
}
