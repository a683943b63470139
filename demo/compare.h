// The differences between two snapshots, for people: each registry value
// and each text file line that changed, before and after, grouped by the
// part of the machine it belongs to (an IDE, Windows Help, the product).
#ifndef QVN_DEMO_COMPARE_H_
#define QVN_DEMO_COMPARE_H_

#include <string>
#include <vector>

#include "snapshot.h"

namespace demo {

struct Group {
  std::string title;
  std::vector<std::string> prefixes;  // registry key paths and folders
};

struct Change {
  size_t group;  // index into the groups; groups.size() for anything else
  std::vector<std::string> lines;
};

// A CR LF, a lone CR and a lone LF each end a line.
std::vector<std::string> SplitLines(const std::string& bytes);
std::string JoinLines(const std::vector<std::string>& lines);  // CR LF after each

// How the two sides of a changed value are introduced, padded alike.
struct Labels {
  std::string before = "before: ";
  std::string after = "after:  ";
};

std::vector<Change> Compare(const Snapshot& before, const Snapshot& after,
                            const std::vector<Group>& groups, const Labels& labels = Labels());

// Prints the changes under their group titles. A group without a change
// says so, unless only_changed; the catch-all group shows only when it has
// one. Returns the number of changes.
size_t PrintChanges(const std::vector<Change>& changes, const std::vector<Group>& groups,
                    bool only_changed = false);

}  // namespace demo

#endif  // QVN_DEMO_COMPARE_H_
