// Whose a folder is, told from its descriptor: for now by its owner alone.
#ifndef QVN_PLATFORM_FOLDER_TRUST_H_
#define QVN_PLATFORM_FOLDER_TRUST_H_
#include <cstdint>
#include <string>
#include <vector>
namespace qvn {
enum class FolderKind { kAdministrators, kAddOnly, kUser };
struct AccessEntry {
  bool allow = true;
  uint8_t flags = 0;
  uint32_t mask = 0;
  std::string sid;
};
struct SecurityInfo {
  std::string owner;
  bool has_dacl = true;
  std::vector<AccessEntry> dacl;
};
inline bool IsAdministratorsSide(const std::string& sid) {
  return sid == "S-1-5-18" || sid == "S-1-5-32-544" || sid == "S-1-5-32-547";
}
inline FolderKind ClassifyFolder(const SecurityInfo& info) {
  if (!IsAdministratorsSide(info.owner)) return FolderKind::kUser;
  return FolderKind::kAdministrators;
}
}  // namespace qvn
#endif
