#include "compare.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace demo {

namespace {

bool Under(const std::string& folded, const std::string& prefix) {
  const std::string p = Fold(prefix);
  return folded == p || (folded.size() > p.size() && folded.compare(0, p.size(), p) == 0 &&
                         folded[p.size()] == '\\');
}

// The group of a path and the path relative to the group's prefix.
size_t Locate(const std::string& path, const std::vector<Group>& groups, std::string* relative) {
  const std::string folded = Fold(path);
  for (size_t g = 0; g < groups.size(); ++g) {
    for (const std::string& prefix : groups[g].prefixes) {
      if (!Under(folded, prefix)) continue;
      *relative = folded.size() == prefix.size() ? std::string() : path.substr(prefix.size() + 1);
      return g;
    }
  }
  *relative = path;
  return groups.size();
}

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

std::string Subject(const std::string& relative, const std::string& value_name) {
  return relative.empty() ? Quote(value_name) : relative + " " + Quote(value_name);
}

// Calls visit(before, after) for every key of either map, in key order; the
// side that lacks the key gives nullptr.
template <typename Map, typename Visit>
void ForEachPair(const Map& a, const Map& b, Visit visit) {
  std::set<typename Map::key_type> keys;
  for (const auto& entry : a) keys.insert(entry.first);
  for (const auto& entry : b) keys.insert(entry.first);
  for (const auto& key : keys) {
    const auto ia = a.find(key), ib = b.find(key);
    visit(ia == a.end() ? nullptr : &ia->second, ib == b.end() ? nullptr : &ib->second);
  }
}

void CompareValues(const RegKey* before, const RegKey* after, size_t g, const std::string& rel,
                   const Labels& labels, std::vector<Change>& out) {
  const std::map<std::string, RegValue> none;
  const auto visit = [&](const RegValue* va, const RegValue* vb) {
    if (va && vb && *va == *vb) return;
    const std::string shown = (vb ? vb : va)->name;
    if (!va) {
      out.push_back({g,
                     {"  " + rel + (rel.empty() ? "" : "  ") + "+ " + Quote(shown) + " = " +
                      Quote(vb->Text())}});
    } else if (!vb) {
      out.push_back({g,
                     {"  " + rel + (rel.empty() ? "" : "  ") + "- " + Quote(shown) + " (was " +
                      Quote(va->Text()) + ")"}});
    } else {
      std::string type_note;
      if (va->type != vb->type) type_note = "  (value type changed)";
      out.push_back({g,
                     {"  " + Subject(rel, shown) + type_note, "      " + labels.before + va->Text(),
                      "      " + labels.after + vb->Text()}});
    }
  };
  ForEachPair(before ? before->values : none, after ? after->values : none, visit);
}

void CompareKeys(const Snapshot& a, const Snapshot& b, const std::vector<Group>& groups,
                 const Labels& labels, std::vector<Change>& out) {
  ForEachPair(a.keys, b.keys, [&](const RegKey* before, const RegKey* after) {
    std::string rel;
    const size_t g = Locate((after ? after : before)->path, groups, &rel);
    if (!before || !after) {
      out.push_back({g,
                     {"  " + std::string(after ? "key created: " : "key deleted: ") +
                      (rel.empty() ? (after ? after : before)->path : rel)}});
    }
    CompareValues(before, after, g, rel, labels, out);
  });
}

// The added and removed lines between two line lists (longest common
// subsequence; the files here are small).
std::vector<std::string> LineDiff(const std::vector<std::string>& a,
                                  const std::vector<std::string>& b) {
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<size_t>> lcs(n + 1, std::vector<size_t>(m + 1, 0));
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
  std::vector<std::string> out;
  size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[i] == b[j]) {
      ++i, ++j;
    } else if (j < m && (i == n || lcs[i][j + 1] >= lcs[i + 1][j])) {
      out.push_back("+ line " + std::to_string(j + 1) + ": " + b[j]);
      ++j;
    } else {
      out.push_back("- line " + std::to_string(i + 1) + ": " + a[i]);
      ++i;
    }
  }
  return out;
}

void CompareFiles(const Snapshot& a, const Snapshot& b, const std::vector<Group>& groups,
                  std::vector<Change>& out) {
  ForEachPair(a.files, b.files, [&](const FileEntry* before, const FileEntry* after) {
    if (before && after && before->bytes == after->bytes) return;
    std::string rel;
    const size_t g = Locate((after ? after : before)->path, groups, &rel);
    if (!before || !after) {
      out.push_back({g, {"  " + rel + "  " + (after ? "created" : "deleted")}});
      return;
    }
    const bool text = before->bytes.find('\0') == std::string::npos &&
                      after->bytes.find('\0') == std::string::npos;
    std::vector<std::string> diff;
    if (text) diff = LineDiff(SplitLines(before->bytes), SplitLines(after->bytes));
    if (diff.empty()) {
      out.push_back({g,
                     {"  " + rel + "  changed bytes (" + std::to_string(before->bytes.size()) +
                      " to " + std::to_string(after->bytes.size()) + "), same lines"}});
      return;
    }
    for (const std::string& d : diff) out.push_back({g, {"  " + rel + "  " + d}});
  });
}

}  // namespace

std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

std::vector<Change> Compare(const Snapshot& before, const Snapshot& after,
                            const std::vector<Group>& groups, const Labels& labels) {
  std::vector<Change> changes;
  CompareKeys(before, after, groups, labels, changes);
  CompareFiles(before, after, groups, changes);
  return changes;
}

size_t PrintChanges(const std::vector<Change>& changes, const std::vector<Group>& groups,
                    bool only_changed) {
  for (size_t g = 0; g <= groups.size(); ++g) {
    std::vector<const Change*> mine;
    for (const Change& c : changes)
      if (c.group == g) mine.push_back(&c);
    if (mine.empty() && (only_changed || g == groups.size())) continue;
    std::printf("  %s%s\n", g < groups.size() ? groups[g].title.c_str() : "Anything else",
                mine.empty() ? ": no change" : "");
    for (const Change* c : mine)
      for (const std::string& line : c->lines) std::printf("  %s\n", line.c_str());
  }
  return changes.size();
}

}  // namespace demo
