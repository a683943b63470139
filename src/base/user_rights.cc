#include "base/user_rights.h"

#include "base/text.h"
#include "platform/error_codes.h"

namespace qvn {
namespace {

// Runs call while the thread acts as the standard user; *error is the
// reason when it cannot, and call is not run then.
template <typename Call>
bool AsUser(System& system, Win32Error* error, Call call) {
  std::unique_ptr<Impersonation> acting;
  *error = system.ActAsStandardUser(&acting);
  if (*error != kErrorSuccess || !acting) {
    if (*error == kErrorSuccess) *error = kErrorAccessDenied;
    return false;
  }
  call();
  return true;
}

}  // namespace

Win32Error UserFileSystem::ReadWholeFile(const std::string& path, std::string* contents) {
  Win32Error result = kErrorSuccess;
  AsUser(system_, &result, [&] { result = files_.ReadWholeFile(path, contents); });
  return result;
}

uint32_t UserFileSystem::GetFileAttributes(const std::string& path) {
  Win32Error error = kErrorSuccess;
  uint32_t attributes = kInvalidFileAttributes;
  AsUser(system_, &error, [&] { attributes = files_.GetFileAttributes(path); });
  return attributes;
}

Win32Error UserFileSystem::DeleteFile(const std::string& path) {
  Win32Error result = kErrorSuccess;
  AsUser(system_, &result, [&] { result = files_.DeleteFile(path); });
  return result;
}

Win32Error UserFileSystem::CheckWritable(const std::string& path) {
  Win32Error result = kErrorSuccess;
  AsUser(system_, &result, [&] { result = files_.CheckWritable(path); });
  return result;
}

Win32Error UserFileSystem::CreateTempFile(const std::string& near_path, std::string* temp_path,
                                          std::unique_ptr<WritableFile>* file) {
  Win32Error result = kErrorSuccess;
  AsUser(system_, &result, [&] { result = files_.CreateTempFile(near_path, temp_path, file); });
  return result;
}

Win32Error UserFileSystem::ReplaceFile(const std::string& target, const std::string& replacement) {
  Win32Error result = kErrorSuccess;
  AsUser(system_, &result, [&] { result = files_.ReplaceFile(target, replacement); });
  return result;
}

Win32Error UserFileSystem::OpenToAppend(const std::string& path, bool links_on_the_way_refused,
                                        std::unique_ptr<WritableFile>* file) {
  Win32Error result = kErrorSuccess;
  AsUser(system_, &result,
         [&] { result = files_.OpenToAppend(path, links_on_the_way_refused, file); });
  return result;
}

std::unique_ptr<LoadedModule> UserModuleLoader::LoadAsDataFile(const std::string& path,
                                                               Win32Error* error) {
  Win32Error acting = kErrorSuccess;
  std::unique_ptr<LoadedModule> module;
  if (!AsUser(system_, &acting, [&] { module = modules_.LoadAsDataFile(path, error); }))
    *error = acting;
  return module;
}

FolderAccess::FolderAccess(Platform& platform, const std::string& folder)
    : as_user_(platform.system.StandardUserCanChange(folder)),
      files_(platform.files, platform.system),
      modules_(platform.modules, platform.system),
      acting_{platform.registry, as_user_ ? static_cast<FileSystem&>(files_) : platform.files,
              platform.locale, platform.system,
              as_user_ ? static_cast<ModuleLoader&>(modules_) : platform.modules} {
  if (as_user_) platform.files.RefuseLinksBelow(folder);
}

std::unique_ptr<Impersonation> FolderAccess::HoldUserRights() {
  std::unique_ptr<Impersonation> acting;
  if (as_user_ && acting_.system.ActAsStandardUser(&acting) != kErrorSuccess) acting.reset();
  return acting;
}

std::string FolderOf(Locale& locale, const std::string& path) {
  const size_t slash = LastCharIndex(locale, path, '\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string VirtualStoreFolder(System& system) {
  const std::string profile = system.UserProfileFolder();
  return profile.empty() ? std::string() : profile + "\\AppData\\Local\\VirtualStore";
}

}  // namespace qvn
