/*
 * Hooks the program's file calls by patching its import table during static initialization, before
 * a test can run. The addresses found there go into real, and the wrappers forward through real,
 * so they do not call themselves. What a wrapper changes or records depends on active, the one
 * live ApiSeams, whose maps are keyed by KeyOf. An open is remembered by its handle, and later
 * calls through that handle find its path and flags there. The static installed must come out true
 * before an ApiSeams can be made.
 */
#include "api_seams.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include "platform/win32/windows.h"

// After <windows.h>, which it needs.
#include <sddl.h>

namespace qvn {
namespace seams {
namespace {

// Set by the constructor and cleared by the destructor, with no lock around it. Null means that
// the wrappers pass calls on without recording or altering them.
ApiSeams* active = nullptr;

using CreateFileFn = HANDLE(WINAPI*)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                     HANDLE);
using CloseHandleFn = BOOL(WINAPI*)(HANDLE);
using FlushFn = BOOL(WINAPI*)(HANDLE);
using MoveFileExFn = BOOL(WINAPI*)(LPCSTR, LPCSTR, DWORD);
using DeleteFileFn = BOOL(WINAPI*)(LPCSTR);
using FindFirstFileFn = HANDLE(WINAPI*)(LPCSTR, LPWIN32_FIND_DATAA);
using FindCloseFn = BOOL(WINAPI*)(HANDLE);
using GetFileAttributesFn = DWORD(WINAPI*)(LPCSTR);
using GetProcAddressFn = FARPROC(WINAPI*)(HMODULE, LPCSTR);
using GetKernelObjectSecurityFn = BOOL(WINAPI*)(HANDLE, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR,
                                                DWORD, LPDWORD);
using FinalPathFn = DWORD(WINAPI*)(HANDLE, LPSTR, DWORD, DWORD);
using FinalPathWideFn = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);
using QueryInformationFileFn = LONG(WINAPI*)(HANDLE, void*, void*, ULONG, int);
using QueryDirectoryFileFn = LONG(WINAPI*)(HANDLE, HANDLE, void*, void*, void*, void*, ULONG, int,
                                           BOOLEAN, void*, BOOLEAN);
using SetInformationFileFn = LONG(WINAPI*)(HANDLE, void*, void*, ULONG, int);

// The system's own calls, as the import slots held them.
struct Real {
  CreateFileFn create_file;
  CloseHandleFn close_handle;
  FlushFn flush;
  MoveFileExFn move_file_ex;
  DeleteFileFn delete_file;
  FindFirstFileFn find_first_file;
  FindCloseFn find_close;
  GetFileAttributesFn get_file_attributes;
  // Filled before the others, because the run-time lookups below go through it.
  GetProcAddressFn get_proc_address;
  GetKernelObjectSecurityFn get_kernel_object_security;
  // Null where kernel32 does not export it; FinalOf then answers with an empty string.
  FinalPathFn final_path;
  FinalPathWideFn final_path_wide;
  // This and the two below may stay null: GetProcAddressSeam hands out their wrappers only after
  // the real lookup of the same name succeeded.
  QueryInformationFileFn query_information_file;
  QueryDirectoryFileFn query_directory_file;
  SetInformationFileFn set_information_file;
} real = {};

constexpr int kFileBasicInformation = 4;
constexpr int kFileRenameInformation = 10;
constexpr int kFileDispositionInformation = 13;

// GetFullPathNameA returns the length without the terminator on success, but the size needed,
// terminator included, when the buffer is too small. Hence >= counts as failure, and the path
// comes back as it was given. Links are not resolved.
std::string FullOf(const std::string& path) {
  char full[MAX_PATH * 2];
  char* name = nullptr;
  const DWORD size = GetFullPathNameA(path.c_str(), sizeof full, full, &name);
  return size == 0 || size >= sizeof full ? path : std::string(full, size);
}

// The full path that the handle's open resolved to, every link followed.
std::string FinalOf(HANDLE handle) {
  if (!real.final_path) return std::string();
  char path[MAX_PATH * 2];
  // The result carries a "\\?\" prefix, which KeyOf takes off before paths are compared.
  const DWORD size = real.final_path(handle, path, sizeof path, 0);
  return size == 0 || size >= sizeof path ? std::string() : std::string(path, size);
}

// Where the last component of a full path starts.
size_t NameAt(const std::string& full) {
  // For "C:\a\b.txt" the result is 5. It is 0 without a backslash, and the full length when the
  // path ends in one. The second byte of a double-byte character can have the value of a
  // backslash, so it is skipped with its lead byte.
  size_t at = 0;
  for (size_t i = 0; i < full.size(); ++i) {
    if (full[i] == '\\')
      at = i + 1;
    else if (IsDBCSLeadByte(static_cast<BYTE>(full[i])))
      ++i;
  }
  return at;
}

// Needs active set. The backslash added to the watched key keeps a sibling out: with C:\T\QVN
// watched, C:\T\QVN2\F does not match, and neither does C:\T\QVN itself.
bool Watched(const std::string& path) {
  const std::string key = KeyOf(path), watched = KeyOf(active->watched_) + "\\";
  return key.compare(0, watched.size(), watched) == 0;
}

void Trace(const char* what, const std::string& path, uint32_t detail = 0,
           const std::string& to = std::string()) {
  if (active && Watched(path)) active->trace_.push_back({what, FullOf(path), to, detail});
}

// The long path a short name given to the seams stands for, or path.
std::string Resolved(const char* path) {
  // The whole path must match: a path below a folder with a short name is not translated. Null
  // becomes an empty string.
  if (!active || !path || active->short_names_.empty()) return path ? path : "";
  const auto it = active->short_names_.find(KeyOf(path));
  return it == active->short_names_.end() ? std::string(path) : it->second;
}

// Runs the swap armed for path, once.
void SwapBefore(const std::string& path) {
  if (!active) return;
  const auto it = active->swaps_.find(KeyOf(path));
  if (it == active->swaps_.end()) return;
  // Moved out and erased before it runs, so that calls the swap itself makes on the same path do
  // not start it again.
  const std::function<void()> swap = std::move(it->second);
  active->swaps_.erase(it);
  swap();
}

// Whether the open handle, made of full as itself, is a link there: what
// it reached is not its folder's entry of that name.
bool IsLinkItself(HANDLE handle, const std::string& full) {
  // A path without a folder part, one ending in a backslash and a drive root such as "C:\" (3
  // characters) have no entry in a folder to compare with.
  const size_t name_at = NameAt(full);
  if (name_at == 0 || name_at == full.size() || full.size() <= 3) return false;
  const std::string dir = full.substr(0, name_at);
  // Called through real, so this helper open appears neither in the trace nor in opens_. Opening a
  // directory needs FILE_FLAG_BACKUP_SEMANTICS.
  HANDLE folder = real.create_file(dir.c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  std::string in_dir = FinalOf(folder);
  real.close_handle(folder);
  if (in_dir.empty()) return false;
  // A drive root's final path already ends in a backslash.
  if (in_dir.back() != '\\') in_dir += '\\';
  const std::string reached = KeyOf(FinalOf(handle));
  if (reached == KeyOf(in_dir + full.substr(name_at))) return false;
  // A mismatch may also come from a short name in full, as the final path holds the long one. The
  // name that the folder lists settles it; if nothing can be listed, the mismatch stands.
  WIN32_FIND_DATAA data;
  HANDLE find = real.find_first_file(full.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return true;
  real.find_close(find);
  return reached != KeyOf(in_dir + data.cFileName);
}

HANDLE WINAPI CreateFileSeam(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                             DWORD disposition, DWORD flags, HANDLE model) {
  const std::string path = Resolved(name);
  HANDLE handle =
      real.create_file(path.c_str(), access, share, security, disposition, flags, model);
  if (!active) return handle;
  // Kept because the path calls below can overwrite it. It matters on success too: CreateFileA
  // reports ERROR_ALREADY_EXISTS that way.
  const DWORD error = GetLastError();
  ApiSeams::Open open;
  // Recorded under the name the caller used, not the long path it was translated to. The link test
  // below takes the translated path, since a modelled short name need not exist on disk.
  open.path = FullOf(name);
  open.flags = flags;
  Trace("open", open.path, flags);
  if (handle != INVALID_HANDLE_VALUE) {
    open.link_itself = active->links_as_themselves_ && (flags & FILE_FLAG_OPEN_REPARSE_POINT) &&
                       IsLinkItself(handle, FullOf(path));
    // Assignment replaces whatever was stored for an earlier handle of the same value.
    active->opens_[handle] = open;
  }
  SetLastError(error);
  return handle;
}

BOOL WINAPI CloseHandleSeam(HANDLE handle) {
  // Forgotten before the close, as the system may give the value to a new open as soon as it is
  // free.
  if (active) active->opens_.erase(handle);
  return real.close_handle(handle);
}

// Empty for a handle not opened through CreateFileSeam during this ApiSeams' life. An empty path
// is not below the watched folder, so Trace drops it.
std::string PathOfOpen(HANDLE handle) {
  if (!active) return std::string();
  const auto it = active->opens_.find(handle);
  return it == active->opens_.end() ? std::string() : it->second.path;
}

BOOL WINAPI FlushSeam(HANDLE handle) {
  // The path is that of the open, so a flush after a rename through the handle is still traced
  // under the old name.
  Trace("flush", PathOfOpen(handle));
  return real.flush(handle);
}

BOOL WINAPI MoveFileExSeam(LPCSTR from, LPCSTR to, DWORD flags) {
  // Runs before the real call, which therefore meets whatever the swap left under the name.
  SwapBefore(from);
  Trace("move", from, flags, to ? FullOf(to) : std::string());
  return real.move_file_ex(from, to, flags);
}

BOOL WINAPI DeleteFileSeam(LPCSTR path) {
  SwapBefore(path);
  Trace("delete", path);
  return real.delete_file(path);
}

HANDLE WINAPI FindFirstFileSeam(LPCSTR name, LPWIN32_FIND_DATAA data) {
  HANDLE find = real.find_first_file(Resolved(name).c_str(), data);
  if (!active || find == INVALID_HANDLE_VALUE) return find;
  // Failed searches are not counted, as they leave nothing to close. Searches that IsLinkItself
  // makes go through real and do not count either.
  ++active->finds_open_;
  Trace("find", name);
  if (active->no_reparse_listed_) data->dwFileAttributes &= ~FILE_ATTRIBUTE_REPARSE_POINT;
  return find;
}

BOOL WINAPI FindCloseSeam(HANDLE find) {
  if (active) --active->finds_open_;
  return real.find_close(find);
}

DWORD WINAPI GetFileAttributesSeam(LPCSTR name) {
  return real.get_file_attributes(Resolved(name).c_str());
}

// The descriptor is chosen in this order: that of a link opened as itself, by the path opened;
// that of the folder, by the final path; the one for all others. If the choice is empty, the
// system answers.
BOOL WINAPI GetKernelObjectSecuritySeam(HANDLE handle, SECURITY_INFORMATION parts,
                                        PSECURITY_DESCRIPTOR descriptor, DWORD size,
                                        LPDWORD needed) {
  std::string sddl;
  if (active) {
    const auto open = active->opens_.find(handle);
    if (open != active->opens_.end() && (open->second.flags & FILE_FLAG_OPEN_REPARSE_POINT)) {
      const auto link = active->link_descriptors_.find(KeyOf(open->second.path));
      if (link != active->link_descriptors_.end()) sddl = link->second;
    }
    if (sddl.empty()) {
      // By final path, so a folder reached through a link gets the descriptor set for the folder
      // it leads to.
      const auto folder = active->descriptors_.find(KeyOf(FinalOf(handle)));
      sddl = folder != active->descriptors_.end() ? folder->second : active->other_descriptor_;
    }
  }
  if (sddl.empty()) return real.get_kernel_object_security(handle, parts, descriptor, size, needed);
  PSECURITY_DESCRIPTOR made = nullptr;
  ULONG made_size = 0;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &made,
                                                            &made_size))
    return FALSE;
  *needed = made_size;
  // Serves the usual two calls: one with size 0 fails but sets needed, and the next, with a buffer
  // that large, gets the copy.
  const bool fits = size >= made_size;
  if (fits) memcpy(descriptor, made, made_size);
  LocalFree(made);
  // Set after LocalFree, so that freeing cannot disturb the code the caller reads.
  if (!fits) SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return fits;
}

DWORD WINAPI FinalPathSeam(HANDLE handle, LPWSTR path, DWORD size, DWORD flags) {
  // Takes away the wide call alone. FinalOf uses the narrow one straight from the system, so links
  // can still be modelled and descriptors found while the tested code sees no final paths.
  if (active && active->no_final_paths_) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return 0;
  }
  return real.final_path_wide(handle, path, size, flags);
}

LONG WINAPI QueryInformationFileSeam(HANDLE file, void* io, void* information, ULONG size,
                                     int kind) {
  const LONG status = real.query_information_file(file, io, information, size, kind);
  // A negative NTSTATUS is a failure, and its buffer is left alone.
  if (status < 0 || !active || kind != kFileBasicInformation) return status;
  const auto open = active->opens_.find(file);
  if (open != active->opens_.end() && open->second.link_itself) {
    // After the four times.
    ULONG attributes = 0;
    // Four times of 8 bytes each fill bytes 0 to 31, so the attributes start at 32.
    memcpy(&attributes, static_cast<char*>(information) + 32, sizeof attributes);
    attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    memcpy(static_cast<char*>(information) + 32, &attributes, sizeof attributes);
  }
  return status;
}

LONG WINAPI QueryDirectoryFileSeam(HANDLE folder, HANDLE event, void* routine, void* context,
                                   void* io, void* entries, ULONG size, int kind, BOOLEAN single,
                                   void* pattern, BOOLEAN restart) {
  const LONG status = real.query_directory_file(folder, event, routine, context, io, entries, size,
                                                kind, single, pattern, restart);
  // The directory, full directory and both directory information alike
  // keep an entry's attributes at 56 and the offset of the next at 0.
  if (status < 0 || !active || !active->no_reparse_listed_ || kind < 1 || kind > 3) return status;
  // Before the attributes lie two 4-byte fields, four 8-byte times and two 8-byte sizes: 8 + 32 +
  // 16 = 56. The next offset counts from the current entry, and 0 marks the last.
  for (char* entry = static_cast<char*>(entries);;) {
    ULONG attributes = 0, next = 0;
    memcpy(&attributes, entry + 56, sizeof attributes);
    attributes &= ~FILE_ATTRIBUTE_REPARSE_POINT;
    memcpy(entry + 56, &attributes, sizeof attributes);
    memcpy(&next, entry, sizeof next);
    if (next == 0) break;
    entry += next;
  }
  return status;
}

LONG WINAPI SetInformationFileSeam(HANDLE file, void* io, void* information, ULONG size, int kind) {
  if (kind == kFileRenameInformation || kind == kFileDispositionInformation) {
    // The call names no source file, so the path comes from what was remembered at the open.
    const std::string path = PathOfOpen(file);
    SwapBefore(path);
    std::string to;
    if (kind == kFileRenameInformation) {
      // replace_if_exists, root_directory, file_name_length, file_name.
      ULONG length = 0;
      // Offsets 8 and 12 go with a 4-byte root_directory at 4, the layout of a 32-bit build.
      memcpy(&length, static_cast<char*>(information) + 8, sizeof length);
      char name[MAX_PATH * 2] = {};
      // The name has no terminator and its length is in bytes: delphi5.ohl gives 22, thus 11
      // characters. The zeroed buffer, with its last byte held back, supplies the terminator.
      WideCharToMultiByte(
          CP_ACP, 0, reinterpret_cast<const wchar_t*>(static_cast<char*>(information) + 12),
          static_cast<int>(length / sizeof(wchar_t)), name, sizeof name - 1, nullptr, nullptr);
      to = name;
    }
    Trace(kind == kFileRenameInformation ? "rename" : "dispose", path, 0, to);
  }
  return real.set_information_file(file, io, information, size, kind);
}

FARPROC WINAPI GetProcAddressSeam(HMODULE module, LPCSTR name) {
  // An ordinal is no name.
  if (reinterpret_cast<ULONG_PTR>(name) >> 16) {
    const struct {
      const char* name;
      void* seam;
    } seams[] = {
        {"GetFinalPathNameByHandleW", reinterpret_cast<void*>(&FinalPathSeam)},
        {"NtQueryInformationFile", reinterpret_cast<void*>(&QueryInformationFileSeam)},
        {"NtQueryDirectoryFile", reinterpret_cast<void*>(&QueryDirectoryFileSeam)},
        {"NtSetInformationFile", reinterpret_cast<void*>(&SetInformationFileSeam)},
    };
    // The real lookup must succeed first, so a call that the system lacks still looks absent. The
    // wrapper is handed out even with no ApiSeams alive, because a caller may keep the pointer and
    // use it during a later test.
    for (const auto& seam : seams)
      if (strcmp(name, seam.name) == 0 && real.get_proc_address(module, name))
        return reinterpret_cast<FARPROC>(seam.seam);
  }
  return real.get_proc_address(module, name);
}

// Points this program's import slot of module!name at seam; returns what
// the slot held, the system's own call.
template <typename Function>
Function Redirect(const char* module, const char* name, Function seam) {
  char* const base = reinterpret_cast<char*>(GetModuleHandleA(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // Addresses in the image are offsets from its base. A descriptor with a zero Name ends the list.
  for (auto* descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       descriptor->Name; ++descriptor) {
    if (lstrcmpiA(base + descriptor->Name, module) != 0) continue;
    // Two parallel arrays: the first keeps the imported names, while the loader has overwritten
    // the second with addresses. They must advance together.
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* by_name =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (strcmp(reinterpret_cast<const char*>(by_name->Name), name) != 0) continue;
      DWORD protection = 0;
      // The slot's page may be read-only, so it is opened for the write and its old protection put
      // back after.
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
      const auto previous = reinterpret_cast<Function>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(seam);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
      return previous;
    }
  }
  // Nothing matched, as when the program does not import the call; installed then becomes false.
  return nullptr;
}

// Before any test, and so before any call that the layer looks up at run
// time has been looked up (it keeps what it found).
const bool installed = [] {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll"), kernel32 = GetModuleHandleA("kernel32.dll");
  // Its slot is redirected first, but look_up calls the saved original. Through the redirected
  // slot, the lookups below would receive the wrappers, which would then call themselves.
  real.get_proc_address = Redirect("kernel32.dll", "GetProcAddress", &GetProcAddressSeam);
  // Through void*, as a FARPROC has another signature than the export.
  const auto look_up = [](HMODULE module, const char* name) {
    return reinterpret_cast<void*>(real.get_proc_address(module, name));
  };
  real.final_path = reinterpret_cast<FinalPathFn>(look_up(kernel32, "GetFinalPathNameByHandleA"));
  real.final_path_wide =
      reinterpret_cast<FinalPathWideFn>(look_up(kernel32, "GetFinalPathNameByHandleW"));
  real.query_information_file =
      reinterpret_cast<QueryInformationFileFn>(look_up(ntdll, "NtQueryInformationFile"));
  real.query_directory_file =
      reinterpret_cast<QueryDirectoryFileFn>(look_up(ntdll, "NtQueryDirectoryFile"));
  real.set_information_file =
      reinterpret_cast<SetInformationFileFn>(look_up(ntdll, "NtSetInformationFile"));
  real.create_file = Redirect("kernel32.dll", "CreateFileA", &CreateFileSeam);
  real.close_handle = Redirect("kernel32.dll", "CloseHandle", &CloseHandleSeam);
  real.flush = Redirect("kernel32.dll", "FlushFileBuffers", &FlushSeam);
  real.move_file_ex = Redirect("kernel32.dll", "MoveFileExA", &MoveFileExSeam);
  real.delete_file = Redirect("kernel32.dll", "DeleteFileA", &DeleteFileSeam);
  real.find_first_file = Redirect("kernel32.dll", "FindFirstFileA", &FindFirstFileSeam);
  real.find_close = Redirect("kernel32.dll", "FindClose", &FindCloseSeam);
  real.get_file_attributes = Redirect("kernel32.dll", "GetFileAttributesA", &GetFileAttributesSeam);
  real.get_kernel_object_security =
      Redirect("advapi32.dll", "GetKernelObjectSecurity", &GetKernelObjectSecuritySeam);
  // The looked-up calls are left out, since a system may lack them; each redirected import is
  // required.
  return real.get_proc_address && real.create_file && real.close_handle && real.flush &&
         real.move_file_ex && real.delete_file && real.find_first_file && real.find_close &&
         real.get_file_attributes && real.get_kernel_object_security;
}();

}  // namespace

// "\\?\C:\Temp\qvn\" becomes "C:\TEMP\QVN", and the root "C:\" becomes "C:". Relative paths are
// completed from the current directory.
std::string KeyOf(const std::string& path) {
  std::string key = path.compare(0, 4, "\\\\?\\") == 0 ? path.substr(4) : path;
  key = FullOf(key);
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  while (!key.empty() && key.back() == '\\') key.pop_back();
  return key;
}

ApiSeams::ApiSeams(const std::string& watched) : watched_(watched) {
  if (!installed) throw std::runtime_error("the seams could not be put in this program's imports");
  // A throw here leaves active alone, and no destructor runs for the object that failed, so the
  // first one keeps working.
  if (active) throw std::runtime_error("one ApiSeams at a time");
  active = this;
}

ApiSeams::~ApiSeams() { active = nullptr; }

void ApiSeams::ShortName(const std::string& short_path, const std::string& long_path) {
  short_names_[KeyOf(short_path)] = long_path;
}

// Give the folder's real path: the key is compared with a final path, and KeyOf does not follow
// links.
void ApiSeams::Descriptor(const std::string& folder, const std::string& sddl) {
  descriptors_[KeyOf(folder)] = sddl;
}

// Keyed by the link's own path, as a final path may be that of its target.
void ApiSeams::LinkDescriptor(const std::string& link, const std::string& sddl) {
  link_descriptors_[KeyOf(link)] = sddl;
}

// Setting another swap for the same path replaces the one still waiting.
void ApiSeams::BeforeChange(const std::string& path, std::function<void()> swap) {
  swaps_[KeyOf(path)] = std::move(swap);
}

long ProcessHandleCount() {
  using HandleCount = BOOL(WINAPI*)(HANDLE, PDWORD);
  const auto count = reinterpret_cast<HandleCount>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetProcessHandleCount")));
  DWORD handles = 0;
  // The -1 covers both a missing export and a call that fails.
  return count && count(GetCurrentProcess(), &handles) ? static_cast<long>(handles) : -1;
}

}  // namespace seams
}  // namespace qvn
