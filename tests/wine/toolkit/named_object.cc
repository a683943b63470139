#include "toolkit/named_object.h"

#include <sddl.h>

#include <string>

namespace qvn {
namespace toolkit {
namespace {

HANDLE Make(const std::string& name, const std::string& sddl, NamedObject::Kind kind) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr))
    return nullptr;
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
  // Wine reads "D:NO_ACCESS_CONTROL" as an empty list, which grants
  // nothing; Windows as a NULL DACL, which grants everybody everything.
  SECURITY_DESCRIPTOR null_dacl;
  const std::string no_access_control = "D:NO_ACCESS_CONTROL";
  if (sddl.size() > no_access_control.size() &&
      sddl.compare(sddl.size() - no_access_control.size(), no_access_control.size(),
                   no_access_control) == 0) {
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) ||
        !InitializeSecurityDescriptor(&null_dacl, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorOwner(&null_dacl, owner, FALSE) ||
        !SetSecurityDescriptorDacl(&null_dacl, TRUE, nullptr, FALSE)) {
      LocalFree(descriptor);
      return nullptr;
    }
    attributes.lpSecurityDescriptor = &null_dacl;
  }
  SetLastError(ERROR_SUCCESS);
  HANDLE made =
      kind == NamedObject::Kind::kEvent
          ? CreateEventA(&attributes, TRUE, FALSE, name.c_str())
          : CreateMutexA(&attributes, kind == NamedObject::Kind::kHeldMutex, name.c_str());
  const DWORD error = GetLastError();
  LocalFree(descriptor);
  SetLastError(error);
  return made;
}

}  // namespace

NamedObject::NamedObject(const std::string& name, const std::string& sddl, Kind kind)
    : handle_(Make(name, sddl, kind)),
      made_(handle_.valid() && GetLastError() != ERROR_ALREADY_EXISTS),
      held_(made_ && kind == Kind::kHeldMutex) {}

void NamedObject::Release() {
  if (held_) ReleaseMutex(handle_.get());
  held_ = false;
}

std::string MutexDescriptor(const std::string& name) {
  const ScopedHandle mutex(OpenMutexA(READ_CONTROL, FALSE, name.c_str()));
  if (!mutex.valid()) return "cannot open: error " + std::to_string(GetLastError());
  char block[1024];
  DWORD size = 0;
  if (!GetKernelObjectSecurity(mutex.get(), OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                               block, sizeof block, &size))
    return "cannot read: error " + std::to_string(GetLastError());
  char* text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(
          block, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text,
          nullptr))
    return "cannot write: error " + std::to_string(GetLastError());
  const std::string sddl = text;
  LocalFree(text);
  return sddl;
}

std::string ProcessUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::string();
  const ScopedHandle owned(token);
  DWORD block[128];
  DWORD size = 0;
  if (!GetTokenInformation(token, TokenUser, block, sizeof block, &size)) return std::string();
  char* text = nullptr;
  if (!ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(block)->User.Sid, &text))
    return std::string();
  const std::string sid = text;
  LocalFree(text);
  return sid;
}

}  // namespace toolkit
}  // namespace qvn
