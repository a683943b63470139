// The rights of the standard user that the tool acts with where a user can
// change things (platform/rights.h), written once and run over the double
// natively and over the Win32 layer under Wine: taking the token on and
// letting it go, the access check of that token, and the profile folder
// that Windows records. A case that holds for the double but not for Wine
// marks a double that lies to the logic tests.
#ifndef QVN_TESTS_CONTRACT_RIGHTS_CONTRACT_H_
#define QVN_TESTS_CONTRACT_RIGHTS_CONTRACT_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/rights.h"

namespace qvn {

// One implementation with the means to look at the thread and the process
// from outside the interface.
class RightsBackend {
 public:
  virtual ~RightsBackend() = default;
  virtual Rights& rights() = 0;
  // Whether this thread acts with another token than the process's now.
  virtual bool ThreadActsAsAnother() = 0;
  // From here on the standard user's token cannot be built: the system
  // refuses to make it (ERROR_ACCESS_DENIED). Called before any other
  // call.
  virtual void RefuseTheToken() = 0;
  // The profile folder that the system records for the process's user, as
  // known from outside the interface.
  virtual std::string RecordedProfile() = 0;
  // Sets a variable of the process's environment until the backend goes.
  virtual void SetEnvironment(const std::string& name, const std::string& value) = 0;
  // Whether the access check is Wine's, which lets a group held to deny
  // only pass an entry that denies it.
  virtual bool WineAccessCheck() { return false; }
};

using RightsBackendFactory = std::unique_ptr<RightsBackend> (*)();

class RightsContractTest : public ::testing::TestWithParam<RightsBackendFactory> {
 protected:
  void SetUp() override { backend_ = GetParam()(); }
  void TearDown() override { backend_.reset(); }

  std::unique_ptr<RightsBackend> backend_;
};

}  // namespace qvn

#endif  // QVN_TESTS_CONTRACT_RIGHTS_CONTRACT_H_
