// One help file edit over the doubles, told by what it answered, what it
// raised and what it left: what the tests and help_edit_fuzzer compare
// between EditContentsFile and the list model (EditContentsFileAsList).
#ifndef QVN_TESTS_MODEL_EDIT_OUTCOME_H_
#define QVN_TESTS_MODEL_EDIT_OUTCOME_H_

#include <cstddef>
#include <string>

#include "base/exceptions.h"
#include "base/file_rewrite.h"
#include "platform/platform.h"
#include "testing/test_platform.h"

namespace qvn {

struct EditOutcome {
  bool changed = false;
  std::string error;  // the message of what was raised, if anything
  std::string bytes;  // the file's, empty where it is gone
  int writes = 0;
  size_t files = 0;  // how many files there are afterwards
};

// EditContentsFile or EditContentsFileAsList.
using ContentsFileEdit = bool (*)(Platform& platform, const std::string& file_name,
                                  const std::string& line, const std::string& anchor,
                                  BeforeReplace* before_replace);

// Runs edit on path, a file of bytes alone on the doubles, with locale and
// the command line command_line (install or uninstall).
inline EditOutcome RunEdit(ContentsFileEdit edit, Locale& locale, const std::string& path,
                           const std::string& bytes, const std::string& command_line,
                           const std::string& line, const std::string& anchor) {
  TestPlatform test;
  Platform platform = test.With(test.registry, test.files, locale);
  test.files.Create(path, bytes);
  test.system.command_line = command_line;
  EditOutcome outcome;
  try {
    outcome.changed = edit(platform, path, line, anchor, nullptr);
  } catch (const Exception& e) {
    outcome.error = e.Message();
  }
  if (const VirtualFileSystem::File* file = test.files.Find(path)) {
    outcome.bytes = file->contents;
    outcome.writes = file->writes;
  }
  outcome.files = test.files.files().size();
  return outcome;
}

}  // namespace qvn

#endif  // QVN_TESTS_MODEL_EDIT_OUTCOME_H_
