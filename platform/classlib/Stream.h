#pragma once
// Byte streams: what component streams, bitmaps and picture files read from and write to.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

enum class TSeekOrigin { Beginning, Current, End };

class TStream {
 public:
  virtual ~TStream() = default;
  // Read and Write move up to Count bytes and answer how many moved.
  virtual size_t Read(void* Buffer, size_t Count) = 0;
  virtual size_t Write(const void* Buffer, size_t Count) = 0;
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::Current); }
  void SetPosition(int64_t Pos) { Seek(Pos, TSeekOrigin::Beginning); }
  virtual int64_t Size();

  // Raise EReadError / EWriteError when fewer bytes move than asked.
  void ReadBuffer(void* Buffer, size_t Count);
  void WriteBuffer(const void* Buffer, size_t Count);
  void WriteBytes(const std::vector<uint8_t>& Bytes) { WriteBuffer(Bytes.data(), Bytes.size()); }
  // The bytes from the current position to the end.
  std::vector<uint8_t> ReadRest();
  // Copies Count bytes (0 = the whole source from its start) and answers how many.
  int64_t CopyFrom(TStream& Source, int64_t Count);
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> Bytes) : FBytes(std::move(Bytes)) {}
  size_t Read(void* Buffer, size_t Count) override;
  size_t Write(const void* Buffer, size_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return static_cast<int64_t>(FBytes.size()); }
  void SetSize(size_t NewSize);
  void Clear();
  const std::vector<uint8_t>& Bytes() const { return FBytes; }
  std::vector<uint8_t>& Bytes() { return FBytes; }
  std::string AsString() const { return std::string(FBytes.begin(), FBytes.end()); }

 private:
  std::vector<uint8_t> FBytes;
  size_t FPos = 0;
};

enum class TFileMode { OpenRead, Create };

// Raises EStreamError when the file cannot be opened or created.
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& FileName, TFileMode Mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  size_t Read(void* Buffer, size_t Count) override;
  size_t Write(const void* Buffer, size_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;

 private:
  std::FILE* FFile = nullptr;
};
