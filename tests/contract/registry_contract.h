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
#include "testing/test_platform.h"

namespace qvn {

// One implementation with the means to set up and look at a test key
// (kContractKey below HKEY_CURRENT_USER) from outside the interface.
class RegistryBackend {
 public:
  static constexpr char kContractKey[] = "Software\\qvnTest\\Contract";
  // Below HKEY_LOCAL_MACHINE: where the links of a case point.
  static constexpr char kMachineKey[] = "Software\\qvnTest\\ContractMachine";

  virtual ~RegistryBackend() = default;
  virtual Registry& api() = 0;
  // Sets a value of kContractKey with exactly these data bytes.
  virtual void Put(const std::string& name, uint32_t type, const std::string& data) = 0;
  // The type and raw bytes of a value of kContractKey; false when missing.
  virtual bool Raw(const std::string& name, uint32_t* type, std::string* data) = 0;
  // Makes the key kContractKey\\subkey (a path below it), with any missing
  // parents.
  virtual void MakeKey(const std::string& subkey) = 0;
  // Makes kContractKey\\subkey a registry link to the key target below
  // HKEY_LOCAL_MACHINE, which is made too (with its parents), with one
  // value "target" holding its own path as REG_SZ. On Windows: a key made
  // with REG_OPTION_CREATE_LINK, its REG_LINK value "SymbolicLinkValue"
  // the target's full name, as an unelevated user can make one in his own
  // hive. Every key made goes again when the backend goes.
  virtual void MakeLinkToMachine(const std::string& subkey, const std::string& target) = 0;
  // The value "target" of that machine key, empty when it is not there.
  virtual std::string MachineTarget(const std::string& target) = 0;
};

// Makes a backend whose kContractKey exists and holds no value; the key
// goes again when the backend goes.
using RegistryBackendFactory = std::unique_ptr<RegistryBackend> (*)();

class RegistryContractTest : public ::testing::TestWithParam<RegistryBackendFactory> {
 protected:
  void SetUp() override { backend_ = GetParam()(); }
  void TearDown() override { backend_.reset(); }

  std::unique_ptr<RegistryBackend> backend_;
  TestSystem system_;  // takes what TRegistry warns of
  DebuggerWarnings warnings_{system_};
};

}  // namespace qvn

#endif  // QVN_TESTS_CONTRACT_REGISTRY_CONTRACT_H_
