// The exception family of the tool. Every error that ends a run is an
// Exception; the entry point's one guard catches this base class. It is a
// std::exception too, so that the guard and the test framework see one
// family and what() tells the message.
#ifndef QVN_BASE_EXCEPTIONS_H_
#define QVN_BASE_EXCEPTIONS_H_

#include <exception>
#include <string>

namespace qvn {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const std::string& Message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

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

}  // namespace qvn

#endif  // QVN_BASE_EXCEPTIONS_H_
