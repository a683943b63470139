#include "platform/win32/open_file.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file_system.h"
#include "platform/win32/handle.h"
#include "platform/win32/last_error.h"
#include "platform/win32/paths.h"
#include "platform/win32/text.h"

namespace qvn {

std::string FinalPath(const SystemExports& exports, HANDLE handle) {
  if (!exports.get_final_path_name) return std::string();
  std::u16string wide(MAX_PATH, u'\0');
  for (;;) {
    const DWORD size = exports.get_final_path_name(handle, reinterpret_cast<LPWSTR>(&wide[0]),
                                                   static_cast<DWORD>(wide.size()), 0);
    if (size == 0) return std::string();
    if (size < wide.size()) return Utf16ToCodePage(CP_ACP, wide.substr(0, size));
    wide.assign(size + 1, u'\0');
  }
}

std::string ListedName(const std::string& full, DWORD* attributes) {
  WIN32_FIND_DATAA data;
  const HANDLE find = FindFirstFileA(full.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return std::string();
  FindClose(find);
  if (attributes) *attributes = data.dwFileAttributes;
  return data.cFileName;
}

std::string ListedNameIn(const SystemExports& exports, HANDLE folder, const std::string& full,
                         DWORD* attributes) {
  const std::string name = full.substr(DirectoryOf(full).size());
  wchar_t wide[MAX_PATH];
  const int units = name.empty() || name.find_first_of("*?<>\"") != std::string::npos
                        ? 0
                        : MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()),
                                              wide, MAX_PATH);
  if (!exports.query_directory_file || units <= 0) return ListedName(full, attributes);
  UnicodeString pattern = {static_cast<USHORT>(units * 2), static_cast<USHORT>(units * 2), wide};
  alignas(8) char entry[offsetof(FileDirectoryInformation, name) + MAX_PATH * sizeof(wchar_t)];
  IoStatusBlock io = {};
  if (exports.query_directory_file(folder, nullptr, nullptr, nullptr, &io, entry, sizeof entry,
                                   kFileDirectoryInformation, TRUE, &pattern, TRUE) < 0)
    return ListedName(full, attributes);
  DWORD listed_attributes = 0, name_size = 0;
  memcpy(&listed_attributes, entry + offsetof(FileDirectoryInformation, attributes),
         sizeof listed_attributes);
  memcpy(&name_size, entry + offsetof(FileDirectoryInformation, name_size), sizeof name_size);
  char listed[MAX_PATH * 2];
  const int bytes = WideCharToMultiByte(
      CP_ACP, 0, reinterpret_cast<const wchar_t*>(entry + offsetof(FileDirectoryInformation, name)),
      static_cast<int>(name_size / sizeof(wchar_t)), listed, sizeof listed, nullptr, nullptr);
  if (bytes <= 0) return ListedName(full, attributes);
  std::string found(listed, bytes);
  if (lstrcmpiA(found.c_str(), name.c_str()) != 0) return ListedName(full, attributes);
  if (attributes) *attributes = listed_attributes;
  return found;
}

Win32Error QueryOpenFile(const SystemExports& exports, HANDLE file, bool links,
                         BY_HANDLE_FILE_INFORMATION* info) {
  const auto query = exports.query_information_file;
  *info = BY_HANDLE_FILE_INFORMATION();
  IoStatusBlock io = {};
  FileBasicInformation basic = {};
  FileStandardInformation standard = {};
  if (query && query(file, &io, &basic, sizeof basic, kFileBasicInformation) >= 0 &&
      (!links || query(file, &io, &standard, sizeof standard, kFileStandardInformation) >= 0)) {
    info->dwFileAttributes = basic.attributes;
    info->nNumberOfLinks = standard.links;
    return ERROR_SUCCESS;
  }
  return GetFileInformationByHandle(file, info) ? ERROR_SUCCESS : LastError();
}

Win32Error SetOpenFileAttributes(const SystemExports& exports, HANDLE file, DWORD attributes) {
  if (!exports.set_information_file) return ERROR_CALL_NOT_IMPLEMENTED;
  IoStatusBlock io = {};
  FileBasicInformation basic = {};  // times of zero: unchanged
  basic.attributes = attributes;
  return ErrorOfStatus(exports, exports.set_information_file(file, &io, &basic, sizeof basic,
                                                             kFileBasicInformation));
}

Win32Error RenameOpenFile(const SystemExports& exports, HANDLE file, HANDLE folder,
                          const std::string& name) {
  if (!exports.set_information_file) return ERROR_CALL_NOT_IMPLEMENTED;
  FileRenameInformation rename = {};
  const int units = name.empty()
                        ? 0
                        : MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()),
                                              rename.name, MAX_PATH);
  if (units <= 0) return ERROR_INVALID_NAME;
  rename.replace_if_exists = TRUE;
  rename.root_directory = folder;
  rename.name_size = static_cast<ULONG>(units * sizeof(WCHAR));
  IoStatusBlock io = {};
  const ULONG size = static_cast<ULONG>(offsetof(FileRenameInformation, name) + rename.name_size);
  return ErrorOfStatus(
      exports, exports.set_information_file(file, &io, &rename, size, kFileRenameInformation));
}

Win32Error DeleteOpenFile(const SystemExports& exports, HANDLE file) {
  if (!exports.set_information_file) return ERROR_CALL_NOT_IMPLEMENTED;
  IoStatusBlock io = {};
  FileDispositionInformation disposition = {TRUE};
  return ErrorOfStatus(exports,
                       exports.set_information_file(file, &io, &disposition, sizeof disposition,
                                                    kFileDispositionInformation));
}

namespace {

// The length of an open file that is to be held whole, refused before any
// of it is allocated where it is longer than the tool holds: a string
// longer than its max_size() would be a length error, no error code.
Win32Error WholeLength(HANDLE file, uint64_t* length) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) return LastError();
  *length = static_cast<uint64_t>(size.QuadPart);
  return *length > kLongestReadableFile || *length > std::string().max_size()
             ? ERROR_NOT_ENOUGH_MEMORY
             : ERROR_SUCCESS;
}

// The first length bytes of an open file, read from its start.
Win32Error ReadLength(HANDLE file, uint64_t length, std::string* contents) {
  try {
    contents->assign(static_cast<size_t>(length), '\0');
  } catch (const std::bad_alloc&) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  size_t done = 0;
  while (done < contents->size()) {
    DWORD chunk = 0;
    DWORD want = static_cast<DWORD>(contents->size() - done);
    if (!ReadFile(file, &(*contents)[done], want, &chunk, nullptr)) return LastError();
    if (chunk == 0) break;
    done += chunk;
  }
  contents->resize(done);
  return ERROR_SUCCESS;
}

// A file's pages mapped for reading, unmapped when it goes.
class MappedFileView : public FileView {
 public:
  MappedFileView(const void* at, size_t size) : at_(at), size_(size) {}
  ~MappedFileView() override { UnmapViewOfFile(at_); }
  MappedFileView(const MappedFileView&) = delete;
  MappedFileView& operator=(const MappedFileView&) = delete;
  std::string_view bytes() const override { return {static_cast<const char*>(at_), size_}; }

 private:
  const void* at_;
  size_t size_;
};

// A mapping costs about 0.3 ms under Wine, four wineserver round trips,
// which a read of a file below this size costs less than.
constexpr uint64_t kMappedFrom = uint64_t{1} << 20;

bool OnFixedDisk(const SystemExports& exports, HANDLE file) {
  if (!exports.query_volume_information_file || GetFileType(file) != FILE_TYPE_DISK) return false;
  IoStatusBlock io = {};
  FileFsDeviceInformation device = {};
  if (exports.query_volume_information_file(file, &io, &device, sizeof device,
                                            kFileFsDeviceInformation) < 0)
    return false;
  return (device.device_type == kFileDeviceDisk ||
          device.device_type == kFileDeviceDiskFileSystem) &&
         (device.characteristics & (kFileRemovableMedia | kFileRemoteDevice)) == 0;
}

}  // namespace

Win32Error ReadAll(HANDLE file, std::string* contents) {
  uint64_t length = 0;
  const Win32Error measured = WholeLength(file, &length);
  return measured != ERROR_SUCCESS ? measured : ReadLength(file, length, contents);
}

Win32Error ViewAll(const SystemExports& exports, HANDLE file, std::unique_ptr<FileView>* view) {
  uint64_t length = 0;
  const Win32Error measured = WholeLength(file, &length);
  if (measured != ERROR_SUCCESS) return measured;
  // The size is that of the mapping: the file is open shared for reading
  // alone, so nobody changes it before the mapping is made.
  if (length >= kMappedFrom && OnFixedDisk(exports, file)) {
    const ScopedHandle mapping(CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr));
    const void* at =
        mapping.valid() ? MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (at) {
      *view = std::make_unique<MappedFileView>(at, static_cast<size_t>(length));
      return ERROR_SUCCESS;
    }
  }
  std::string copy;
  const Win32Error read = ReadLength(file, length, &copy);
  if (read == ERROR_SUCCESS) *view = std::make_unique<CopiedFileView>(std::move(copy));
  return read;
}

}  // namespace qvn
