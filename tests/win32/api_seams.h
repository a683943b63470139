// Seams between the Win32 layer and the system, in this test program alone:
// its own import slots of a few calls, and what GetProcAddress hands out
// for the calls that the layer looks up at run time, lead through wrappers
// that pass every call on unchanged while no ApiSeams lives. One that lives
// can take a single link check away, as a system without it would (Windows
// before Vista has no final paths), model what Windows does where Wine
// does not (a link opened as itself, a short name, a folder that is the
// administrators'), run a user's swap right before the call that deletes
// or renames a file, and keep a trace of the calls durability rests on.
// The shipped exe has none of it.
#ifndef QVN_TESTS_WIN32_API_SEAMS_H_
#define QVN_TESTS_WIN32_API_SEAMS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qvn {
namespace seams {

// One call seen while the seams live, for the paths below a folder watched.
struct TracedCall {
  // "open" (CreateFileA, also one that fails: detail its flags and
  // attributes), "flush"
  // (FlushFileBuffers), "move" (MoveFileExA: detail its flags, to its
  // new path), "delete" (DeleteFileA), "rename" (NtSetInformationFile,
  // file rename information: to the name given), "dispose" (the same, file
  // disposition), "find" and "find close" (FindFirstFileA, FindClose).
  std::string what;
  std::string path;  // the full path named, or that of the handle's open
  std::string to;
  uint32_t detail = 0;
};

// Lives for one test; one at a time.
class ApiSeams {
 public:
  // Only paths below watched (a full path) are traced.
  explicit ApiSeams(const std::string& watched);
  ~ApiSeams();
  ApiSeams(const ApiSeams&) = delete;
  ApiSeams& operator=(const ApiSeams&) = delete;

  // GetFinalPathNameByHandleW answers nothing, as where Windows lacks it.
  void NoFinalPaths(bool none = true) { no_final_paths_ = none; }
  // Listings (NtQueryDirectoryFile, FindFirstFileA) show no reparse point.
  void NoReparsePointsListed() { no_reparse_listed_ = true; }
  // As on Windows, a link opened as itself (FILE_FLAG_OPEN_REPARSE_POINT)
  // shows the reparse point on its handle: whatever's final path is not its
  // folder's final path plus its name (or the name listed for it). Wine
  // opens what the link leads to, whatever the flags say.
  void LinksOpenedAsThemselves() { links_as_themselves_ = true; }
  // The existing long_path goes by the short name short_path too, as
  // Windows' 8.3 names do: the opens, listings and attributes of short_path
  // find long_path.
  void ShortName(const std::string& short_path, const std::string& long_path);
  // What GetKernelObjectSecurity reads through a handle: the descriptor of
  // folder (a full path, found by the handle's final path), in SDDL; of a
  // link opened as itself, its own; of any other folder or file, others
  // (where not empty).
  void Descriptor(const std::string& folder, const std::string& sddl);
  void LinkDescriptor(const std::string& link, const std::string& sddl);
  void OtherDescriptors(const std::string& sddl) { other_descriptor_ = sddl; }
  // Runs swap, once, right before the first call that deletes or renames
  // path (a full path): by its name or through a handle open on it.
  void BeforeChange(const std::string& path, std::function<void()> swap);

  const std::vector<TracedCall>& trace() const { return trace_; }
  void ClearTrace() { trace_.clear(); }
  // The listings begun (FindFirstFileA) and not ended (FindClose) while
  // the seams live.
  int FindsOpen() const { return finds_open_; }

  // For the wrappers.
  struct Open {
    std::string path;  // full
    uint32_t flags = 0;
    bool link_itself = false;
  };
  bool no_final_paths_ = false;
  bool no_reparse_listed_ = false;
  bool links_as_themselves_ = false;
  std::string watched_;
  std::map<std::string, std::string> short_names_;  // key of the short path -> long path
  std::map<std::string, std::string> descriptors_, link_descriptors_;  // key -> SDDL
  std::string other_descriptor_;
  std::map<std::string, std::function<void()>> swaps_;  // key -> swap
  std::map<void*, Open> opens_;
  std::vector<TracedCall> trace_;
  int finds_open_ = 0;
};

// The key a path is found by: its full form, ASCII letters in upper case,
// without "\\?\" and without a backslash at its end.
std::string KeyOf(const std::string& path);

// The process's handle count (GetProcessHandleCount, looked up at run time
// as Windows 2000 lacks it); -1 where the system cannot say. Wine 8 always
// says 0.
long ProcessHandleCount();

}  // namespace seams
}  // namespace qvn

#endif  // QVN_TESTS_WIN32_API_SEAMS_H_
