#include "compare.h"

#include <algorithm>
#include <cstdio>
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

std::string Subject(const std::string& relative, const std::string& valueName) {
  return relative.empty() ? Quote(valueName) : relative + " " + Quote(valueName);
}

void CompareKeys(const Snapshot& a, const Snapshot& b, const std::vector<Group>& groups,
                 const Labels& labels, std::vector<Change>& out) {
  std::set<std::string> names;
  for (const auto& k : a.keys) names.insert(k.first);
  for (const auto& k : b.keys) names.insert(k.first);
  for (const std::string& name : names) {
    auto ka = a.keys.find(name), kb = b.keys.find(name);
    const RegKey* before = ka == a.keys.end() ? nullptr : &ka->second;
    const RegKey* after = kb == b.keys.end() ? nullptr : &kb->second;
    std::string rel;
    const size_t g = Locate((after ? after : before)->path, groups, &rel);
    if (!before || !after) {
      out.push_back({g,
                     {"  " + std::string(after ? "key created: " : "key deleted: ") +
                      (rel.empty() ? (after ? after : before)->path : rel)}});
    }
    std::set<std::string> valueNames;
    if (before)
      for (const auto& v : before->values) valueNames.insert(v.first);
    if (after)
      for (const auto& v : after->values) valueNames.insert(v.first);
    for (const std::string& vn : valueNames) {
      const RegValue* va = nullptr;
      const RegValue* vb = nullptr;
      if (before && before->values.count(vn)) va = &before->values.at(vn);
      if (after && after->values.count(vn)) vb = &after->values.at(vn);
      if (va && vb && *va == *vb) continue;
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
        std::string typeNote;
        if (va->type != vb->type) typeNote = "  (value type changed)";
        out.push_back(
            {g,
             {"  " + Subject(rel, shown) + typeNote, "      " + labels.before + va->Text(),
              "      " + labels.after + vb->Text()}});
      }
    }
  }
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
  std::set<std::string> names;
  for (const auto& f : a.files) names.insert(f.first);
  for (const auto& f : b.files) names.insert(f.first);
  for (const std::string& name : names) {
    auto fa = a.files.find(name), fb = b.files.find(name);
    const FileEntry* before = fa == a.files.end() ? nullptr : &fa->second;
    const FileEntry* after = fb == b.files.end() ? nullptr : &fb->second;
    if (before && after && before->bytes == after->bytes) continue;
    std::string rel;
    const size_t g = Locate((after ? after : before)->path, groups, &rel);
    if (!before || !after) {
      out.push_back({g, {"  " + rel + "  " + (after ? "created" : "deleted")}});
      continue;
    }
    const bool text = before->bytes.find('\0') == std::string::npos &&
                      after->bytes.find('\0') == std::string::npos;
    std::vector<std::string> diff;
    if (text) diff = LineDiff(SplitLines(before->bytes), SplitLines(after->bytes));
    if (diff.empty()) {
      out.push_back({g,
                     {"  " + rel + "  changed bytes (" + std::to_string(before->bytes.size()) +
                      " to " + std::to_string(after->bytes.size()) + "), same lines"}});
      continue;
    }
    for (const std::string& d : diff) out.push_back({g, {"  " + rel + "  " + d}});
  }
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
                    bool onlyChanged) {
  for (size_t g = 0; g <= groups.size(); ++g) {
    std::vector<const Change*> mine;
    for (const Change& c : changes)
      if (c.group == g) mine.push_back(&c);
    if (mine.empty() && (onlyChanged || g == groups.size())) continue;
    std::printf("  %s%s\n", g < groups.size() ? groups[g].title.c_str() : "Anything else",
                mine.empty() ? ": no change" : "");
    for (const Change* c : mine)
      for (const std::string& line : c->lines) std::printf("  %s\n", line.c_str());
  }
  return changes.size();
}

}  // namespace demo
