// A whole platform of test doubles, for native tests of the tool's logic.
#ifndef QVN_PLATFORM_TEST_PLATFORM_H_
#define QVN_PLATFORM_TEST_PLATFORM_H_

#include <string>
#include <vector>

#include "platform/fake_module_loader.h"
#include "platform/memory_registry.h"
#include "platform/platform.h"
#include "platform/virtual_file_system.h"

namespace qvn {

// Western European rules: ASCII and Latin-1 letters fold; equality ignores
// case only.
class TestLocale : public Locale {
 public:
  std::string AnsiUpperCase(const std::string& s) override;
  int AnsiCompareText(const std::string& a, const std::string& b) override;
};

class TestSystem : public System {
 public:
  std::string CommandLine() override { return command_line; }
  void MessageBeep() override { ++beeps; }
  void DebugOutput(const std::string& text) override { debug_output.push_back(text); }

  std::string command_line = "qvnSetup.exe";
  int beeps = 0;
  std::vector<std::string> debug_output;
};

class TestPlatform {
 public:
  Platform& platform() { return platform_; }

  MemoryRegistry registry;
  VirtualFileSystem files;
  TestLocale locale;
  TestSystem system;
  FakeModuleLoader modules;

 private:
  Platform platform_{registry, files, locale, system, modules};
};

}  // namespace qvn

#endif  // QVN_PLATFORM_TEST_PLATFORM_H_
