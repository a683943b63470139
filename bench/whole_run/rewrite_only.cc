// The floor of the help file figures: a GUI program that does to each file
// named on its command line what any safe rewrite of it must, and nothing
// more: read it whole, write the same bytes to a new file beside it, flush
// that to the disk and rename it over the old one. The tool does the same
// steps for each help file it changes, plus its edit.
//
//   qvn_rewrite_only.exe FILE...   (no spaces in the paths)
#include <windows.h>

#include <algorithm>
#include <string>

namespace {

bool Rewrite(const std::string& path) {
  HANDLE in = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  std::string bytes;
  DWORD done = 0;
  bool read = GetFileSizeEx(in, &size) != 0;
  if (read) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    read = ReadFile(in, &bytes[0], static_cast<DWORD>(bytes.size()), &done, nullptr) &&
           done == bytes.size();
  }
  CloseHandle(in);
  if (!read) return false;
  const std::string temp = path + ".floor.tmp";
  HANDLE out = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return false;
  const bool written =
      WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
      done == bytes.size() && FlushFileBuffers(out);
  CloseHandle(out);
  if (!written || !MoveFileExA(temp.c_str(), path.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileA(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR line, int) {
  // The arguments: plain paths separated by spaces.
  const std::string rest = line;
  int failures = 0;
  for (size_t at = rest.find_first_not_of(' '); at != std::string::npos;
       at = rest.find_first_not_of(' ', at)) {
    const size_t end = std::min(rest.find(' ', at), rest.size());
    if (!Rewrite(rest.substr(at, end - at))) ++failures;
    at = end;
  }
  return failures;
}
