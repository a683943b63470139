// The exception family of the tool. Every error that ends a run is an
// Exception; the entry point's one guard catches this base class. It is a
// std::exception too, so that the guard and the test framework see one
// family and what() tells the message. A failure of a Win32 call keeps its
// code, whose system text the guard puts after the message (Describe).
#ifndef QVN_BASE_EXCEPTIONS_H_
#define QVN_BASE_EXCEPTIONS_H_

#include <exception>
#include <string>

#include "platform/diagnostics.h"
#include "platform/error_codes.h"
#include "platform/file_system.h"

namespace qvn {

class Exception : public std::exception {
 public:
  // message: the tool's own text; error: the code of the Win32 call that
  // failed, kErrorSuccess when the fault is the tool's own finding; where:
  // what the message's own text does not name, such as the registry key
  // of the value it names ("HKCU\Software\...\Library"), or empty;
  // refusal: the words of the tool's own check that gave error, where one
  // did (LinkCheckWords), or empty.
  explicit Exception(std::string message, Win32Error error = kErrorSuccess,
                     std::string where = std::string(), std::string refusal = std::string())
      : message_(std::move(message)),
        error_(error),
        where_(std::move(where)),
        refusal_(std::move(refusal)) {}
  const std::string& Message() const { return message_; }
  Win32Error Error() const { return error_; }
  const std::string& Where() const { return where_; }
  const char* what() const noexcept override { return message_.c_str(); }

  // The message for people: the tool's text and, on a line of its own, the
  // system's text for the code, as "Cannot open file C:\H\delphi5.ohi",
  // CR LF, "The process cannot access the file because it is being used by
  // another process.", and after it the words of the check that refused.
  std::string Describe(Diagnostics& diagnostics) const {
    if (error_ == kErrorSuccess) return message_;
    std::string text = message_ + "\r\n" + diagnostics.SystemErrorMessage(error_);
    if (!refusal_.empty()) text += " " + refusal_;
    return text;
  }

 private:
  std::string message_;
  Win32Error error_;
  std::string where_;
  std::string refusal_;
};

// Which link check refused, in words that follow the system's text for
// error: "Refused by the link check: C:\D5\Help is a link: the folder is a
// reparse point." Empty unless error is a link check's refusal
// (kErrorCantAccessFile, with FileSystem::LinkRefusal, or refusal as
// given) that names itself.
inline std::string LinkCheckWords(Win32Error error, const std::string& refusal) {
  if (error != kErrorCantAccessFile || refusal.empty()) return std::string();
  return "Refused by the link check: " + refusal + ".";
}
inline std::string LinkCheckWords(FileSystem& files, Win32Error error) {
  return error == kErrorCantAccessFile ? LinkCheckWords(error, files.LinkRefusal()) : std::string();
}

// Registry read or write failures.
class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};

// A package file that cannot be loaded.
class EPackageError : public Exception {
 public:
  using Exception::Exception;
};

// File stream failures: open, create and write.
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};

class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

}  // namespace qvn

#endif  // QVN_BASE_EXCEPTIONS_H_
