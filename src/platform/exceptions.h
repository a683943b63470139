// The exception family of the tool. Every error that ends a run is an
// Exception; the entry point's one guard catches this base class.
#ifndef QVN_PLATFORM_EXCEPTIONS_H_
#define QVN_PLATFORM_EXCEPTIONS_H_

#include <initializer_list>
#include <string>

namespace qvn {

class Exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  virtual ~Exception() = default;
  const std::string& Message() const { return message_; }

 private:
  std::string message_;
};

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

// Replaces each "%s" of pattern, left to right, by the next of args.
std::string Format(const std::string& pattern, std::initializer_list<std::string> args);

}  // namespace qvn

#endif  // QVN_PLATFORM_EXCEPTIONS_H_
