#include "base/user_rights.h"

#include "base/text.h"
#include "platform/error_codes.h"

namespace qvn {
namespace {

// Runs call while the thread acts as the standard user and answers with
// its code; where that cannot be, with the reason, and call does not run.
template <typename Call>
Win32Error AsUser(Rights& rights, Call call) {
  std::unique_ptr<Impersonation> acting;
  const Win32Error error = rights.ActAsStandardUser(&acting);
  if (error != kErrorSuccess) return error;
  // No Rights answers success without an impersonation in place (the
  // interface promises one): this guards none that Windows or a double can
  // bring about, and keeps call from running with the run's own rights if
  // one ever did.
  if (!acting) return kErrorAccessDenied;
  return call();
}

}  // namespace

Win32Error UserFileSystem::ReadWholeFile(const std::string& path, std::string* contents) {
  return AsUser(rights_, [&] { return files_.ReadWholeFile(path, contents); });
}

Win32Error UserFileSystem::ViewWholeFile(const std::string& path, std::unique_ptr<FileView>* view) {
  return AsUser(rights_, [&] { return files_.ViewWholeFile(path, view); });
}

uint32_t UserFileSystem::GetFileAttributes(const std::string& path) {
  uint32_t attributes = kInvalidFileAttributes;
  AsUser(rights_, [&] {
    attributes = files_.GetFileAttributes(path);
    return kErrorSuccess;
  });
  return attributes;
}

uint32_t UserFileSystem::ProbeAttributes(const std::string& path) {
  uint32_t attributes = kInvalidFileAttributes;
  AsUser(rights_, [&] {
    attributes = files_.ProbeAttributes(path);
    return kErrorSuccess;
  });
  return attributes;
}

bool UserFileSystem::OnLocalDrive(const std::string& path) {
  bool local = false;
  AsUser(rights_, [&] {
    local = files_.OnLocalDrive(path);
    return kErrorSuccess;
  });
  return local;
}

std::string UserFileSystem::LongPathOf(const std::string& path) {
  std::string long_path;
  AsUser(rights_, [&] {
    long_path = files_.LongPathOf(path);
    return kErrorSuccess;
  });
  return long_path;
}

Win32Error UserFileSystem::DeleteFile(const std::string& path) {
  return AsUser(rights_, [&] { return files_.DeleteFile(path); });
}

Win32Error UserFileSystem::CheckWritable(const std::string& path) {
  return AsUser(rights_, [&] { return files_.CheckWritable(path); });
}

Win32Error UserFileSystem::CreateTempFile(const std::string& near_path, std::string* temp_path,
                                          std::unique_ptr<WritableFile>* file) {
  return AsUser(rights_, [&] { return files_.CreateTempFile(near_path, temp_path, file); });
}

Win32Error UserFileSystem::ReplaceFile(const std::string& target, const std::string& replacement) {
  return AsUser(rights_, [&] { return files_.ReplaceFile(target, replacement); });
}

Win32Error UserFileSystem::OpenToAppend(const std::string& path, bool links_on_the_way_refused,
                                        std::unique_ptr<WritableFile>* file) {
  return AsUser(rights_, [&] { return files_.OpenToAppend(path, links_on_the_way_refused, file); });
}

std::unique_ptr<FolderHold> UserFileSystem::HoldFolder(const std::string& folder) {
  // Opened with the user's rights; a hold that cannot be had is no error.
  std::unique_ptr<FolderHold> hold;
  AsUser(rights_, [&] {
    hold = files_.HoldFolder(folder);
    return kErrorSuccess;
  });
  return hold;
}

std::unique_ptr<LoadedModule> UserModuleLoader::LoadAsDataFile(const std::string& path,
                                                               Win32Error* error) {
  std::unique_ptr<LoadedModule> module;
  const Win32Error acting = AsUser(rights_, [&] {
    module = modules_.LoadAsDataFile(path, error);
    return kErrorSuccess;
  });
  if (acting != kErrorSuccess) *error = acting;
  return module;
}

FolderAccess::FolderAccess(Platform& platform, const std::string& folder)
    : decision_(platform.files.DecideFolder(folder)),
      // Where the folders cannot be had, every operation in it fails, and
      // none with the user's rights.
      link_refusal_(decision_.refused == kErrorCantAccessFile ? platform.files.LinkRefusal()
                                                              : std::string()),
      rule_(decision_.refused == kErrorSuccess
                ? TrustPolicy::RuleFor(decision_.kind, platform.rights.StandardUserIsGranted(
                                                           decision_.security, kEditRights))
                : FolderRule::kOwnRightsNoLink),
      files_(platform.files, platform.rights),
      modules_(platform.modules, platform.rights),
      acting_(platform.With(
          rule_ == FolderRule::kUsersRights ? static_cast<FileSystem&>(files_) : platform.files,
          TrustPolicy::LoadsModulesAsUser(decision_.kind) ? static_cast<ModuleLoader&>(modules_)
                                                          : platform.modules)) {
  // Worth a line for whoever supports the install: the run works with its
  // own rights where users may change things.
  if (decision_.refused != kErrorSuccess || rule_ != FolderRule::kOwnRightsNoLink) return;
  platform.warnings.Warn(folder +
                         (decision_.kind == FolderKind::kAddOnly
                              ? " is a folder users may add to"
                              : " is a folder a user may change, where a standard user's rights "
                                "do not reach") +
                         ": it is worked in with the run's own rights, no link in it followed.");
}

std::unique_ptr<Impersonation> FolderAccess::HoldUserRights() {
  std::unique_ptr<Impersonation> acting;
  if (rule_ == FolderRule::kUsersRights &&
      acting_.rights.ActAsStandardUser(&acting) != kErrorSuccess)
    acting.reset();
  return acting;
}

}  // namespace qvn
