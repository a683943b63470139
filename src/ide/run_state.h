// The run's state: the four globals that describe the target being
// treated, which every step reads. They are written by SetRunState only,
// which the run calls at the start of every target and the tests call to
// set up a step.
#ifndef QVN_IDE_RUN_STATE_H_
#define QVN_IDE_RUN_STATE_H_

#include <cstdint>
#include <string>

namespace qvn {

class Process;

extern uint8_t IdeIndex;        // row of the IDE target table, 0 to 4
extern std::string PackageDir;  // argument 2; empty when absent
extern std::string HelpDir;     // argument 3; empty when absent
extern bool Uninstalling;       // PackageDir is empty

// Sets the globals for target index from the process's command line.
void SetRunState(Process& process, uint8_t index);

}  // namespace qvn

#endif  // QVN_IDE_RUN_STATE_H_
