#pragma once
// A second process that holds a temporary (platform::HoldTemporary), as a
// running save or copy of another instance of the program does, until the
// test lets go.
#include <QString>
#include <sys/types.h>

class OtherProcessHold {
 public:
  explicit OtherProcessHold(const QString& path);
  ~OtherProcessHold();  // lets go and waits for the process
  OtherProcessHold(const OtherProcessHold&) = delete;
  OtherProcessHold& operator=(const OtherProcessHold&) = delete;

  // True once the other process holds path.
  bool holds() const { return holds_; }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  bool holds_ = false;
};
