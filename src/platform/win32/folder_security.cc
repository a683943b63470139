#include "platform/win32/folder_security.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/last_error.h"
#include "platform/win32/platform.h"

namespace qvn {
namespace {

// The callback (conditional) forms of the two ACE kinds, from Windows 7 on:
// the headers for Windows 2000 have no names for them.
constexpr BYTE kAccessAllowedCallbackAceType = 9;
constexpr BYTE kAccessDeniedCallbackAceType = 10;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The number at *at, up to the next '-' or the end: decimal, or with
// hexadecimal 0x and hex digits; false when there is none or it passes
// limit.
bool ReadNumber(const std::string& text, size_t* at, uint64_t limit, uint64_t* value) {
  const bool hex = text.compare(*at, 2, "0x") == 0 || text.compare(*at, 2, "0X") == 0;
  if (hex) *at += 2;
  const size_t start = *at;
  *value = 0;
  for (; *at < text.size() && text[*at] != '-'; ++*at) {
    const char c = text[*at];
    unsigned digit;
    if (IsDigit(c))
      digit = static_cast<unsigned>(c - '0');
    else if (hex && c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      return false;
    const unsigned base = hex ? 16 : 10;
    if (*value > (limit - digit) / base) return false;
    *value = *value * base + digit;
  }
  return *at > start;
}

// A SID from its text; false for text that is none.
bool SidFromText(const std::string& text, std::vector<char>* sid) {
  if (text.compare(0, 4, "S-1-") != 0) return false;
  size_t at = 4;
  uint64_t authority_value = 0;
  if (!ReadNumber(text, &at, 0xffffffffffffULL, &authority_value)) return false;
  std::vector<DWORD> parts;
  while (at < text.size()) {
    uint64_t part = 0;
    ++at;  // the '-'
    if (parts.size() == SID_MAX_SUB_AUTHORITIES || !ReadNumber(text, &at, 0xffffffffULL, &part))
      return false;
    parts.push_back(static_cast<DWORD>(part));
  }
  SID_IDENTIFIER_AUTHORITY authority;
  for (int i = 5; i >= 0; --i, authority_value >>= 8)
    authority.Value[i] = static_cast<BYTE>(authority_value & 0xff);
  const BYTE count = static_cast<BYTE>(parts.size());
  sid->assign(GetSidLengthRequired(count), '\0');
  if (!InitializeSid(sid->data(), &authority, count)) return false;
  for (BYTE i = 0; i < count; ++i) *GetSidSubAuthority(sid->data(), i) = parts[i];
  return true;
}

}  // namespace

Win32Error CheckedDescriptor::Build(const SecurityInfo& info) {
  if (!InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION)) return LastError();
  if (!SidFromText(info.owner.empty() ? "S-1-0-0" : info.owner, &owner_)) return ERROR_INVALID_SID;
  if (!SetSecurityDescriptorOwner(&descriptor_, owner_.data(), FALSE) ||
      !SetSecurityDescriptorGroup(&descriptor_, owner_.data(), FALSE))
    return LastError();
  if (!info.has_dacl)
    return SetSecurityDescriptorDacl(&descriptor_, TRUE, nullptr, FALSE) ? ERROR_SUCCESS
                                                                         : LastError();
  sids_.clear();
  DWORD size = sizeof(ACL);
  for (const AccessEntry& entry : info.dacl) {
    if (entry.sid.empty()) continue;
    sids_.emplace_back();
    if (!SidFromText(entry.sid, &sids_.back())) return ERROR_INVALID_SID;
    size += static_cast<DWORD>(offsetof(ACCESS_ALLOWED_ACE, SidStart) + sids_.back().size());
  }
  // DWORD-aligned, as InitializeAcl wants its size.
  acl_.assign((size + 3) / 4, 0);
  PACL acl = reinterpret_cast<PACL>(acl_.data());
  if (!InitializeAcl(acl, size, ACL_REVISION)) return LastError();
  size_t next = 0;
  for (const AccessEntry& entry : info.dacl) {
    if (entry.sid.empty()) continue;
    // Windows keeps the rights of the entries that apply to the object
    // mapped; its check would not map them.
    const DWORD mask = MapGenericFileRights(entry.mask);
    PSID sid = sids_[next++].data();
    const BOOL added = entry.allow
                           ? AddAccessAllowedAceEx(acl, ACL_REVISION, entry.flags, mask, sid)
                           : AddAccessDeniedAceEx(acl, ACL_REVISION, entry.flags, mask, sid);
    if (!added) return LastError();
  }
  return SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ? ERROR_SUCCESS : LastError();
}

Win32Error SecurityInfoOf(const void* descriptor, SecurityInfo* info) {
  *info = SecurityInfo();
  // The calls take a pointer to change; they only read through it.
  const PSECURITY_DESCRIPTOR sd = const_cast<void*>(descriptor);
  if (!IsValidSecurityDescriptor(sd)) return ERROR_INVALID_SECURITY_DESCR;
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!GetSecurityDescriptorOwner(sd, &owner, &defaulted)) return LastError();
  if (owner && !IsValidSid(owner)) return ERROR_INVALID_SECURITY_DESCR;
  SecurityInfo read;
  if (owner) read.owner = SidText(owner);
  BOOL present = FALSE;
  PACL acl = nullptr;
  if (!GetSecurityDescriptorDacl(sd, &present, &acl, &defaulted)) return LastError();
  // No DACL at all is a NULL DACL to the access check.
  read.has_dacl = present && acl;
  for (DWORD i = 0; read.has_dacl && i < acl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(acl, i, &ace)) return LastError();
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    AccessEntry entry;
    entry.flags = header->AceFlags;
    const BYTE type = header->AceType;
    if (type != ACCESS_ALLOWED_ACE_TYPE && type != ACCESS_DENIED_ACE_TYPE &&
        type != kAccessAllowedCallbackAceType && type != kAccessDeniedCallbackAceType) {
      entry.mask = kGenericAll;
      read.dacl.push_back(entry);
      continue;
    }
    // The four share one layout: the header, the mask, the SID (and the
    // callback forms' condition after it).
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    constexpr size_t kSidOffset = offsetof(ACCESS_ALLOWED_ACE, SidStart);
    const PSID grantee = const_cast<DWORD*>(&allowed->SidStart);
    if (header->AceSize < kSidOffset + 8 || !IsValidSid(grantee) ||
        GetLengthSid(grantee) > header->AceSize - kSidOffset)
      return ERROR_INVALID_ACL;
    entry.allow = type == ACCESS_ALLOWED_ACE_TYPE || type == kAccessAllowedCallbackAceType;
    entry.mask = allowed->Mask;
    entry.sid = SidText(grantee);
    read.dacl.push_back(entry);
  }
  *info = read;
  return ERROR_SUCCESS;
}

Win32Error ReadHandleSecurity(HANDLE handle, std::vector<char>* descriptor) {
  constexpr SECURITY_INFORMATION kParts =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  // A folder's owner, group and list of a few entries fit at once.
  DWORD size = 1024;
  for (;;) {
    descriptor->assign(size, '\0');
    DWORD needed = 0;
    if (GetKernelObjectSecurity(handle, kParts, descriptor->data(), size, &needed)) {
      descriptor->resize(GetSecurityDescriptorLength(descriptor->data()));
      return ERROR_SUCCESS;
    }
    const Win32Error error = LastError();
    if (error != ERROR_INSUFFICIENT_BUFFER || needed <= size) {
      descriptor->clear();
      return error == ERROR_SUCCESS ? ERROR_INSUFFICIENT_BUFFER : error;
    }
    size = needed;
  }
}

bool Win32System::StandardUserIsGranted(const SecurityInfo& folder, uint32_t rights) {
  HANDLE token = nullptr;
  if (StandardUserToken(&token) != ERROR_SUCCESS) return false;
  CheckedDescriptor descriptor;
  if (descriptor.Build(folder) != ERROR_SUCCESS) return false;
  GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                             FILE_ALL_ACCESS};
  const DWORD wanted = MapGenericFileRights(rights);
  PRIVILEGE_SET privileges;
  DWORD privileges_size = sizeof privileges;
  DWORD granted = 0;
  BOOL status = FALSE;
  if (!AccessCheck(descriptor.get(), token, wanted, &mapping, &privileges, &privileges_size,
                   &granted, &status))
    return false;
  // The check grants all of what was asked for or fails: status alone
  // tells.
  return status != FALSE;
}

}  // namespace qvn
