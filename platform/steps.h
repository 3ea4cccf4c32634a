#pragma once
// The moments inside a run that must be whole where a kill is hardest to
// recover from, told to an observer: a test's way to stop a run dead at one
// of them (Override<StepObserver>, platform/override.h). Nothing is told
// without an observer.
#include "platform/override.h"

namespace platform {

enum class Step {
  BeforeExchange,  // a swap has noted both copies, and the new one is about to take the name
  TrashInfoNoted,  // a move to the Trash has written its info file, and the item is about to follow
  SourceAside,     // a move across disks has its copy in place, and its source, stepped aside, is about to go
};

class StepObserver {
 public:
  virtual ~StepObserver() = default;
  virtual void At(Step step) = 0;
};

inline void Reach(Step step) {
  if (StepObserver* observer = Override<StepObserver>::Current()) observer->At(step);
}

}  // namespace platform
