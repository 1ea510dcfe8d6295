#pragma once
// The error types of the class library; the engines raise these for conversion, list, stream and property faults.
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& Msg) : std::runtime_error(Msg) {}
};

// A value that does not convert (number or colour text, an assignment between unrelated classes).
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// An index outside a list; the text is the list's own ("List index error").
class EListError : public Exception {
 public:
  using Exception::Exception;
};

// Reading, writing and general stream faults.
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};
class EFilerError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EReadError : public EFilerError {
 public:
  using EFilerError::EFilerError;
};
class EWriteError : public EFilerError {
 public:
  using EFilerError::EFilerError;
};
class EClassNotFound : public EFilerError {
 public:
  using EFilerError::EFilerError;
};

// A property name or path that does not resolve, or a value the property cannot take.
class EPropertyError : public Exception {
 public:
  using Exception::Exception;
};

// A component name that is not an identifier or is not unique among its owner's components.
class EComponentError : public Exception {
 public:
  using Exception::Exception;
};

// Formats a message with %s placeholders filled in order, the form every error text here takes.
std::string FormatMessage(const std::string& Fmt, std::initializer_list<std::string> Args);
