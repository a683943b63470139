// The run's warnings as they leave through the journal: each one goes on to
// the sink behind (the debugger output) as it is, and into the change log
// as well, so that a dry run and the log name every finding the run makes.
#ifndef QVN_JOURNAL_JOURNAL_WARNINGS_H_
#define QVN_JOURNAL_JOURNAL_WARNINGS_H_

#include <string>

#include "journal/journal.h"
#include "platform/warning_sink.h"

namespace qvn {

class JournalWarnings : public WarningSink {
 public:
  JournalWarnings(WarningSink& real, Journal& journal) : real_(real), journal_(journal) {}

  void Warn(const std::string& message) override {
    real_.Warn(message);
    journal_.Warning(message);
  }

 private:
  WarningSink& real_;
  Journal& journal_;
};

}  // namespace qvn

#endif  // QVN_JOURNAL_JOURNAL_WARNINGS_H_
