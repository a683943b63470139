// The process's surroundings as the run sees them through the journal: the
// real ones, with each warning (System::Warn) put into the change log as
// well as on the debugger output. Every other call goes to the real system
// as it is.
#ifndef QVN_JOURNAL_JOURNAL_SYSTEM_H_
#define QVN_JOURNAL_JOURNAL_SYSTEM_H_

#include <string>

#include "journal/journal.h"
#include "platform/proxy.h"

namespace qvn {

class JournalSystem : public ProxySystem {
 public:
  JournalSystem(System& real, Journal& journal) : ProxySystem(real), journal_(journal) {}

  void Warn(const std::string& message) override {
    ProxySystem::Warn(message);
    journal_.Warning(message);
  }

 private:
  Journal& journal_;
};

}  // namespace qvn

#endif  // QVN_JOURNAL_JOURNAL_SYSTEM_H_
