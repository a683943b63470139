/*
 * Serves modules from in-memory tables and records how they are used. A load is noted first, then
 * looked up among the unloadable paths and only then among the modules. The object handed out
 * counts itself in and out of live and reports its reads to the loader. It holds references to the
 * loader and the resource table, so the loader must outlive it.
 */
#include "testing/fake_module_loader.h"

#include "platform/utf16.h"

namespace qvn {

class FakeModuleLoader::Module : public LoadedModule {
 public:
  Module(FakeModuleLoader& loader, std::string path, const Resources& resources)
      : loader_(loader), path_(std::move(path)), resources_(resources) {
    ++loader_.loads;
    ++loader_.live;
  }
  ~Module() override { --loader_.live; }

  RcData ReadRcData(const std::string& name, std::string* bytes) override {
    loader_.reads.push_back(path_ + ":" + name);
    // Damage is tested before the lookup, so a damaged name needs no bytes in the table.
    if (loader_.damaged_.count(path_ + ":" + name)) return RcData::kDamaged;
    auto it = resources_.find(name);
    if (it == resources_.end()) return RcData::kMissing;
    *bytes = it->second;
    return RcData::kFound;
  }

 private:
  FakeModuleLoader& loader_;
  std::string path_;
  const Resources& resources_;
};

std::unique_ptr<LoadedModule> FakeModuleLoader::LoadAsDataFile(const std::string& path,
                                                               Win32Error* error) {
  attempts.push_back(path);
  // Without a watched flag the attempt counts as not made as the user.
  attempts_as_user.push_back(acting_as_user_ && *acting_as_user_);
  auto bad = unloadable_.find(path);
  if (bad != unloadable_.end()) {
    *error = bad->second;
    return nullptr;
  }
  auto it = modules_.find(path);
  if (it == modules_.end()) {
    *error = kErrorFileNotFound;
    return nullptr;
  }
  return std::make_unique<Module>(*this, path, it->second);
}

void FakeModuleLoader::AddModule(const std::string& path, Resources resources) {
  modules_[path] = std::move(resources);
}

void FakeModuleLoader::AddPackage(const std::string& path, const std::u16string& description) {
  AddModule(path, {{"DESCRIPTION", BytesOfUtf16(description + u'\0')}});
}

void FakeModuleLoader::AddDamaged(const std::string& path, const std::string& name) {
  // Indexing adds an empty module when there is none and leaves existing resources alone.
  modules_[path];
  damaged_.insert(path + ":" + name);
}

void FakeModuleLoader::AddUnloadable(const std::string& path, Win32Error error) {
  unloadable_[path] = error;
}

}  // namespace qvn
