// The help file edit as the tool's design describes it, over the list model
// (TStringList): load the file into a list, IndexOf, Add, Insert or Delete,
// save it back when it changed. The tests and the differential fuzzer hold
// EditContentsFile to it, byte for byte.
#ifndef QVN_MODEL_LIST_EDIT_H_
#define QVN_MODEL_LIST_EDIT_H_

#include <string>

#include "base/file_rewrite.h"
#include "platform/platform.h"

namespace qvn {

// EditContentsFile's contract (help/contents_file.h), by the list.
bool EditContentsFileAsList(Platform& platform, const std::string& file_name,
                            const std::string& line, const std::string& anchor,
                            BeforeReplace* before = nullptr);

}  // namespace qvn

#endif  // QVN_MODEL_LIST_EDIT_H_
