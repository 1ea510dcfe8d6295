#pragma once
// Drives a persistent's named binary stream properties without a component stream: DefineProperties is run
// against a filer that keeps each property's callbacks, so a test can write one to bytes or read bytes into it.
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "classlib/classlib.h"

namespace testsupport {

class PropertyCapture : public TFiler {
 public:
  struct Binary {
    TStreamProc Read, Write;
    bool HasData = false;
  };

  explicit PropertyCapture(TPersistent& Target) { Target.DefineProperties(*this); }

  void DefineProperty(const std::string&, TReaderProc, TWriterProc, bool) override {}
  void DefineBinaryProperty(const std::string& Name, TStreamProc ReadData, TStreamProc WriteData,
                            bool HasData) override {
    FBinary[Name] = {std::move(ReadData), std::move(WriteData), HasData};
  }

  bool HasBinary(const std::string& Name) const { return FBinary.count(Name) > 0; }
  const Binary& BinaryProperty(const std::string& Name) const {
    auto it = FBinary.find(Name);
    if (it == FBinary.end()) throw std::out_of_range("no binary property " + Name);
    return it->second;
  }

  // The bytes the writer would put into a stream, or nothing when the property says it has no data.
  std::optional<std::vector<uint8_t>> WriteBinary(const std::string& Name) const {
    const Binary& b = BinaryProperty(Name);
    if (!b.HasData) return std::nullopt;
    TMemoryStream s;
    b.Write(s);
    return s.Bytes();
  }

  // Hands the reader a stream holding exactly Bytes, as a component stream would.
  void ReadBinary(const std::string& Name, std::vector<uint8_t> Bytes) const {
    TMemoryStream s(std::move(Bytes));
    BinaryProperty(Name).Read(s);
  }

 private:
  std::map<std::string, Binary> FBinary;
};

}  // namespace testsupport
