// A folder's security descriptor read as the folder rules take it
// (SecurityInfo, ClassifyFolder): from the handle the run holds the folder
// by, so that what is decided is what the run then works through. All of
// it advapi32 of Windows 2000.
#ifndef QVN_PLATFORM_WIN32_FOLDER_SECURITY_H_
#define QVN_PLATFORM_WIN32_FOLDER_SECURITY_H_

#include <string>
#include <vector>

#include "platform/error_codes.h"
#include "platform/folder_trust.h"
#include "platform/win32/security.h"
#include "platform/win32/windows.h"

namespace qvn {

// The owner and the DACL of descriptor (self-relative or absolute). An
// ACE of a kind other than allowing or denying (their callback forms
// included) counts as one that grants GENERIC_ALL to a user the tool
// cannot name: what it would grant cannot be read, and so it is taken as
// the most it could. ERROR_INVALID_SECURITY_DESCR, ERROR_INVALID_ACL or
// the call's error for one that cannot be read; *info is then empty.
Win32Error SecurityInfoOf(const void* descriptor, SecurityInfo* info);

// The absolute descriptor that a SecurityInfo stands for, which
// Win32System::StandardUserIsGranted checks the token against: its owner
// also as its group, which the check needs and no entry here names; an
// unnamed owner as the NULL SID (S-1-0-0), which no token holds; each
// entry's rights mapped for files, as Windows keeps those of the entries
// that apply to an object (its access check maps none, where Wine's maps
// them); an entry whose grantee cannot be named left out, which grants and
// denies no token anything.
class CheckedDescriptor {
 public:
  // kErrorSuccess, or why info cannot be made one (ERROR_INVALID_SID for a
  // SID that is none).
  Win32Error Build(const SecurityInfo& info);
  PSECURITY_DESCRIPTOR get() { return &descriptor_; }

 private:
  SECURITY_DESCRIPTOR descriptor_;
  std::vector<char> owner_;
  std::vector<std::vector<char>> sids_;
  std::vector<DWORD> acl_;
};

// The owner, group and DACL of what handle is open to, as a self-relative
// descriptor (GetKernelObjectSecurity: the handle needs READ_CONTROL).
// kErrorSuccess, or the call's error with *descriptor empty.
Win32Error ReadHandleSecurity(HANDLE handle, std::vector<char>* descriptor);

}  // namespace qvn

#endif  // QVN_PLATFORM_WIN32_FOLDER_SECURITY_H_
