#pragma once
// The reader and writer as a class's named stream properties see them (DefineProperties). A text property's
// reader consumes exactly one value and its writer writes exactly one; a binary property gets a memory stream
// holding exactly its bytes.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TReader;
class TWriter;
class TStream;

using TReaderProc = std::function<void(TReader&)>;
using TWriterProc = std::function<void(TWriter&)>;
using TStreamProc = std::function<void(TStream&)>;

class TFiler {
 public:
  virtual ~TFiler() = default;
  // HasData false: nothing is written (a property with no writer is read-only).
  virtual void DefineProperty(const std::string& Name, TReaderProc ReadData, TWriterProc WriteData, bool HasData) = 0;
  virtual void DefineBinaryProperty(const std::string& Name, TStreamProc ReadData, TStreamProc WriteData,
                                    bool HasData) = 0;
};

// Each Read* raises EReadError when the next value is of another kind.
class TReader : public TFiler {
 public:
  virtual std::string ReadString() = 0;  // any string kind; UTF-16 units above 255 become UTF-8
  virtual std::u16string ReadWideString() = 0;
  virtual int64_t ReadInteger() = 0;
  virtual double ReadFloat() = 0;  // any float or integer kind
  virtual bool ReadBoolean() = 0;
  virtual std::string ReadIdent() = 0;  // identifiers, and nil/True/False/Null by name
  virtual void ReadListBegin() = 0;
  virtual bool EndOfList() = 0;
  virtual void ReadListEnd() = 0;
  virtual void SkipValue() = 0;
};

class TWriter : public TFiler {
 public:
  virtual void WriteString(std::string_view Value) = 0;
  virtual void WriteWideString(std::u16string_view Value) = 0;
  virtual void WriteInteger(int64_t Value) = 0;  // in the smallest integer code that holds it
  virtual void WriteFloat(double Value) = 0;     // extended
  virtual void WriteBoolean(bool Value) = 0;
  virtual void WriteIdent(std::string_view Value) = 0;
  virtual void WriteListBegin() = 0;
  virtual void WriteListEnd() = 0;
};
