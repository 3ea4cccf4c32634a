/*
 * Forks a child that takes the hold on path and reports 'y' or 'n' over one pipe. The child then
 * blocks on a second pipe until the destructor closes the parent's write end, and waitpid reaps
 * it.
 */
#include "support/doubles/otherholder.h"

#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.h"

OtherProcessHold::OtherProcessHold(const QString& path) {
  int ready[2], go[2];
  if (::pipe(ready) != 0) return;
  if (::pipe(go) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    // Only the parent's end stays open, so that its close reads as the end.
    ::close(go[1]);
    ::close(ready[0]);
    char c = platform::HoldTemporary(path) >= 0 ? 'y' : 'n';
    if (::write(ready[1], &c, 1) != 1) ::_exit(1);
    while (::read(go[0], &c, 1) > 0) {
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(go[0]);
  char c = 0;
  // holds_ stays false if the fork failed, if the child exited before writing, or if it reported
  // 'n'.
  holds_ = pid_ > 0 && ::read(ready[0], &c, 1) == 1 && c == 'y';
  ::close(ready[0]);
  go_ = go[1];
}

OtherProcessHold::~OtherProcessHold() {
  if (go_ >= 0) ::close(go_);
  if (pid_ > 0) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}
