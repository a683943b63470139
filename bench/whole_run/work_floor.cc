// The work floor of the whole-run figures: a GUI program that does what an
// "Automatic" run of the tool has to do by its design and its promises, by
// the shortest path, and nothing more. On the bench's machine (five IDEs,
// their help registered and on the disk) that is, once a run:
//
// - the run lock, the process list (a running IDE is reported), the
//   standard user's token and the user's profile folder;
//
// and for each IDE:
//
// - list "Known Packages" (and on uninstall "Palette"), each operation on
//   a key opening and closing it again, nothing kept open between them:
//   the package's value written or deleted, "Disabled Packages" opened,
//   each library path read and written back, the three Windows Help values
//   written or deleted and the IDE's own read, its RootDir read;
// - on install, the package's description read as a data module and its
//   import table read, each import looked for in the IDE's Bin folder and
//   then the system folder;
// - each folder whose files it touches decided on its folders from the
//   volume's root down, each opened and held (below the root without
//   following a link, and refused where it is one), its descriptor read
//   from the handle; the last one's checked against the standard user's
//   token (one access check), and where he can change it (under Wine every
//   folder) one impersonation around the whole step, in the folder held,
//   whose final path is asked once;
//   the file opened without following a link and checked (type,
//   attributes, links, final path against the folder's and the name, or
//   where they differ the name the held folder lists it by);
// - each help file that the run changes read, written whole to a new file
//   beside it and flushed, the new file opened again without following a
//   link and checked as above, renamed over the old one through its handle
//   into the held folder and flushed (Delphi 4 keeps its contents and
//   index in one file: two rewrites of it), the ".gid" deleted, the three
//   VirtualStore copies looked for; on install "qvn.cnt" read, which the
//   first install changed and later ones leave as it is.
//
// The edits' own bytes are left out: each file is written back as read.
//
//   qvn_work_floor.exe [uninstall]
#include <windows.h>
// After <windows.h>, which it needs.
#include <tlhelp32.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace {

const char* const kIdeKeys[5] = {"Software\\Borland\\Delphi\\4.0", "Software\\Borland\\Delphi\\5.0",
                                 "Software\\Borland\\Delphi\\6.0",
                                 "Software\\Borland\\C++Builder\\4.0",
                                 "Software\\Borland\\C++Builder\\5.0"};
const char* const kHelpBases[5] = {"delphi4", "delphi5", "delphi6", "bcb4", "bcb5"};
const char kWinHelpKey[] = "Software\\Microsoft\\Windows\\Help";
const char kPackageDir[] = "C:\\qvnBench\\Quorvane\\Lib";
const char kProductHelpDir[] = "C:\\qvnBench\\Quorvane\\Help";
const wchar_t kLibDir[] = L"C:\\qvnBench\\Quorvane\\Lib";
const wchar_t kSourceDir[] = L"C:\\qvnBench\\Quorvane\\Source";

bool uninstall = false;
HANDLE user_token = nullptr;
std::string profile;

// Opens a key for one operation; the caller closes it.
HKEY Open(HKEY root, const std::string& path, REGSAM access = KEY_ALL_ACCESS) {
  HKEY key = nullptr;
  return RegOpenKeyExA(root, path.c_str(), 0, access, &key) == ERROR_SUCCESS ? key : nullptr;
}

std::string ReadString(HKEY key, const char* name) {
  char data[512];
  DWORD size = sizeof data, type = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
      ERROR_SUCCESS)
    return std::string();
  return std::string(data, strnlen(data, size));
}

void WriteString(HKEY key, const char* name, const std::string& text) {
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>(text.size() + 1));
}

// Lists the key's value names; on the way deletes the one ending in
// "qvn.bpl" or holding "Quorvane" when asked to, and writes the package's
// value when given one: one operation on the key.
void ListKey(const std::string& path, const char* doomed, const char* added = nullptr) {
  HKEY key = Open(HKEY_CURRENT_USER, path);
  if (!key) return;
  DWORD count = 0, longest = 0;
  RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longest,
                   nullptr, nullptr, nullptr);
  std::string found;
  char name[MAX_PATH * 2];
  for (DWORD i = 0; i < count; ++i) {
    DWORD size = sizeof name;
    if (RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
        doomed && std::strstr(name, doomed))
      found = name;
  }
  if (!found.empty()) RegDeleteValueA(key, found.c_str());
  if (added) WriteString(key, added, "Quorvane Components");
  RegCloseKey(key);
}

void EditLibraryPath(const std::string& ide_key, const wchar_t* name, const wchar_t* dir) {
  HKEY key = Open(HKEY_CURRENT_USER, ide_key + "\\Library");
  if (!key) return;
  wchar_t data[1024];
  DWORD size = sizeof data - 2 * sizeof(wchar_t) * (lstrlenW(dir) + 2), type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) ==
      ERROR_SUCCESS) {
    std::wstring list(data, size / 2);
    if (!list.empty() && list.back() == 0) list.pop_back();
    if (!uninstall) {
      list += L";";
      list += dir;
    } else {
      const size_t at = list.rfind(std::wstring(L";") + dir);
      if (at != std::wstring::npos) list.erase(at);
    }
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(list.c_str()),
                   static_cast<DWORD>((list.size() + 1) * 2));
  }
  RegCloseKey(key);
}

// The token of a standard user: the tool's own with the filtered groups
// deny-only and no privilege but change-notify, for impersonation.
void BuildUserToken() {
  HANDLE own = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &own)) return;
  char groups[4096], user[256], privileges[4096];
  DWORD size = 0;
  GetTokenInformation(own, TokenGroups, groups, sizeof groups, &size);
  GetTokenInformation(own, TokenUser, user, sizeof user, &size);
  GetTokenInformation(own, TokenPrivileges, privileges, sizeof privileges, &size);
  HANDLE restricted = nullptr;
  if (CreateRestrictedToken(own, DISABLE_MAX_PRIVILEGE, 0, nullptr, 0, nullptr, 0, nullptr,
                            &restricted)) {
    DuplicateTokenEx(restricted, TOKEN_IMPERSONATE | TOKEN_QUERY | TOKEN_ADJUST_DEFAULT, nullptr,
                     SecurityImpersonation, TokenImpersonation, &user_token);
    CloseHandle(restricted);
  }
  CloseHandle(own);
}

// The profile folder that Windows records for the tool's user.
void ReadProfile() {
  HANDLE own = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own)) return;
  char user[256];
  DWORD size = 0;
  const bool got = GetTokenInformation(own, TokenUser, user, sizeof user, &size);
  CloseHandle(own);
  if (!got) return;
  // The SID written out as ProfileList names it.
  const PSID sid = reinterpret_cast<TOKEN_USER*>(user)->User.Sid;
  std::string text = "S-1-" + std::to_string(GetSidIdentifierAuthority(sid)->Value[5]);
  for (UCHAR i = 0; i < *GetSidSubAuthorityCount(sid); ++i)
    text += "-" + std::to_string(*GetSidSubAuthority(sid, i));
  HKEY key = Open(HKEY_LOCAL_MACHINE,
                  "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + text,
                  KEY_QUERY_VALUE);
  if (!key) return;
  profile = ReadString(key, "ProfileImagePath");
  RegCloseKey(key);
  const size_t percent = profile.find("%SystemDrive%");
  if (percent == 0) profile.replace(0, 13, "C:");
}

// Whether the standard user could change what a folder of this
// descriptor holds.
bool UserCanChange(const void* descriptor) {
  GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                             FILE_ALL_ACCESS};
  PRIVILEGE_SET privileges;
  DWORD privileges_size = sizeof privileges, granted = 0;
  BOOL status = FALSE;
  if (!AccessCheck(const_cast<void*>(descriptor), user_token, MAXIMUM_ALLOWED, &mapping,
                   &privileges, &privileges_size, &granted, &status))
    return true;
  return status && (granted & (FILE_ADD_FILE | FILE_DELETE_CHILD | DELETE)) != 0;
}

// The thread acts as the standard user for one step, from here to the end
// of the scope.
class AsUser {
 public:
  explicit AsUser(bool needed) : acting_(needed && SetThreadToken(nullptr, user_token)) {}
  ~AsUser() {
    if (acting_) SetThreadToken(nullptr, nullptr);
  }

 private:
  bool acting_;
};

std::string FinalPath(HANDLE handle) {
  char path[MAX_PATH];
  const DWORD size = GetFinalPathNameByHandleA(handle, path, MAX_PATH, 0);
  return size > 0 && size < MAX_PATH ? std::string(path, size) : std::string();
}

// The name under which the folder held open lists the file of path, asked
// of the folder's handle.
bool ListedName(HANDLE folder, const std::string& path, char* listed) {
  struct IoStatusBlock {
    void* status;
    ULONG_PTR information;
  };
  struct UnicodeString {
    USHORT length, maximum_length;
    wchar_t* buffer;
  };
  using QueryDirectoryFile = LONG(WINAPI*)(HANDLE, HANDLE, void*, void*, IoStatusBlock*, void*,
                                           ULONG, int, BOOLEAN, UnicodeString*, BOOLEAN);
  static const auto query = reinterpret_cast<QueryDirectoryFile>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryDirectoryFile")));
  const std::string name = path.substr(path.rfind('\\') + 1);
  wchar_t wide[MAX_PATH];
  const int units =
      MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), wide, MAX_PATH);
  UnicodeString pattern = {static_cast<USHORT>(units * 2), static_cast<USHORT>(units * 2), wide};
  alignas(8) char entry[64 + MAX_PATH * 2];
  IoStatusBlock io = {};
  if (query(folder, nullptr, nullptr, nullptr, &io, entry, sizeof entry, 1, TRUE, &pattern, TRUE) <
      0)
    return false;
  DWORD size = 0;
  memcpy(&size, entry + 60, sizeof size);
  const int bytes =
      WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(entry + 64),
                          static_cast<int>(size / 2), listed, MAX_PATH - 1, nullptr, nullptr);
  listed[bytes > 0 ? bytes : 0] = '\0';
  return bytes > 0;
}

// The folders of a folder from its volume's root down, each opened and
// held while the step works in the last one: the root as it is, those
// below it without following a link and refused where they are one (by
// their attributes, and as a link to a folder shows under Wine only in
// its final path, by that against the folder above's and the name, or
// where they differ the name that folder lists it by), each one's
// descriptor read from its handle, on which whose the folder is is
// decided.
class FolderWalk {
 public:
  // folder: "X:\\..." without a backslash at its end.
  bool Open(const std::string& folder) {
    if (!Add(folder.substr(0, 3), false)) return false;
    for (size_t i = 3; i <= folder.size(); ++i)
      if ((i == folder.size() || folder[i] == '\\') && !Add(folder.substr(0, i), true))
        return false;
    return true;
  }
  ~FolderWalk() {
    for (int i = 0; i < count_; ++i) CloseHandle(held_[i]);
  }
  // The folder the step works in, and its final path.
  HANDLE last() const { return held_[count_ - 1]; }
  const std::string& last_final() const { return final_; }
  // Whether the standard user could change it, by its descriptor.
  bool UserCanChange() const { return ::UserCanChange(descriptor_); }

 private:
  bool Add(const std::string& path, bool refuse_link) {
    if (count_ == kMost) return false;
    const HANDLE folder = CreateFileA(
        path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE | READ_CONTROL,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (refuse_link ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
    if (folder == INVALID_HANDLE_VALUE) return false;
    held_[count_++] = folder;
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!GetFileInformationByHandleEx(folder, FileAttributeTagInfo, &tag, sizeof tag) ||
        !(tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      return false;
    std::string above = final_;
    final_ = FinalPath(folder);
    if (refuse_link) {
      if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
      if (!above.empty() && above.back() == '\\') above.pop_back();
      char listed[MAX_PATH];
      if (lstrcmpiA((above + path.substr(path.rfind('\\'))).c_str(), final_.c_str()) != 0 &&
          !(ListedName(held_[count_ - 2], path, listed) &&
            lstrcmpiA((above + "\\" + listed).c_str(), final_.c_str()) == 0))
        return false;
    }
    DWORD size = 0;
    return GetKernelObjectSecurity(
        folder, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
        descriptor_, sizeof descriptor_, &size);
  }

  static constexpr int kMost = 16;
  HANDLE held_[kMost];
  int count_ = 0;
  std::string final_;                 // the last folder's final path
  alignas(8) char descriptor_[4096];  // the last folder's descriptor
};

// Opens the file in the folder held open without following a link, and
// checks that it is that folder's entry of that name, a regular file of
// one name; final_dir is the folder's final path, asked once for it.
HANDLE OpenChecked(HANDLE folder, const std::string& final_dir, const std::string& path,
                   DWORD access, DWORD share) {
  HANDLE file = CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  FILE_ATTRIBUTE_TAG_INFO tag;
  FILE_STANDARD_INFO standard;
  // The final path against the folder's and the name as given, which is
  // mostly the listed one; the folder is asked only where it is not.
  const std::string final_file = FinalPath(file);
  char listed[MAX_PATH];
  const bool named =
      lstrcmpiA((final_dir + path.substr(path.rfind('\\'))).c_str(), final_file.c_str()) == 0 ||
      (ListedName(folder, path, listed) &&
       lstrcmpiA((final_dir + "\\" + listed).c_str(), final_file.c_str()) == 0);
  const bool good =
      GetFileType(file) == FILE_TYPE_DISK &&
      GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) &&
      GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) &&
      !(tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && standard.NumberOfLinks == 1 && named;
  if (good) return file;
  CloseHandle(file);
  return INVALID_HANDLE_VALUE;
}

HANDLE OpenFolder(const std::string& folder) {
  return CreateFileA(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool ReadChecked(HANDLE folder, const std::string& final_dir, const std::string& path,
                 std::string* bytes) {
  const HANDLE file = OpenChecked(folder, final_dir, path, GENERIC_READ, FILE_SHARE_READ);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  DWORD done = 0;
  bool read = GetFileSizeEx(file, &size) != 0;
  if (read) {
    bytes->resize(static_cast<size_t>(size.QuadPart));
    read = ReadFile(file, &(*bytes)[0], static_cast<DWORD>(bytes->size()), &done, nullptr) &&
           done == bytes->size();
  }
  CloseHandle(file);
  return read;
}

// Renames the open file to name in the folder open as folder, in place of
// what is there, through their handles (NtSetInformationFile, file rename
// information relative to the folder).
bool RenameOpenFile(HANDLE file, HANDLE folder, const std::string& name) {
  struct IoStatusBlock {
    void* status;
    ULONG_PTR information;
  };
  struct RenameInformation {
    BOOLEAN replace_if_exists;
    HANDLE root_directory;
    ULONG file_name_length;
    WCHAR file_name[MAX_PATH];
  };
  using SetInformationFile = LONG(WINAPI*)(HANDLE, IoStatusBlock*, void*, ULONG, int);
  static const auto set_information = reinterpret_cast<SetInformationFile>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtSetInformationFile")));
  RenameInformation rename = {};
  const int units = MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()),
                                        rename.file_name, MAX_PATH);
  rename.replace_if_exists = TRUE;
  rename.root_directory = folder;
  rename.file_name_length = static_cast<ULONG>(units * sizeof(WCHAR));
  IoStatusBlock io = {};
  constexpr int kFileRenameInformation = 10;
  return units > 0 && set_information(file, &io, &rename,
                                      static_cast<ULONG>(offsetof(RenameInformation, file_name) +
                                                         rename.file_name_length),
                                      kFileRenameInformation) >= 0;
}

// A safe rewrite of the file in the folder, which is held open (as dir)
// from the read to the rename: the new file written and flushed, opened
// again and checked as the folder's entry, and renamed over the old one
// through its handle into the held folder, which no path can lead
// elsewhere by then. The target's attributes are those its read found (in
// the bench the new file's already).
bool Rewrite(HANDLE dir, const std::string& final_dir, const std::string& folder,
             const std::string& name) {
  const std::string path = folder + "\\" + name;
  std::string bytes;
  bool done = ReadChecked(dir, final_dir, path, &bytes);
  if (done) {
    const std::string temp = folder + "\\~1";
    const HANDLE out = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    done = out != INVALID_HANDLE_VALUE &&
           WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size() && FlushFileBuffers(out);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    const HANDLE moved = done ? OpenChecked(dir, final_dir, temp,
                                            GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES |
                                                FILE_WRITE_ATTRIBUTES | SYNCHRONIZE,
                                            0)
                              : INVALID_HANDLE_VALUE;
    done = moved != INVALID_HANDLE_VALUE && RenameOpenFile(moved, dir, name) &&
           FlushFileBuffers(moved);
    if (moved != INVALID_HANDLE_VALUE) CloseHandle(moved);
    if (!done) DeleteFileA(temp.c_str());
  }
  return done;
}

// Deletes the file, when it is there, as the checked entry of its folder
// held open as dir.
void DeleteChecked(HANDLE dir, const std::string& final_dir, const std::string& folder,
                   const std::string& name) {
  const HANDLE file =
      OpenChecked(dir, final_dir, folder + "\\" + name, DELETE | FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (file != INVALID_HANDLE_VALUE) {
    FILE_DISPOSITION_INFO doomed = {TRUE};
    SetFileInformationByHandle(file, FileDispositionInfo, &doomed, sizeof doomed);
    CloseHandle(file);
  }
}

// The same in a folder that may not be there.
void DeleteChecked(const std::string& folder, const std::string& name) {
  const HANDLE dir = OpenFolder(folder);
  if (dir == INVALID_HANDLE_VALUE) return;
  DeleteChecked(dir, FinalPath(dir), folder, name);
  CloseHandle(dir);
}

bool Found(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The IDE's folder, as its RootDir gives it: read for each step that
// needs it, as nothing is kept between the steps.
std::string RootDir(const std::string& ide_key) {
  std::string root_dir;
  if (HKEY machine = Open(HKEY_LOCAL_MACHINE, ide_key, KEY_READ)) {
    root_dir = ReadString(machine, "RootDir");
    RegCloseKey(machine);
  }
  return root_dir;
}

// The package's description (from the language module that the user's
// locale settings name, here none) and imports, read with the folder's
// rights.
void ReadPackage(const std::string& ide_key) {
  HKEY locales = Open(HKEY_CURRENT_USER, "Software\\Borland\\Locales", KEY_READ);
  if (!locales) locales = Open(HKEY_CURRENT_USER, "Software\\Borland\\Delphi\\Locales", KEY_READ);
  if (locales) RegCloseKey(locales);
  FolderWalk folder;
  if (!folder.Open(kPackageDir)) return;
  AsUser acting(folder.UserCanChange());
  const std::string path = std::string(kPackageDir) + "\\qvn.bpl";
  if (HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
    if (HRSRC found = FindResourceA(module, "DESCRIPTION", MAKEINTRESOURCEA(10)))
      LockResource(LoadResource(module, found));
    FreeLibrary(module);
  }
  std::string bytes;
  ReadChecked(folder.last(), folder.last_final(), path, &bytes);
  const std::string root_dir = RootDir(ide_key);
  char system[MAX_PATH];
  GetSystemDirectoryA(system, MAX_PATH);
  for (const char* import : {"KERNEL32.dll", "msvcrt.dll"})
    if (!Found(root_dir + "\\Bin\\" + import)) Found(std::string(system) + "\\" + import);
}

void RunIde(int ide) {
  const std::string ide_key = kIdeKeys[ide];
  // A running IDE is told by its folder; the package's registered folder
  // by whether it lies in the IDE's.
  RootDir(ide_key);
  if (!uninstall) {
    RootDir(ide_key);
    ReadPackage(ide_key);
  }
  // The package.
  const std::string value = std::string(kPackageDir) + "\\qvn.bpl";
  ListKey(ide_key + "\\Known Packages", uninstall ? "qvn.bpl" : nullptr,
          uninstall ? nullptr : value.c_str());
  if (uninstall) {
    EditLibraryPath(ide_key, L"Search Path", kLibDir);
    EditLibraryPath(ide_key, L"Browsing Path", kSourceDir);
  }
  if (HKEY disabled = Open(HKEY_CURRENT_USER, ide_key + "\\Disabled Packages"))
    RegCloseKey(disabled);
  if (!uninstall) {
    EditLibraryPath(ide_key, L"Search Path", kLibDir);
    const DWORD source = GetFileAttributesW(kSourceDir);
    if (source != INVALID_FILE_ATTRIBUTES && (source & FILE_ATTRIBUTE_DIRECTORY))
      EditLibraryPath(ide_key, L"Browsing Path", kSourceDir);
  } else {
    ListKey(ide_key + "\\Palette", "Quorvane");
  }

  // The help.
  std::string help_dir;
  if (HKEY help = Open(HKEY_LOCAL_MACHINE, kWinHelpKey)) {
    for (const char* name : {"qvn.hlp", "qvn.cnt", "qvn.toc"}) {
      if (uninstall)
        RegDeleteValueA(help, name);
      else
        WriteString(help, name, kProductHelpDir);
    }
    help_dir = ReadString(help, (std::string(kHelpBases[ide]) + ".hlp").c_str());
    RegCloseKey(help);
  }
  if (help_dir.empty()) return;
  const std::string base = kHelpBases[ide];
  {
    FolderWalk folder;
    if (folder.Open(help_dir)) {
      AsUser acting(folder.UserCanChange());
      const HANDLE dir = folder.last();
      const std::string& final_dir = folder.last_final();
      if (ide == 0) {
        Rewrite(dir, final_dir, help_dir, base + ".cnt");
        Rewrite(dir, final_dir, help_dir, base + ".cnt");
        Rewrite(dir, final_dir, help_dir, base + ".cfg");
      } else {
        for (const char* extension : {".ohc", ".ohi", ".ohl"})
          Rewrite(dir, final_dir, help_dir, base + extension);
      }
      DeleteChecked(dir, final_dir, help_dir, base + ".gid");
    }
  }
  if (!profile.empty()) {
    AsUser acting(true);
    const std::string store =
        profile + "\\AppData\\Local\\VirtualStore" + help_dir.substr(2) + "\\" + base;
    for (const char* extension : {".ohc", ".ohi", ".ohl"}) Found(store + extension);
    DeleteChecked(profile + "\\AppData\\Local\\VirtualStore" + help_dir.substr(2), base + ".gid");
  }
  if (!uninstall) {
    // Named by the first install already: read, and left as it is.
    FolderWalk folder;
    std::string bytes;
    if (folder.Open(kProductHelpDir)) {
      AsUser acting(folder.UserCanChange());
      ReadChecked(folder.last(), folder.last_final(), std::string(kProductHelpDir) + "\\qvn.cnt",
                  &bytes);
    }
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR line, int) {
  uninstall = std::strcmp(line, "uninstall") == 0;
  const HANDLE lock = CreateMutexA(nullptr, FALSE, "Global\\qvnSetupWorkFloor");
  if (lock) WaitForSingleObject(lock, INFINITE);
  // A running IDE is looked for in the process list, taken once.
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot != INVALID_HANDLE_VALUE) {
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
      ;
    CloseHandle(snapshot);
  }
  BuildUserToken();
  ReadProfile();
  for (int ide = 0; ide < 5; ++ide) RunIde(ide);
  if (user_token) CloseHandle(user_token);
  if (lock) {
    ReleaseMutex(lock);
    CloseHandle(lock);
  }
  return 0;
}
