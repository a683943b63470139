#include "platform/win32/module_loader.h"

#include <cstdint>

#include "platform/win32/last_error.h"
#include "platform/win32/windows.h"

namespace qvn {
namespace {

constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                            PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

// Whether [data, data + size) is committed, readable memory of the view that
// starts at base. A module loaded as a data file is the file mapped as it
// is: where the file was cut short, its resource data ends in pages that are
// not there, and reading them would be an access fault, not an error.
bool IsReadableRangeOf(const void* base, const void* data, DWORD size) {
  uintptr_t at = reinterpret_cast<uintptr_t>(data);
  const uintptr_t end = at + size;
  if (end < at) return false;  // a size that wraps around the address space
  while (at < end) {
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(reinterpret_cast<const void*>(at), &region, sizeof region) != sizeof region)
      return false;
    if (region.AllocationBase != base || region.State != MEM_COMMIT) return false;
    if ((region.Protect & PAGE_GUARD) || !(region.Protect & kReadable)) return false;
    const uintptr_t region_end =
        reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
    if (region_end <= at) return false;
    at = region_end;
  }
  return true;
}

// A module loaded as a data file; FreeLibrary on every path. Its resources
// need no release of their own: they go with the module.
class Win32DataModule : public LoadedModule {
 public:
  explicit Win32DataModule(HMODULE module) : module_(module) {}
  ~Win32DataModule() override { FreeLibrary(module_); }
  Win32DataModule(const Win32DataModule&) = delete;
  Win32DataModule& operator=(const Win32DataModule&) = delete;

  RcData ReadRcData(const std::string& name, std::string* bytes) override {
    HRSRC info = FindResourceA(module_, name.c_str(), MAKEINTRESOURCEA(10) /* RT_RCDATA */);
    if (!info) return RcData::kMissing;
    // The directory names the resource: data that cannot be had is damage.
    HGLOBAL loaded = LoadResource(module_, info);
    if (!loaded) return RcData::kDamaged;
    const char* data = static_cast<const char*>(LockResource(loaded));
    const DWORD size = SizeofResource(module_, info);
    if (!data || !IsReadableRangeOf(ViewBase(), data, size)) return RcData::kDamaged;
    bytes->assign(data, size);
    return RcData::kFound;
  }

 private:
  // The handle of a data-file module is the address of its view with the
  // low bits marking it as data.
  const void* ViewBase() const {
    return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(module_) &
                                         ~static_cast<uintptr_t>(3));
  }

  HMODULE module_;
};

}  // namespace

std::unique_ptr<LoadedModule> Win32ModuleLoader::LoadAsDataFile(const std::string& path,
                                                                Win32Error* error) {
  HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) {
    *error = LastError();
    return nullptr;
  }
  return std::make_unique<Win32DataModule>(module);
}

}  // namespace qvn
