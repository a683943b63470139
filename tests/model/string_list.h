// The list model of a help text file: an unsorted list of 8-bit text lines
// that accepts duplicates, loaded from and saved to the file, as the tool's
// design describes the edit. The tool itself holds no list (it edits the
// bytes as read, base/help_text.h); the tests hold it to this model. Bytes
// stay as they are: no code page is converted and the C run-time's text
// mode plays no part.
#ifndef QVN_MODEL_STRING_LIST_H_
#define QVN_MODEL_STRING_LIST_H_

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_rewrite.h"
#include "platform/file_system.h"
#include "platform/locale.h"

namespace qvn {

class TStringList {
 public:
  TStringList() = default;
  // The lines point into the list's own storage, which must not move.
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;

  // Replaces the lines by those of the file. CR LF, a lone CR and a lone LF
  // each end a line; a last line without a line end counts; a line end at
  // the very end adds no empty line; the text ends at the first NUL byte.
  // EFOpenError "Cannot open file %s", with the Win32 code, when the file
  // cannot be read, also where memory runs out for it (kErrorNotEnoughMemory).
  void LoadFromFile(FileSystem& files, const std::string& path);
  // Replaces the lines by those of text, split by the same rules.
  void SetText(std::string text);

  // Writes every line followed by CR LF, so that no lines give 0 bytes; the
  // old file, if any, is replaced only once the new one is complete (see
  // TFileRewrite, which raises EFCreateError and EWriteError, and runs
  // before right before the replace).
  void SaveToFile(FileSystem& files, const std::string& path,
                  BeforeReplace* before = nullptr) const;

  int Count() const { return static_cast<int>(lines_.size()); }
  std::string Get(int index) const;
  std::string operator[](int index) const { return Get(index); }

  // The index of the first line equal to s under the locale's
  // AnsiCompareText, or -1. The locale is asked only about the lines whose
  // bytes leave it open (CaseBlindShortcut).
  int IndexOf(Locale& locale, const std::string& s) const;

  void Add(const std::string& s);
  // Inserts s at index, 0 to Count(); the lines from index on move down.
  void Insert(int index, const std::string& s);
  void Delete(int index);

  // Whether the last file loaded held a NUL byte, so that the lines miss
  // whatever followed it.
  bool HeldNul() const { return held_nul_; }

 private:
  void CheckIndex(int index, int limit) const;
  std::string_view Store(const std::string& s);

  std::string text_;               // the bytes loaded, which lines_ points into
  std::deque<std::string> added_;  // lines added since; a deque never moves them
  std::vector<std::string_view> lines_;
  bool held_nul_ = false;
  bool printable_ = true;  // every line is printable ASCII alone
};

}  // namespace qvn

#endif  // QVN_MODEL_STRING_LIST_H_
