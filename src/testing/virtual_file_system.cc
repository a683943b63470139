#include "testing/virtual_file_system.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/paths.h"
#include "platform/temp_file_names.h"

namespace qvn {

std::string VirtualFileSystem::DirectoryOf(const std::string& path) const {
  return qvn::DirectoryOf(path, [this](char byte) { return locale_ && locale_->IsLeadByte(byte); });
}

// The tool's handle on a file it writes; the file counts as open until the
// handle goes away, as on Windows.
class VirtualFileSystem::OpenFile : public WritableFile {
 public:
  OpenFile(VirtualFileSystem* fs, std::string path) : fs_(fs), path_(std::move(path)) {
    fs_->open_.insert(path_);
  }
  ~OpenFile() override { fs_->open_.erase(path_); }

  Win32Error Write(const char* data, size_t size) override {
    size_t n = std::min(size, fs_->disk_left_);
    fs_->disk_left_ -= n;
    fs_->files_[path_].contents.append(data, n);
    return n == size ? kErrorSuccess : kErrorDiskFull;
  }
  Win32Error Flush() override { return fs_->flush_error_; }

 private:
  VirtualFileSystem* fs_;
  std::string path_;
};

class VirtualFileSystem::View : public CopiedFileView {
 public:
  View(VirtualFileSystem* fs, std::string path, std::string copy)
      : CopiedFileView(std::move(copy)), fs_(fs), path_(std::move(path)) {
    ++fs_->viewed_[path_];
  }
  ~View() override {
    if (--fs_->viewed_[path_] == 0) fs_->viewed_.erase(path_);
  }

 private:
  VirtualFileSystem* fs_;
  std::string path_;
};

VirtualFileSystem::VirtualFileSystem() = default;
VirtualFileSystem::~VirtualFileSystem() = default;

bool VirtualFileSystem::TooLong(const std::string& path) { return path.size() > kLongestPath; }

bool VirtualFileSystem::Busy(const std::string& path) const {
  return open_.count(path) || held_open_.count(path);
}

bool VirtualFileSystem::DirectoryExists(const std::string& dir) const {
  // dir carries its trailing backslash, as DirectoryOf gives it; a folder
  // made below it makes it one too.
  for (const std::string& made : directories_)
    if ((made + "\\").compare(0, dir.size(), dir) == 0) return true;
  for (const auto& [path, file] : files_)
    if (path.compare(0, dir.size(), dir) == 0) return true;
  return false;
}

void VirtualFileSystem::Note(const char* what, const std::string& path) {
  refusal_.clear();
  calls_.push_back({what, path, acting_as_user_ && *acting_as_user_});
  if (throwers_.empty()) return;
  const auto thrower = throwers_.find(what + (" " + path));
  if (thrower != throwers_.end()) thrower->second();
}

Win32Error VirtualFileSystem::RefusedLink(const std::string& path, bool file_too,
                                          bool volume) const {
  std::string root;
  if (volume && path.size() > 2 && path[1] == ':') root = path.substr(0, 2);
  for (const auto& refused : refused_) {
    const std::string& scope = refused.first;
    if (path.size() > scope.size() + 1 && path.compare(0, scope.size(), scope) == 0 &&
        path[scope.size()] == '\\')
      root = refused.second;
  }
  if (root.empty()) return 0;
  for (size_t at = path.find('\\', root.size() + 1); at != std::string::npos;
       at = path.find('\\', at + 1))
    if (folder_links_.count(path.substr(0, at)))
      return Refuse(path.substr(0, at) + " is a link: the folder is a reparse point");
  if (!file_too) return 0;
  const auto it = files_.find(path);
  if (it == files_.end()) return 0;
  if (it->second.reparse_point) return Refuse(path + " is a link: the file is a reparse point");
  if (it->second.links != 1) return kErrorTooManyLinks;
  return 0;
}

Win32Error VirtualFileSystem::Refuse(std::string why) const {
  refusal_ = std::move(why);
  return kErrorCantAccessFile;
}

std::string VirtualFileSystem::LinkRefusal() { return refusal_; }

Win32Error VirtualFileSystem::ReadWholeFile(const std::string& path, std::string* contents) {
  Note("read", path);
  if (TooLong(path)) return kErrorFilenameExcedRange;
  if (const Win32Error refused = RefusedLink(path, true)) return refused;
  auto it = files_.find(path);
  if (it == files_.end()) return kErrorFileNotFound;
  const auto fails = read_fails_.find(path);
  if (fails != read_fails_.end()) return fails->second;
  auto held = held_open_.find(path);
  if (open_.count(path) || (held != held_open_.end() && held->second))
    return kErrorSharingViolation;
  // As the Win32 layer, by the size alone, before anything is allocated.
  const File& file = it->second;
  if ((file.sparse_size ? file.sparse_size : file.contents.size()) > kLongestReadableFile)
    return kErrorNotEnoughMemory;
  if (file.sparse_size)
    contents->assign(static_cast<size_t>(file.sparse_size), '\0');
  else
    *contents = file.contents;
  return 0;
}

Win32Error VirtualFileSystem::ViewWholeFile(const std::string& path,
                                            std::unique_ptr<FileView>* view) {
  std::string copy;
  const Win32Error read = ReadWholeFile(path, &copy);
  if (read == kErrorSuccess) *view = std::make_unique<View>(this, path, std::move(copy));
  return read;
}

uint32_t VirtualFileSystem::GetFileAttributes(const std::string& path) {
  Note("attributes", path);
  if (TooLong(path)) return kInvalidFileAttributes;
  if (!path.empty() && DirectoryExists(path.back() == '\\' ? path : path + "\\"))
    return kFileAttributeDirectory;
  auto it = files_.find(path);
  return it == files_.end() ? kInvalidFileAttributes : it->second.attributes;
}

uint32_t VirtualFileSystem::ProbeAttributes(const std::string& path) {
  Note("probe", path);
  if (TooLong(path)) return kInvalidFileAttributes;
  if (!path.empty() && DirectoryExists(path.back() == '\\' ? path : path + "\\"))
    return kFileAttributeDirectory;
  auto it = files_.find(path);
  return it == files_.end() ? kInvalidFileAttributes : it->second.attributes;
}

bool VirtualFileSystem::OnLocalDrive(const std::string& path) {
  if (path.size() < 3 || path[1] != ':' || (path[2] != '\\' && path[2] != '/')) return false;
  const char letter = static_cast<char>(path[0] & ~0x20);
  if (letter < 'A' || letter > 'Z') return false;
  const auto it = drive_types_.find(letter);
  switch (it == drive_types_.end() ? DriveType::kFixed : it->second) {
    case DriveType::kFixed:
    case DriveType::kRemovable:
    case DriveType::kCdRom:
    case DriveType::kRamDisk:
      return true;
    default:
      return false;
  }
}

std::string VirtualFileSystem::FullPathOf(const std::string& path) {
  Note("full", path);
  const bool drive = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
  if (!drive) return "";
  // The names after the drive, each whole (a second byte that is that of
  // a backslash separates nothing).
  std::vector<std::string> names(1);
  for (size_t i = 3; i < path.size(); ++i) {
    if (path[i] == '\\' || path[i] == '/') {
      names.emplace_back();
      continue;
    }
    names.back() += path[i];
    if (locale_ && locale_->IsLeadByte(path[i]) && i + 1 < path.size()) names.back() += path[++i];
  }
  // Dots and spaces end no last name; a separator at the end stays.
  std::string& last = names.back();
  const bool folder = last.empty();
  if (last != "." && last != "..")
    while (!last.empty() && (last.back() == '.' || last.back() == ' ')) last.pop_back();
  std::vector<std::string> kept;
  for (const std::string& name : names) {
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(name);
  }
  std::string full = path.substr(0, 2) + "\\";
  for (size_t i = 0; i < kept.size(); ++i) full += (i ? "\\" : "") + kept[i];
  if (folder && !kept.empty()) full += '\\';
  return full;
}

std::string VirtualFileSystem::LongPathOf(const std::string& path) {
  Note("long", path);
  std::string long_path = path;
  // The short names from the root down: each one found ends a folder on
  // the way, or the path itself.
  for (size_t end = 0; end <= long_path.size(); ++end) {
    if (end < long_path.size() && long_path[end] != '\\') continue;
    for (const auto& [short_path, long_form] : short_names_) {
      if (short_path.size() == end && SameAsciiBlind(short_path, long_path.substr(0, end))) {
        long_path = long_form + long_path.substr(end);
        end = long_form.size();
        break;
      }
    }
  }
  const bool there = files_.count(long_path) ||
                     (!long_path.empty() &&
                      DirectoryExists(long_path.back() == '\\' ? long_path : long_path + "\\"));
  return there ? long_path : std::string();
}

Win32Error VirtualFileSystem::DeleteFile(const std::string& path) {
  Note("delete", path);
  if (const Win32Error refused = RefusedLink(path, true)) return refused;
  if (TooLong(path)) return kErrorFilenameExcedRange;
  if (GetFileAttributes(path) == kFileAttributeDirectory) return kErrorAccessDenied;
  auto it = files_.find(path);
  if (it == files_.end()) return kErrorFileNotFound;
  if (it->second.attributes & kFileAttributeReadOnly) return kErrorAccessDenied;
  if (Busy(path)) return kErrorSharingViolation;
  if (viewed_.count(path)) return kErrorAccessDenied;
  files_.erase(it);
  return kErrorSuccess;
}

Win32Error VirtualFileSystem::CheckWritable(const std::string& path) {
  Note("check", path);
  if (TooLong(path)) return kErrorFilenameExcedRange;
  if (const Win32Error refused = RefusedLink(path, true)) return refused;
  auto it = files_.find(path);
  if (it == files_.end()) return kErrorFileNotFound;
  if (Busy(path)) return kErrorSharingViolation;
  if (it->second.attributes & kFileAttributeReadOnly) return kErrorAccessDenied;
  return 0;
}

bool VirtualFileSystem::Reclaimable(const std::string& path) const {
  const auto it = files_.find(path);
  if (it == files_.end()) return false;  // a folder, or nothing
  const File& file = it->second;
  return !Busy(path) && !(file.attributes & kFileAttributeReadOnly) && !file.reparse_point &&
         file.links == 1;
}

Win32Error VirtualFileSystem::CreateTempFile(const std::string& near_path, std::string* temp_path,
                                             std::unique_ptr<WritableFile>* file) {
  Note("temp", near_path);
  file->reset();
  const std::string dir = DirectoryOf(near_path);
  if (!DirectoryExists(dir)) return kErrorPathNotFound;
  if (const Win32Error refused = RefusedLink(near_path, false)) return refused;
  if (create_fails_.count(dir)) return kErrorAccessDenied;
  // The names the Win32 layer takes; a leftover of each name is deleted
  // where it may be.
  const std::vector<std::string> names =
      TempFileNames(near_path.substr(dir.size()),
                    [this](char byte) { return locale_ && locale_->IsLeadByte(byte); });
  if (names.empty()) return kErrorFileExists;
  std::string path;
  for (const std::string& candidate : names) {
    const std::string at = dir + candidate;
    bool taken = files_.count(at) || DirectoryExists(at + "\\");
    if (taken && Reclaimable(at)) {
      files_.erase(at);
      taken = false;
    }
    if (path.empty() && !taken) path = at;
  }
  if (path.empty()) return kErrorFileExists;
  if (TooLong(path)) return kErrorFilenameExcedRange;
  ++temp_counter_;
  files_[path].writes = 1;
  *temp_path = path;
  file->reset(new OpenFile(this, path));
  return 0;
}

Win32Error VirtualFileSystem::ReplaceFile(const std::string& target,
                                          const std::string& replacement) {
  Note("replace", target);
  if (TooLong(target) || TooLong(replacement)) return kErrorFilenameExcedRange;
  if (const Win32Error refused = RefusedLink(target, false)) return refused;
  auto from = files_.find(replacement);
  if (from == files_.end()) return kErrorFileNotFound;
  if (Busy(replacement)) return kErrorSharingViolation;
  // A file held open cannot be renamed over: the system says access denied.
  if (Busy(target) || viewed_.count(target)) return kErrorAccessDenied;
  if (replace_fails_.count(target)) return kErrorAccessDenied;
  auto old = files_.find(target);
  if (old != files_.end() && (old->second.attributes & kFileAttributeReadOnly))
    return kErrorAccessDenied;
  File file = std::move(from->second);
  if (old != files_.end()) {
    file.attributes = old->second.attributes;
    file.writes = old->second.writes + 1;
  }
  files_.erase(replacement);
  files_[target] = std::move(file);
  return 0;
}

Win32Error VirtualFileSystem::OpenToAppend(const std::string& path, bool links_on_the_way_refused,
                                           std::unique_ptr<WritableFile>* file) {
  Note("append", path);
  const std::string dir = DirectoryOf(path);
  if (dir.empty() || !DirectoryExists(dir)) return kErrorPathNotFound;
  if (links_on_the_way_refused)
    if (const Win32Error refused = RefusedLink(path, false, true)) return refused;
  if (GetFileAttributes(path) == kFileAttributeDirectory) return kErrorAccessDenied;
  const auto it = files_.find(path);
  if (it != files_.end()) {
    if (it->second.reparse_point) return Refuse(path + " is a link: the file is a reparse point");
    if (it->second.attributes & kFileAttributeReadOnly) return kErrorAccessDenied;
    if (it->second.links != 1) return kErrorTooManyLinks;
    if (Busy(path)) return kErrorSharingViolation;
  } else if (create_fails_.count(dir)) {
    return kErrorAccessDenied;
  }
  files_[path];
  file->reset(new OpenFile(this, path));
  return 0;
}

void VirtualFileSystem::Create(const std::string& path, const std::string& contents) {
  files_[path].contents = contents;
}

void VirtualFileSystem::Heal() {
  held_open_.clear();
  create_fails_.clear();
  replace_fails_.clear();
  read_fails_.clear();
  throwers_.clear();
  disk_left_ = static_cast<size_t>(-1);
  flush_error_ = kErrorSuccess;
}

void VirtualFileSystem::MakeDirectory(const std::string& path) { directories_.insert(path); }

const VirtualFileSystem::File* VirtualFileSystem::Find(const std::string& path) const {
  auto it = files_.find(path);
  return it == files_.end() ? nullptr : &it->second;
}

void VirtualFileSystem::HoldOpen(const std::string& path, bool for_writing) {
  held_open_[path] = for_writing;
}

std::set<std::string> VirtualFileSystem::refused_roots() const {
  std::set<std::string> scopes;
  for (const auto& refused : refused_) scopes.insert(refused.first);
  return scopes;
}

bool VirtualFileSystem::ReplaceWithLink(const std::string& path) {
  if (decided_[path] > 0) return false;
  folder_links_.insert(path);
  administrators_links_.erase(path);
  return true;
}

namespace {
// The hold of a decision: its folders counted held until it goes.
class DecidedFolders : public FolderHold {
 public:
  DecidedFolders(std::map<std::string, int>* held, std::vector<std::string> folders)
      : held_(held), folders_(std::move(folders)) {
    for (const std::string& folder : folders_) ++(*held_)[folder];
  }
  ~DecidedFolders() override {
    for (const std::string& folder : folders_) --(*held_)[folder];
  }

 private:
  std::map<std::string, int>* held_;
  const std::vector<std::string> folders_;
};
}  // namespace

FolderDecision VirtualFileSystem::DecideFolder(const std::string& folder) {
  Note("decide", folder);
  FolderDecision decision;
  std::vector<std::string> chain;  // the volume's root, then each folder below it
  for (size_t at = folder.find('\\'); at != std::string::npos; at = folder.find('\\', at + 1))
    chain.push_back(folder.substr(0, at));
  chain.push_back(folder);
  // As the Win32 layer: a folder that is not there cannot be judged; it is
  // the user's, links refused in it from its volume's root down.
  if (!DirectoryExists(folder + "\\")) {
    decision.refused = kErrorPathNotFound;
    refused_[folder] = chain.front();
    return decision;
  }
  FolderKind here = FolderKind::kAdministrators;
  std::string first_user, root = chain.front();
  for (size_t i = 0; i < chain.size(); ++i) {
    const std::string& path = chain[i];
    if (folder_links_.count(path) &&
        (!first_user.empty() || here == FolderKind::kUser || !administrators_links_.count(path))) {
      decision.refused = Refuse(path + " is a link: the folder is a reparse point");
      refused_[first_user.empty() ? path : first_user] = root;
      return decision;
    }
    const auto security = folder_security_.find(path);
    here = security == folder_security_.end() ? FolderKind::kAdministrators
                                              : ClassifyFolder(security->second);
    if (here == FolderKind::kUser && first_user.empty()) first_user = path;
    if (first_user.empty()) root = path;
    if (i + 1 == chain.size() && security != folder_security_.end())
      decision.security = security->second;
  }
  decision.kind = first_user.empty() ? here : FolderKind::kUser;
  if (decision.kind == FolderKind::kUser)
    refused_[first_user] = first_user == chain.front() ? first_user : root;
  else if (decision.kind == FolderKind::kAddOnly)
    refused_[folder] = folder;
  decision.hold = std::make_unique<DecidedFolders>(&decided_, chain);
  if (after_decision) after_decision(folder);
  return decision;
}

}  // namespace qvn
