#pragma once
// The one way a whole file is written: into a temporary file beside the
// target, then renamed over it. Every write, sync, close and rename is
// checked, the temporary file is removed on any failure, and the old file
// stays whole until the new one is complete. (Qt 6.4's QSaveFile can report
// success after a write failed on a full disk and leave an empty file.)
#include <sys/types.h>

#include <QByteArray>
#include <QString>

#include "platform/errors.h"

namespace platform {

// The user's words for why a write failed when the cause is one a user can
// act on (a full disk, a name too long, a read-only folder or disk, a folder
// that is gone, a folder in the file's place or a file in the folder's);
// empty for any other error.
QString WriteFailureCause(int error);

// text, followed by ": " and the cause when one is known.
QString WithCause(const QString& text, int error);
QString WithCause(const QString& text, const QString& cause);

struct WriteResult {
  int error = 0;  // errno of the step that failed; 0 on success
  bool Ok() const { return error == 0; }
  explicit operator bool() const { return Ok(); }
  QString Cause() const { return WriteFailureCause(error); }
};

// The user's words for why reading a file failed when the cause is plain
// (a link that leads round in a loop, a file that may not be read); empty
// for any other error.
QString ReadFailureCause(int error);

// A failed read or write that a handler reports: the handler's guard shows
// its own fixed text followed by the cause, when one is known (kit/windows.h).
class FileError : public RuntimeError {
 public:
  FileError(const std::string& what, int error) : RuntimeError(what), error_(error) {}
  int Error() const { return error_; }
  virtual QString Cause() const = 0;

 private:
  int error_;
};

class WriteError : public FileError {
 public:
  using FileError::FileError;
  QString Cause() const override { return WriteFailureCause(Error()); }
};

class ReadError : public FileError {
 public:
  using FileError::FileError;
  QString Cause() const override { return ReadFailureCause(Error()); }
};

// The process's umask, read without changing it for longer than the call.
mode_t Umask();

// The temporary name a writer (and the folder copy) uses beside target:
// ".pellora-" sixteen hex digits ".tmp", short enough to fit beside a name
// of the longest length. See IsCopyTemporaryName (platform/files.h).
QByteArray TemporaryBeside(const QByteArray& target);

class FileWriter {
 public:
  struct Options {
    // Mode of the new file before the umask; -1 keeps the mode of the
    // regular file being replaced exactly (a new file gets 0666 less the
    // umask).
    int mode = -1;
    // Sync the file before the rename and its folder after it. The folder
    // copy leaves this to the system, as cp does: a sync per file would make
    // copying thousands of small files many times slower.
    bool sync = true;
  };

  // A symbolic link at target is replaced by the new file, never followed.
  FileWriter(const QString& target, Options options);
  explicit FileWriter(const QString& target) : FileWriter(target, Options{}) {}
  ~FileWriter();  // cancels an uncommitted write
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // Creates the temporary file. A folder at target is refused (EISDIR).
  bool Open();
  // The temporary file's descriptor, for callers that fill it themselves
  // (a failure there is handed to Fail).
  int Handle() const { return fd_; }
  // Writes all of data, short writes and interruptions included.
  bool Write(const char* data, qsizetype size);
  bool Write(const QByteArray& bytes) { return Write(bytes.constData(), bytes.size()); }
  // Records a failure of the caller's own writing; Commit then refuses.
  void Fail(int error);
  // Syncs, closes and renames over the target, then syncs the folder.
  bool Commit();
  // Closes and removes the temporary file; the target is untouched.
  void Cancel();
  int Error() const { return error_; }
  WriteResult Result() const { return WriteResult{error_}; }

 private:
  bool Failed(int error);

  QByteArray target_;
  QByteArray temp_;
  Options options_;
  int fd_ = -1;
  int error_ = 0;
  bool committed_ = false;
};

// Writes bytes as the whole content of path (a link there is replaced).
WriteResult WriteFileWhole(const QString& path, const QByteArray& bytes, FileWriter::Options options = {});

}  // namespace platform
