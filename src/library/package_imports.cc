#include "library/package_imports.h"

#include <algorithm>
#include <cstdint>

#include "base/exceptions.h"
#include "base/text.h"
#include "base/user_rights.h"
#include "ide/run_state.h"
#include "ide/targets.h"
#include "library/ide_checks.h"
#include "platform/paths.h"
#include "registry/registry.h"

namespace qvn {
namespace {

// --- The import directory of a PE image, read from its file ----------------

// More than any package has; a bound for a table that a broken file makes
// endless.
constexpr size_t kMaxImports = 4096;
constexpr size_t kDescriptorSize = 20;  // IMAGE_IMPORT_DESCRIPTOR
constexpr size_t kSectionHeaderSize = 40;

bool Read16(const std::string& bytes, size_t at, uint32_t* value) {
  if (at > bytes.size() || bytes.size() - at < 2) return false;
  *value = static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
  return true;
}

bool Read32(const std::string& bytes, size_t at, uint32_t* value) {
  if (at > bytes.size() || bytes.size() - at < 4) return false;
  *value = 0;
  for (size_t i = 4; i-- > 0;) *value = *value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return true;
}

struct Section {
  uint32_t address, raw_size, raw_offset;
};

// An image as its file holds it: an address (RVA) is found in the file
// through the section that holds it, as Windows does for a module loaded as
// a data file. Only what the file holds counts: the part of a section that
// the loader fills with zeros lies in no file.
class FileImage {
 public:
  explicit FileImage(const std::string& bytes) : bytes_(bytes) {}

  // Reads the headers; false when they are not those of a PE image. Sets
  // *imports to the import directory's address, 0 when it has none.
  bool ReadHeaders(uint32_t* imports) {
    *imports = 0;
    uint32_t magic = 0, pe_at = 0, signature = 0;
    if (!Read16(bytes_, 0, &magic) || magic != 0x5A4D) return false;  // "MZ"
    if (!Read32(bytes_, 0x3C, &pe_at) || !Read32(bytes_, pe_at, &signature) ||
        signature != 0x00004550)  // "PE\0\0"
      return false;
    const size_t file_header = static_cast<size_t>(pe_at) + 4;
    uint32_t sections = 0, optional_size = 0, optional_magic = 0;
    if (!Read16(bytes_, file_header + 2, &sections) ||
        !Read16(bytes_, file_header + 16, &optional_size))
      return false;
    const size_t optional = file_header + 20;
    if (!Read16(bytes_, optional, &optional_magic)) return false;
    size_t directories = 0;  // where the data directories start in the optional header
    if (optional_magic == 0x10B)
      directories = 96;  // PE32
    else if (optional_magic == 0x20B)
      directories = 112;  // PE32+
    else
      return false;
    uint32_t header_size = 0, directory_count = 0;
    if (!Read32(bytes_, optional + 60, &header_size) ||
        !Read32(bytes_, optional + directories - 4, &directory_count))
      return false;
    headers_size_ = std::min<size_t>(header_size, bytes_.size());
    const size_t table = optional + optional_size;
    for (uint32_t i = 0; i < sections; ++i) {
      const size_t at = table + i * kSectionHeaderSize;
      Section section;
      if (!Read32(bytes_, at + 12, &section.address) ||
          !Read32(bytes_, at + 16, &section.raw_size) ||
          !Read32(bytes_, at + 20, &section.raw_offset))
        return false;
      sections_.push_back(section);
    }
    // The import directory is the second; an optional header too short to
    // hold it names none.
    if (directory_count >= 2 && optional_size >= directories + 16)
      return Read32(bytes_, optional + directories + 8, imports);
    return true;
  }

  // The file offset of address and how many bytes of the file follow it
  // there; false when the file holds no byte at that address.
  bool Find(uint32_t address, size_t* offset, size_t* available) const {
    for (const Section& s : sections_) {
      if (address < s.address || address - s.address >= s.raw_size) continue;
      if (s.raw_offset >= bytes_.size()) return false;
      const size_t end = std::min<size_t>(bytes_.size(), size_t{s.raw_offset} + s.raw_size);
      *offset = size_t{s.raw_offset} + (address - s.address);
      if (*offset >= end) return false;
      *available = end - *offset;
      return true;
    }
    if (address < headers_size_) {
      *offset = address;
      *available = headers_size_ - address;
      return true;
    }
    return false;
  }

  bool Read32At(uint32_t address, uint32_t* value) const {
    size_t offset = 0, available = 0;
    return Find(address, &offset, &available) && available >= 4 && Read32(bytes_, offset, value);
  }

  // The NUL-terminated text at address; false when the file holds no NUL
  // after it.
  bool ReadText(uint32_t address, std::string* text) const {
    size_t offset = 0, available = 0;
    if (!Find(address, &offset, &available)) return false;
    const size_t nul = bytes_.find('\0', offset);
    if (nul == std::string::npos || nul - offset >= available) return false;
    text->assign(bytes_, offset, nul - offset);
    return true;
  }

 private:
  const std::string& bytes_;
  size_t headers_size_ = 0;
  std::vector<Section> sections_;
};

// --- Where the loader looks -------------------------------------------------

const char kUserEnvironmentKey[] = "Environment";
const char kMachineEnvironmentKey[] =
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
const char kPathValue[] = "Path";

// The user's and the machine's variables as the registry keeps them, both
// keys open (read only) while this lives.
class Variables {
 public:
  explicit Variables(Platform& platform)
      : platform_(platform), user_(platform), machine_(platform) {
    user_open_ = user_.OpenKeyReadOnly(kUserEnvironmentKey);
    machine_.SetRootKey(RootKey::kLocalMachine);
    machine_open_ = machine_.OpenKeyReadOnly(kMachineEnvironmentKey);
  }

  std::string User(const std::string& name) { return user_open_ ? Read(user_, name) : ""; }
  std::string Machine(const std::string& name) { return machine_open_ ? Read(machine_, name) : ""; }

  std::string Expand(const std::string& text) {
    // No byte of a double-byte character is a '%': their second bytes
    // start at 0x40.
    std::string result;
    size_t at = 0;
    for (;;) {
      const size_t open = text.find('%', at);
      const size_t close = open == std::string::npos ? open : text.find('%', open + 1);
      if (close == std::string::npos) return result + text.substr(at);
      result += text.substr(at, open - at);
      const std::string name = text.substr(open + 1, close - open - 1);
      std::string value;
      if (!name.empty()) value = User(name);
      if (!name.empty() && value.empty()) value = Machine(name);
      if (!name.empty() && value.empty()) value = platform_.process.EnvironmentVariable(name);
      result += value.empty() ? text.substr(open, close - open + 1) : value;
      at = close + 1;
    }
  }

 private:
  // A value of another type counts as none: the settings are only looked at.
  static std::string Read(TRegistry& reg, const std::string& name) {
    try {
      return reg.ReadString(name);
    } catch (const ERegistryException&) {
      return "";
    }
  }

  Platform& platform_;
  TRegistry user_, machine_;
  bool user_open_ = false, machine_open_ = false;
};

bool IsFullPath(const std::string& path) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 2 && separator(path[0]) && separator(path[1])) return true;  // \\server
  const char drive = static_cast<char>(path.empty() ? 0 : path[0] & ~0x20);
  return path.size() >= 3 && drive >= 'A' && drive <= 'Z' && path[1] == ':' && separator(path[2]);
}

// The IDE's Bin folder and the system's folders: where the loader looks
// first.
std::vector<std::string> NearFolders(Platform& platform) {
  std::vector<std::string> folders;
  const std::string bin = IdeBinDir(platform);
  if (!bin.empty()) folders.push_back(bin);
  for (const std::string& folder : platform.process.SystemFolders()) folders.push_back(folder);
  return folders;
}

std::vector<std::string> PathFolders(Platform& platform) {
  std::vector<std::string> folders;
  const std::string path = IdePath(platform);
  for (size_t at = 0; at <= path.size();) {
    const size_t end = std::min(path.find(';', at), path.size());
    const std::string entry = path.substr(at, end - at);
    if (IsFullPath(entry)) folders.push_back(entry);
    at = end + 1;
  }
  return folders;
}

// The PATH's folders as the probes take them. The PATH is the user's to
// choose (his own Path value, a variable of his in the machine's): a look
// at a share would sign in to it as the tool, which may be the machine's
// own account, and a pipe's server could act as the tool. So only folders
// on a drive of this machine are looked at, each through an open that
// lends no identity; the others are named as not looked at.
struct PathSplit {
  std::vector<std::string> local, elsewhere;
};

PathSplit SplitPath(Platform& platform) {
  PathSplit split;
  for (std::string& folder : PathFolders(platform))
    (platform.files.OnLocalDrive(folder) ? split.local : split.elsewhere)
        .push_back(std::move(folder));
  return split;
}

// Whether a file (not a folder) name lies in one of folders, asked with
// attributes: of the IDE's and the system's folders as the tool's own call
// asks them (GetFileAttributes), of the PATH's as a probe.
bool FoundIn(Platform& platform, const std::vector<std::string>& folders, const std::string& name,
             bool probe) {
  for (const std::string& folder : folders) {
    const std::string path = JoinPath(platform.locale, folder, name);
    const uint32_t attributes =
        probe ? platform.files.ProbeAttributes(path) : platform.files.GetFileAttributes(path);
    if (attributes != kInvalidFileAttributes && !(attributes & kFileAttributeDirectory))
      return true;
  }
  return false;
}

}  // namespace

bool ReadImportNames(const std::string& image, std::vector<std::string>* names) {
  names->clear();
  FileImage file(image);
  uint32_t address = 0;
  if (!file.ReadHeaders(&address)) return false;
  if (address == 0) return true;
  std::vector<std::string> found, seen;
  for (size_t i = 0;; ++i) {
    if (i == kMaxImports) return false;
    const uint32_t entry = address + static_cast<uint32_t>(i * kDescriptorSize);
    if (entry < address) return false;  // past the end of the address space
    uint32_t name_at = 0, thunks_at = 0;
    if (!file.Read32At(entry + 12, &name_at) || !file.Read32At(entry + 16, &thunks_at))
      return false;
    // The loader's own end of the table: an entry without a name or without
    // its address table.
    if (name_at == 0 || thunks_at == 0) break;
    std::string name;
    if (!file.ReadText(name_at, &name)) return false;
    if (name.empty()) continue;
    std::string folded = name;
    for (char& c : folded)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (std::find(seen.begin(), seen.end(), folded) != seen.end()) continue;
    seen.push_back(folded);
    found.push_back(name);
  }
  *names = found;
  return true;
}

std::string IdePath(Platform& platform) {
  Variables variables(platform);
  const std::string machine = variables.Expand(variables.Machine(kPathValue));
  const std::string user = variables.Expand(variables.User(kPathValue));
  if (machine.empty()) return user;
  return user.empty() ? machine : machine + ";" + user;
}

std::string ExpandVariables(Platform& platform, const std::string& text) {
  return Variables(platform).Expand(text);
}

std::vector<std::string> LoaderFolders(Platform& platform) {
  std::vector<std::string> folders = NearFolders(platform);
  for (const std::string& folder : PathFolders(platform)) folders.push_back(folder);
  return folders;
}

void ReportMissingImports(Platform& platform, const std::string& package_path) {
  // The package's folder may be one that a standard user can change.
  FolderAccess folder(platform, FolderOf(platform.locale, package_path));
  ReportMissingImports(platform, folder, package_path);
}

void ReportMissingImports(Platform& platform, FolderAccess& folder,
                          const std::string& package_path) {
  std::string bytes;
  if (folder.platform().files.ReadWholeFile(package_path, &bytes) != kErrorSuccess) return;
  std::vector<std::string> names;
  if (!ReadImportNames(bytes, &names) || names.empty()) return;
  // Most imports lie in the IDE's or the system's folders: the PATH is read
  // only for one that does not.
  const std::vector<std::string> near = NearFolders(platform);
  PathSplit path;
  bool path_read = false;
  for (const std::string& name : names) {
    if (FoundIn(platform, near, name, false)) continue;
    if (!path_read) {
      path = SplitPath(platform);
      path_read = true;
    }
    if (FoundIn(platform, path.local, name, true)) continue;
    const std::string ide = IdeName(IdeIndex);
    std::string not_looked_at;
    for (const std::string& folder : path.elsewhere)
      not_looked_at += (not_looked_at.empty() ? "" : "; ") + folder;
    platform.warnings.Warn(
        Format("%s imports %s, which %s finds neither in its Bin folder nor in the system folders, "
               "the Windows folder or a folder on the PATH: %s finds it only if another package "
               "has loaded it first.",
               {package_path, name, ide, ide}) +
        (not_looked_at.empty()
             ? ""
             : " The PATH entries that are not on a local drive were not looked at: " +
                   not_looked_at + "."));
  }
}

}  // namespace qvn
