// The behaviour of the registry interface that the tool relies on, written
// once and run over both implementations: the in-memory double natively and
// the real registry under Wine. A case that holds for the double but not
// for Wine marks a double that lies to the logic tests.
#ifndef QVN_TESTS_CONTRACT_REGISTRY_CONTRACT_H_
#define QVN_TESTS_CONTRACT_REGISTRY_CONTRACT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/registry.h"

namespace qvn {

// One implementation with the means to set up and look at a test key
// (kContractKey below HKEY_CURRENT_USER) from outside the interface.
class RegistryBackend {
 public:
  static constexpr char kContractKey[] = "Software\\qvnTest\\Contract";

  virtual ~RegistryBackend() = default;
  virtual Registry& api() = 0;
  // Sets a value of kContractKey with exactly these data bytes.
  virtual void Put(const std::string& name, uint32_t type, const std::string& data) = 0;
  // The type and raw bytes of a value of kContractKey; false when missing.
  virtual bool Raw(const std::string& name, uint32_t* type, std::string* data) = 0;
};

// Makes a backend whose kContractKey exists and holds no value; the key
// goes again when the backend goes.
using RegistryBackendFactory = std::unique_ptr<RegistryBackend> (*)();

class RegistryContractTest : public ::testing::TestWithParam<RegistryBackendFactory> {
 protected:
  void SetUp() override { backend_ = GetParam()(); }
  void TearDown() override { backend_.reset(); }

  std::unique_ptr<RegistryBackend> backend_;
};

}  // namespace qvn

#endif  // QVN_TESTS_CONTRACT_REGISTRY_CONTRACT_H_
