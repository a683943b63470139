// What the tool is meant to do to the demo's pretend machine: the parts of
// the machine a check looks at, and the state each run of the tool should
// leave there. Shared by the demo and the installer checks.
#ifndef QVN_DEMO_EXPECTED_H_
#define QVN_DEMO_EXPECTED_H_

#include <string>
#include <vector>

#include "compare.h"
#include "fixture.h"
#include "snapshot.h"

namespace demo {

// The machine by part: each installed IDE, the missing ones, Windows Help,
// the product (in product_dir); then the extra groups.
std::vector<Group> Groups(const std::vector<Group>& extra = {},
                          const std::string& product_dir = kProductDir);

// The IDEs' registry, Windows Help and the files below the IDEs and the
// product, with any extra registry roots; product_dirs are the folders of
// the product to take (default: the whole product folder).
Snapshot Take(const std::vector<std::string>& extra_roots = {},
              const std::vector<std::string>& product_dirs = {});

// What an install with "Automatic" is meant to leave, from the state just
// before it (which holds the product's files): with the product's help
// folder when it has one.
Snapshot ExpectedInstall(const Snapshot& before, const Product& product = Quorvane());

// What the uninstall is meant to leave when the product's files stay.
Snapshot ExpectedUninstall(const Snapshot& before, const Snapshot& installed);

}  // namespace demo

#endif  // QVN_DEMO_EXPECTED_H_
