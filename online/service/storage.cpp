#include "online/service/storage.h"

#include <dirent.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace service {

std::string ColumnName(std::string_view field) {
  std::string s(field);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool IsPostgresAddress(std::string_view where) {
  return where.starts_with("postgresql://") || where.starts_with("postgres://");
}

namespace {

using Clock = std::chrono::steady_clock;

// Column list of the INSERT statements, in the table's order.
std::string Columns() {
  std::string s = "received_at";
  for (auto f : kStoredFields) s += ", " + ColumnName(f);
  return s;
}

std::string TableColumnsDdl() {
  std::string s = "received_at TEXT NOT NULL";
  for (auto f : kStoredFields) s += ", " + ColumnName(f) + " TEXT NOT NULL";
  return s;
}

constexpr int kParams = 1 + static_cast<int>(kStoredFields.size());

// A row used only to prove at start that the database takes a write.
FeedbackRow ProbeRow() {
  FeedbackRow row;
  row.receivedAt = "1970-01-01T00:00:00.000Z";
  return row;
}

// Which file a name stands for now; empty when there is none.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  auto operator<=>(const FileId&) const = default;
};
std::optional<FileId> IdOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// The file a database path names, links followed, as SQLite opens it: the
// real path of an existing file; for one not made yet, the real path of its
// folder and its name, after following a link whose target is missing
// (SQLite creates the target). Two names of one file, one a symbolic link
// or under one, then come to one name for the lock. A folder that does not
// exist leaves the path as given: opening it fails anyway.
std::string ResolvedPath(const std::string& path) {
  std::string p = path;
  // As many links as the kernel follows before it gives up (ELOOP).
  for (int links = 0; links < 40; ++links) {
    if (char* real = ::realpath(p.c_str(), nullptr)) {
      std::string out = real;
      std::free(real);
      return out;
    }
    const size_t slash = p.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    struct stat st {};
    const int error = ::lstat(p.c_str(), &st) == 0 ? 0 : errno;
    if (error == 0 && S_ISLNK(st.st_mode)) {
      // A link to nothing yet: what it names, relative to its own folder.
      std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
      const ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
      if (n <= 0 || static_cast<size_t>(n) >= target.size()) return path;
      target.resize(static_cast<size_t>(n));
      p = target.front() == '/' ? target : folder + "/" + target;
      continue;
    }
    if (error != ENOENT || name.empty() || name == "." || name == "..") return path;
    char* realFolder = ::realpath(folder.c_str(), nullptr);
    if (!realFolder) return path;
    std::string out = realFolder;
    std::free(realFolder);
    return (out == "/" ? "" : out) + "/" + name;
  }
  return path;
}

// What a descriptor names now, as the kernel says: the name it was opened
// under (a hard link's own), or the one it was moved to since.
std::string NameOfDescriptor(const std::string& link) {
  char name[PATH_MAX];
  const ssize_t n = ::readlink(link.c_str(), name, sizeof name);
  return n > 0 && static_cast<size_t>(n) < sizeof name ? std::string(name, static_cast<size_t>(n)) : std::string();
}

std::string InUse(const std::string& path, const std::string& holder) {
  return "the SQLite database " + path + " is in use by another service (" + holder +
         "); give each service its own file, or use PostgreSQL for several";
}

// Who holds the flock on a file, for the refusal's message: the process
// that /proc/locks names, and the name under which it opened the file (a
// hard link's other name, or the name it was moved to). Empty when the
// kernel's lists cannot be read (another user's process).
std::string HolderOf(const FileId& id) {
  char file[64];
  std::snprintf(file, sizeof file, "%02x:%02x:%llu", ::major(id.dev), ::minor(id.dev),
                static_cast<unsigned long long>(id.ino));
  std::FILE* locks = std::fopen("/proc/locks", "re");
  if (!locks) return {};
  // "1: FLOCK  ADVISORY  WRITE 4242 fe:00:10953229 0 EOF"; a waiter's line
  // has "->" after the number, and this lock never waits.
  long pid = 0;
  char kind[16], mode[16], access[16], where[64];
  long who = 0;
  char line[256];
  while (pid == 0 && std::fgets(line, sizeof line, locks))
    if (std::sscanf(line, "%*d: %15s %15s %15s %ld %63s", kind, mode, access, &who, where) == 5 &&
        std::strcmp(kind, "FLOCK") == 0 && std::strcmp(where, file) == 0)
      pid = who;
  std::fclose(locks);
  if (pid <= 0) return {};
  std::string holder = "process " + std::to_string(pid) + " holds the file itself";
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  if (DIR* d = ::opendir(fds.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string fd = fds + "/" + e->d_name;
      struct stat st {};
      if (e->d_name[0] == '.' || ::stat(fd.c_str(), &st) != 0 || FileId{st.st_dev, st.st_ino} != id) continue;
      const std::string name = NameOfDescriptor(fd);
      if (name.empty()) continue;
      holder += ", as " + name;
      break;
    }
    ::closedir(d);
  }
  return holder;
}

// The files that storages of this process hold, each with its lock's
// descriptor and those of a refused opening that could not be closed (see
// FileLock::Take).
struct HeldFile {
  int fd = -1;
  std::vector<int> parked;
};
std::mutex heldMutex;
std::map<FileId, HeldFile> heldFiles;

std::string HeldHere(const std::string& path, const HeldFile& held) {
  const std::string name = NameOfDescriptor("/proc/self/fd/" + std::to_string(held.fd));
  return InUse(path, "this process holds the file itself" + (name.empty() ? std::string() : ", as " + name));
}

// One service to a database file, whatever name it is reached by: a lock
// on the file itself (flock, by device and inode), so that a second service
// started on a hard link, or on the name the file was moved to while the
// first still has it open, is refused; a lock by name could not see either.
// Taken before SQLite or anything else touches the file, and held exactly
// while SQLite may have that file open.
//
// SQLite's own locks are POSIX (fcntl) locks, which flock does not touch on
// Linux. But closing any descriptor of a file drops every POSIX lock the
// process holds on it, SQLite's included, and another process could then
// empty or delete the log under it. So the lock's descriptor is kept while
// SQLite has the file open and closed only after SQLite has closed it; and
// a second opening in this process is refused from the list of held files
// before it opens a descriptor of the file at all.
class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { Release(); }

  bool held() const { return fd_ >= 0; }
  const FileId& id() const { return id_; }

  // Locks the file at path, links followed, creating it empty when it is
  // missing (as SQLite would: an empty file is an empty database). Throws
  // StorageError when another service, or another storage of this
  // process, holds it.
  void Take(const std::string& path) {
    std::lock_guard guard(heldMutex);
    // The name may be given to another file between the look and the lock:
    // a few tries until both name the same one.
    for (int attempt = 0;; ++attempt) {
      if (const std::optional<FileId> seen = IdOf(path))
        if (const auto it = heldFiles.find(*seen); it != heldFiles.end())
          throw StorageError(HeldHere(path, it->second));
      // Read-only is enough for flock, and lets a read-only file get as far
      // as SQLite's own refusal. O_CREAT only when missing: on an existing
      // file in a sticky folder it can be refused (protected_regular).
      int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      if (fd < 0 && errno == ENOENT)
        fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
      if (fd < 0) throw StorageError("cannot open SQLite database " + path + ": " + std::strerror(errno));
      struct stat st {};
      if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        throw StorageError("cannot open SQLite database " + path + ": " + std::strerror(error));
      }
      const FileId id{st.st_dev, st.st_ino};
      if (const auto it = heldFiles.find(id); it != heldFiles.end()) {
        // Moved in between: a file this process holds, whose locks a close
        // here would drop. The descriptor waits for its holder to let go.
        it->second.parked.push_back(fd);
        throw StorageError(HeldHere(path, it->second));
      }
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);  // no storage of this process has the file open
        if (error != EWOULDBLOCK) throw StorageError("cannot lock SQLite database " + path + ": " + std::strerror(error));
        std::string holder = HolderOf(id);
        if (holder.empty())
          holder = "it holds the file itself, device " + std::to_string(::major(id.dev)) + ":" +
                   std::to_string(::minor(id.dev)) + " inode " + std::to_string(id.ino) + ", under another name";
        throw StorageError(InUse(path, holder));
      }
      if (IdOf(path) == id) {
        fd_ = fd;
        id_ = id;
        heldFiles[id].fd = fd;
        return;
      }
      ::close(fd);
      if (attempt == 2) throw StorageError("SQLite: the database file " + path + " keeps being replaced");
    }
  }

  // Only once SQLite has closed the file (see above).
  void Release() {
    if (fd_ < 0) return;
    std::lock_guard guard(heldMutex);
    if (const auto it = heldFiles.find(id_); it != heldFiles.end()) {
      for (int fd : it->second.parked) ::close(fd);
      heldFiles.erase(it);
    }
    ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  FileId id_;
};

class SqliteStorage final : public Storage {
 public:
  SqliteStorage(const std::string& path, std::chrono::milliseconds deadline) : path_(path), limit_(deadline) {
    deadline_ = Clock::now() + limit_;
    Lock();
    try {
      // The file itself before anything touches it, the clean-up included.
      file_.Take(path_);
      TidyLogCopy();
      Open();
    } catch (...) {
      file_.Release();
      ::close(lockFd_);
      throw;
    }
  }
  ~SqliteStorage() override {
    // SQLite's own close would leave the -wal of a file replaced meanwhile
    // beside the new one, where the next opening would read it as part of
    // that file.
    if (db_) {
      deadline_ = Clock::now() + limit_;
      try {
        if (!AtPath()) LetGo(true);
      } catch (const StorageError& e) {
        std::fprintf(stderr, "pellora-service: %s\n", e.what());
      }
    }
    Close();
    file_.Release();
    ::close(lockFd_);
  }

  // No rows for a moment: everything committed goes into the file and the
  // -wal is emptied, so that a file put in place while the service is idle
  // never finds a log of the old one beside it, and a -wal deleted now
  // holds nothing. A file already replaced or a -wal already gone is dealt
  // with as a batch would. When a reader's snapshot keeps rows in the log,
  // the later calls watch instead (Watch).
  bool Idle() override {
    if (!db_) return true;
    if (held_) return Watch();
    deadline_ = Clock::now() + limit_;
    try {
      if (!AtPath()) {
        LetGo();
        return true;
      }
      // A reader may hold the log for a while: not worth holding up the
      // next batch for, as the watch that follows tries again.
      deadline_ = Clock::now() + std::min(limit_, std::chrono::milliseconds(200));
      held_ = LogHeld(SQLITE_CHECKPOINT_TRUNCATE);
    } catch (const StorageError& e) {
      std::fprintf(stderr, "pellora-service: %s\n", e.what());
      held_ = db_ != nullptr;
    }
    return !held_;
  }

  RowOutcomes StoreBatch(const std::vector<FeedbackRow>& rows) override {
    held_ = false;
    deadline_ = Clock::now() + limit_;
    // The file may have been deleted or replaced (a backup put back with
    // mv) since the last batch: a commit into the file still open would be
    // acknowledged and then found in no file at the path.
    if (db_ && !AtPath()) LetGo();
    if (!db_) Open();
    for (int attempt = 0;; ++attempt) {
      RowOutcomes outcomes = Write(rows);
      // Replaced while this batch was written: its rows are where nobody
      // will look for them, unless the file at the path is still the open
      // one and only its -wal or -shm went (the rows then move into it).
      if (AtPath()) {
        IntoFile();
        return outcomes;
      }
      const bool sameFile = FileAtPath();
      LetGo();
      if (sameFile) {
        // Stored; a failure to open anew is the next batch's concern.
        try {
          Open();
        } catch (const StorageError&) {
        }
        return outcomes;
      }
      if (attempt > 0) throw StorageError("SQLite: the database file at " + path_ + " keeps being replaced");
      Open();
    }
  }

  std::string Kind() const override { return "SQLite"; }

 private:
  // Says once that the file or its log went, whichever path notices it.
  void Notice() {
    if (!noticed_)
      std::fprintf(stderr,
                   "pellora-service: the SQLite database %s or its -wal or -shm was deleted or replaced; "
                   "opening the file now at that path\n",
                   path_.c_str());
    noticed_ = true;
  }

  // Empties the log into the file as far as no reader's snapshot keeps it;
  // true when rows stay in the log alone (or the call failed).
  bool LogHeld(int mode) {
    int log = -1, done = -1;
    return sqlite3_wal_checkpoint_v2(db_, "main", mode, &log, &done) != SQLITE_OK || log != done;
  }

  // Idle, with rows that a reader's snapshot keeps in the log alone: looked
  // at every idle moment, without waiting for the reader. A -wal deleted
  // meanwhile would take those rows with it if the service were killed
  // before the next post, however long that is: the log goes back beside
  // the file at once (opening anew waits for the next batch, which cannot
  // empty the log either while the reader holds it). True once the rows are
  // in the file or the log is back.
  bool Watch() {
    deadline_ = Clock::now() + std::chrono::milliseconds(200);
    try {
      if (!AtPath()) {
        if (logPutBack_ || !FileAtPath() || IdOf(walPath_) == walId_) return true;
        Notice();
        PutLogBack();
        return true;
      }
      held_ = LogHeld(SQLITE_CHECKPOINT_PASSIVE);
    } catch (const StorageError& e) {
      std::fprintf(stderr, "pellora-service: %s\n", e.what());
      return true;
    }
    return !held_;
  }

  // The batch just committed goes from the -wal into the file, synced
  // (synchronous=FULL), before its posts are answered: a -wal deleted from
  // here on holds nothing acknowledged, even if the service dies before it
  // notices. PASSIVE never waits: frames a reader's snapshot still needs
  // stay in the log until a later batch or the idle checkpoint.
  void IntoFile() { sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr); }

  struct RowRefused : StorageError {
    using StorageError::StorageError;
  };

  static int Busy(void* self, int) {
    if (Clock::now() >= static_cast<SqliteStorage*>(self)->deadline_) return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    return 1;
  }
  static int Progress(void* self) { return Clock::now() >= static_cast<SqliteStorage*>(self)->deadline_ ? 1 : 0; }

  // One service to a name: a second process would see the file replaced
  // only at its own next batch and could empty the shared -wal into the old
  // file meanwhile, losing what the other had stored in the new one. The
  // lock is on a file of its own beside the file the path resolves to (so a
  // second service reaching it through a symbolic link finds it), which
  // outlives a database file deleted or replaced with mv, and the kernel
  // lets go of it when the process ends, however it ends. The file itself,
  // whatever names it has, is FileLock's.
  void Lock() {
    resolved_ = ResolvedPath(path_);
    const std::string lockPath = resolved_ + ".lock";
    lockFd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (lockFd_ < 0)
      throw StorageError("cannot open SQLite database " + path_ + ": its lock file " + lockPath + ": " +
                         std::strerror(errno));
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) return;
    const int error = errno;
    ::close(lockFd_);
    if (error == EWOULDBLOCK)
      throw StorageError("the SQLite database " + path_ + " is in use by another service (it holds " + lockPath +
                         "); give each service its own file, or use PostgreSQL for several");
    throw StorageError("cannot lock " + lockPath + ": " + std::strerror(error));
  }

  // A kill while a deleted -wal was being put back (PutLogBack) leaves its
  // copy under way beside the file; with the lock held, no other service
  // is writing it. An empty one holds nothing and goes. One with bytes may
  // be the only place of rows the file lacks, so it stays, and stderr says
  // what it is.
  void TidyLogCopy() {
    const std::string part = resolved_ + "-wal.part";
    const int fd = ::open(part.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return;
    struct stat st {}, now {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      if (st.st_size != 0)
        std::fprintf(stderr,
                     "pellora-service: kept %s, the copy of a deleted -wal that a stopped service was putting "
                     "back; it may hold rows that %s lacks (with no service running and no -wal beside the "
                     "file, renaming it to %s-wal lets SQLite read them)\n",
                     part.c_str(), resolved_.c_str(), resolved_.c_str());
      else if (::lstat(part.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
        ::unlink(part.c_str());
    }
    ::close(fd);
  }

  // Opens the file at the path, creates the table when it is missing,
  // proves that it takes a write and notes which files it and its -wal and
  // -shm are.
  void Open() {
    // The file at the path now; the old one's lock goes once SQLite has let
    // go of it (LetGo), or here when the name was given to another since.
    if (file_.held() && IdOf(path_) != file_.id()) file_.Release();
    if (!file_.held()) file_.Take(path_);
    int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
      std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      db_ = nullptr;
      file_.Release();
      throw StorageError("cannot open SQLite database " + path_ + ": " + msg);
    }
    sqlite3_extended_result_codes(db_, 1);
    // Another process may hold the write lock for a moment: wait for it, in
    // short steps so that the lock changes hands soon after it is let go,
    // but never past the batch's deadline.
    sqlite3_busy_handler(db_, &SqliteStorage::Busy, this);
    // A statement still running at the deadline is interrupted.
    sqlite3_progress_handler(db_, 1000, &SqliteStorage::Progress, this);
    try {
      Exec("PRAGMA journal_mode=WAL");
      // FULL: a commit is on disk before the reply says the row was received.
      Exec("PRAGMA synchronous=FULL");
      Exec("CREATE TABLE IF NOT EXISTS feedback (id INTEGER PRIMARY KEY, " + TableColumnsDdl() + ")");
      std::string insert = "INSERT INTO feedback (" + Columns() + ") VALUES (?";
      for (int i = 1; i < kParams; ++i) insert += ", ?";
      insert += ")";
      insert_ = Prepare(insert);
      begin_ = Prepare("BEGIN IMMEDIATE");
      commit_ = Prepare("COMMIT");
      rollback_ = Prepare("ROLLBACK");
      // SQLite opens a file it may not write read-only without a word.
      if (sqlite3_db_readonly(db_, "main") == 1) throw StorageError("SQLite: the database file is read-only");
      Step(begin_, "BEGIN");
      try {
        Insert(ProbeRow());
      } catch (const RowRefused&) {
        // A constraint that refuses the empty probe row: writing works.
      } catch (...) {
        Rollback();
        throw;
      }
      Rollback();
      // The table, when just created, goes into the file and the log is
      // emptied: a -wal deleted before the first idle moment cannot take
      // the table with it. A reader may hold the log; not worth waiting for.
      {
        const Clock::time_point until = deadline_;
        deadline_ = std::min(deadline_, Clock::now() + std::chrono::milliseconds(200));
        sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        deadline_ = until;
      }
      // The names SQLite gives the -wal and -shm (beside the link's target
      // when the path is a symbolic link), and the files behind all three
      // now that the probe has opened them.
      const std::string name = sqlite3_db_filename(db_, "main");
      walPath_ = name + "-wal";
      shmPath_ = name + "-shm";
      dbId_ = IdOf(path_);
      walId_ = IdOf(walPath_);
      shmId_ = IdOf(shmPath_);
      // The -wal and -shm were just noted; the file at the path may still
      // not be the one open (replaced between the open and the stat), nor
      // the one locked (replaced between the lock and the open).
      if (!dbId_ || !walId_ || !shmId_ || !FileAtPath() || *dbId_ != file_.id())
        throw StorageError("SQLite: the database file or its -wal or -shm changed while it was opened");
    } catch (const StorageError& e) {
      Close();
      file_.Release();
      throw StorageError("cannot write to SQLite database " + path_ + ": " + e.what());
    }
  }

  // True while the open database is the file at the path, and its -wal and
  // -shm are the ones beside it: a file deleted, or renamed over by
  // another, is still written through the open handle but found by nobody.
  bool AtPath() const {
    return FileAtPath() && IdOf(walPath_) == walId_ && IdOf(shmPath_) == shmId_;
  }
  // The database file alone (SQLite compares the open file with the path).
  bool FileAtPath() const {
    int moved = 0;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved) return false;
    return IdOf(path_) == dbId_;
  }

  // Lets go of a database that is no longer the one at the path. Every
  // commit still in its -wal goes into the file it belongs to, and the
  // -wal is emptied: the rows stay in that file, and a -wal left at the
  // path cannot be read as part of another file put there. The usual
  // checkpoint and delete on close is skipped, as it would act on whatever
  // files now carry the names. When the -wal cannot be emptied now (another
  // process reads it), the handle is kept and the batch fails; on the way
  // out (`last`) it is closed anyway, and a -wal of ours beside another
  // file is taken away.
  void LetGo(bool last = false) {
    Notice();
    const bool sameFile = FileAtPath();
    // The file is still at the path but its -wal is not: the commits in
    // the open, unlinked -wal would be lost with this process, and a crash
    // while they are copied into the file would leave it torn. Their bytes
    // go back beside the file first, so that from here on a crash leaves
    // the file and a whole log that SQLite recovers from.
    if (sameFile && IdOf(walPath_) != walId_) PutLogBack();
    int log = -1, done = -1;
    if (sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, &log, &done) != SQLITE_OK || log != done) {
      const std::string why = "SQLite: cannot let go of the replaced database: checkpoint " + Reason();
      if (!last) throw StorageError(why);
      std::fprintf(stderr, "pellora-service: %s\n", why.c_str());
      if (!sameFile) {
        if (IdOf(walPath_) == walId_) ::unlink(walPath_.c_str());
        if (IdOf(shmPath_) == shmId_) ::unlink(shmPath_.c_str());
      }
    }
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    Close();
    // Still the file at the path (only its -wal or -shm went): kept locked
    // for the opening that follows, so no other service slips in between.
    if (!sameFile) file_.Release();
    noticed_ = false;
  }

  // Writes the open -wal's bytes, read through SQLite's own handle on it,
  // to a new -wal beside the database file, synced with its folder.
  void PutLogBack() {
    sqlite3_file* wal = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &wal) != SQLITE_OK || !wal || !wal->pMethods)
      throw StorageError("SQLite: the open -wal cannot be read back");
    sqlite3_int64 size = 0;
    if (wal->pMethods->xFileSize(wal, &size) != SQLITE_OK)
      throw StorageError("SQLite: the open -wal cannot be read back");
    struct stat dbStat {};
    const mode_t mode = ::stat(path_.c_str(), &dbStat) == 0 ? (dbStat.st_mode & 0666) : 0644;
    const std::string part = walPath_ + ".part";
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0) throw StorageError("SQLite: cannot write " + part + ": " + std::strerror(errno));
    ::fchmod(fd, mode);
    std::vector<char> buf(1 << 20);
    bool ok = true;
    for (sqlite3_int64 at = 0; ok && at < size;) {
      const int n = static_cast<int>(std::min<sqlite3_int64>(static_cast<sqlite3_int64>(buf.size()), size - at));
      ok = wal->pMethods->xRead(wal, buf.data(), n, at) == SQLITE_OK;
      for (int off = 0; ok && off < n;) {
        const ssize_t w = ::pwrite(fd, buf.data() + off, static_cast<size_t>(n - off), at + off);
        if (w < 0 && errno == EINTR) continue;
        ok = w > 0;
        off += ok ? static_cast<int>(w) : 0;
      }
      at += n;
    }
    ok = ok && ::fsync(fd) == 0;
    ::close(fd);
    ok = ok && ::rename(part.c_str(), walPath_.c_str()) == 0;
    if (!ok) {
      ::unlink(part.c_str());
      throw StorageError("SQLite: cannot put the -wal back beside " + path_);
    }
    logPutBack_ = true;
    const std::string folder = walPath_.substr(0, walPath_.find_last_of('/') + 1);
    int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }

  // The rows in one transaction on the open database.
  RowOutcomes Write(const std::vector<FeedbackRow>& rows) {
    RowOutcomes outcomes(rows.size());
    Step(begin_, "BEGIN");
    try {
      for (size_t i = 0; i < rows.size(); ++i) {
        try {
          Insert(rows[i]);
        } catch (const RowRefused& e) {
          // A refused INSERT undoes only itself; the transaction goes on.
          outcomes[i] = e.what();
        }
      }
      Step(commit_, "COMMIT");
    } catch (...) {
      Rollback();
      throw;
    }
    return outcomes;
  }

  void Close() {
    held_ = logPutBack_ = false;
    for (sqlite3_stmt* s : {insert_, begin_, commit_, rollback_}) sqlite3_finalize(s);
    insert_ = begin_ = commit_ = rollback_ = nullptr;
    // With every statement finalized the file is closed when this returns,
    // so the file lock may go after it.
    sqlite3_close(db_);
    db_ = nullptr;
  }
  // SQLite's own messages name tables and columns, never the values bound.
  std::string Reason() const {
    int code = sqlite3_extended_errcode(db_);
    std::string why = "error " + std::to_string(code) + " (" + sqlite3_errmsg(db_) + ")";
    if ((code & 0xff) == SQLITE_INTERRUPT || (code & 0xff) == SQLITE_BUSY) why += ", deadline passed";
    return why;
  }
  void Exec(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) throw StorageError("SQLite: " + Reason());
  }
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK)
      throw StorageError("SQLite prepare: " + Reason());
    return s;
  }
  void Bind(int index, const std::string& value) {
    if (sqlite3_bind_text(insert_, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC) != SQLITE_OK)
      throw StorageError("SQLite bind: " + Reason());
  }
  void Insert(const FeedbackRow& row) {
    sqlite3_reset(insert_);
    sqlite3_clear_bindings(insert_);
    Bind(1, row.receivedAt);
    for (size_t k = 0; k < row.values.size(); ++k) Bind(static_cast<int>(k) + 2, row.values[k]);
    int rc = sqlite3_step(insert_);
    if (rc == SQLITE_DONE) {
      sqlite3_reset(insert_);
      return;
    }
    std::string why = "SQLite INSERT: " + Reason();
    sqlite3_reset(insert_);
    int primary = rc & 0xff;
    // Refusals of this one row; anything else fails the batch.
    if ((primary == SQLITE_CONSTRAINT || primary == SQLITE_TOOBIG || primary == SQLITE_MISMATCH) &&
        !sqlite3_get_autocommit(db_))
      throw RowRefused(why);
    throw StorageError(why);
  }
  void Step(sqlite3_stmt* s, const char* what) {
    int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE) {
      std::string why = std::string("SQLite ") + what + ": " + Reason();
      sqlite3_reset(s);
      throw StorageError(why);
    }
    sqlite3_reset(s);
  }
  void Rollback() {
    sqlite3_reset(insert_);
    if (sqlite3_get_autocommit(db_)) return;  // an error already ended it
    sqlite3_step(rollback_);
    sqlite3_reset(rollback_);
  }

  std::string path_, resolved_, walPath_, shmPath_;
  std::optional<FileId> dbId_, walId_, shmId_;
  int lockFd_ = -1;  // PATH.lock: the name, also while no file is there
  FileLock file_;    // the file itself, whatever names it has
  bool noticed_ = false;  // the replacement is logged once
  // Idle found rows that a reader keeps in the log; the open log's bytes
  // were written back beside the file since it was opened.
  bool held_ = false, logPutBack_ = false;
  std::chrono::milliseconds limit_;
  Clock::time_point deadline_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
};

// What one statement came back with.
struct PgOutcome {
  bool ok = false;
  bool lost = false;      // the connection broke (a restart, the network)
  bool timedOut = false;  // no answer before the deadline
  bool sent = false;      // the statement left for the server
  std::string sqlstate, constraint;
  std::string why;  // for the log: code and constraint, or libpq's own words
  std::vector<std::vector<std::string>> tuples;
};

// The refusals of one row: bad data (class 22) or a constraint (class 23).
bool RowClass(const std::string& sqlstate) { return sqlstate.starts_with("22") || sqlstate.starts_with("23"); }

// Thrown inside a batch when the connection broke before the commit was
// sent: nothing was committed, so the batch may be sent again.
struct ConnectionLost : StorageError {
  using StorageError::StorageError;
};

class PostgresStorage final : public Storage {
 public:
  // `prepare`: create the table and check that it takes a write; a second
  // handle finds that done.
  PostgresStorage(const std::string& conninfo, std::chrono::milliseconds deadline, bool prepare = true)
      : conninfo_(conninfo), limit_(deadline) {
    Clock::time_point until = Clock::now() + limit_;
    Connect(until);
    if (!prepare) return;
    // Several services may start at once against an empty database; the
    // loser of that race sees a duplicate-type error and the table is there.
    PgOutcome r = Run("CREATE TABLE IF NOT EXISTS feedback (id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY, " +
                          TableColumnsDdl() + ")",
                      {}, until);
    if (!r.ok) {
      PgOutcome exists = Run("SELECT to_regclass('feedback') IS NOT NULL", {}, until);
      if (!exists.ok || exists.tuples.size() != 1 || exists.tuples[0][0] != "t")
        Fail("PostgreSQL CREATE TABLE: " + r.why);
    }
    // A write that is rolled back: a read-only user, server or transaction
    // mode shows here and not at the first post.
    Expect(Run("BEGIN", {}, until), "cannot write to PostgreSQL: BEGIN");
    PgOutcome probe = Insert({ProbeRow()}, 0, 1, until);
    // A constraint that refuses the empty probe row was reached past the
    // permission checks: the table takes writes.
    bool refused = !probe.lost && !probe.timedOut && RowClass(probe.sqlstate);
    if (!probe.ok && !refused) Fail("cannot write to PostgreSQL: INSERT: " + probe.why);
    Expect(Run("ROLLBACK", {}, until), "cannot write to PostgreSQL: ROLLBACK");
  }
  ~PostgresStorage() override { Drop(); }

  std::unique_ptr<Storage> Another() const override {
    return std::make_unique<PostgresStorage>(conninfo_, limit_, false);
  }

  RowOutcomes StoreBatch(const std::vector<FeedbackRow>& rows) override {
    Clock::time_point until = Clock::now() + limit_;
    // A server that restarted since the last batch has said so and closed
    // this connection: notice that before the batch is sent, while sending
    // it elsewhere is still safe. An idle connection has nothing else of
    // weight to say, so any word on it costs no more than a new connection.
    if (conn_ && Readable()) Drop();
    for (int attempt = 0;; ++attempt) {
      if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        Drop();
        Reconnect(until);
      }
      try {
        return Attempt(rows, until);
      } catch (const ConnectionLost&) {
        // Nothing was committed: once more on a new connection.
        Drop();
        if (attempt > 0) throw;
      }
    }
  }

  std::string Kind() const override { return "PostgreSQL"; }

 private:
  // libpq's messages run over several lines ("...failed: Connection
  // refused\n\tIs the server running...") and may hold one per address
  // tried; the log takes one line per event, so each break, with the blanks
  // around it, becomes "; " (a blank after a full stop).
  static std::string OneLine(std::string_view s) {
    std::string out;
    bool broken = false;
    for (char c : s) {
      if (c == '\n' || c == '\r') {
        broken = true;
        continue;
      }
      if (c == '\t' || c == ' ') {
        if (!broken) out += ' ';
        continue;
      }
      if (broken) {
        while (!out.empty() && out.back() == ' ') out.pop_back();
        if (!out.empty()) out += out.back() == '.' || out.back() == ':' || out.back() == ';' ? " " : "; ";
        broken = false;
      }
      out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }
  std::string LibpqMessage() const { return conn_ ? OneLine(PQerrorMessage(conn_)) : std::string("no connection"); }

  [[noreturn]] void Fail(const std::string& why) {
    Drop();
    throw StorageError(why);
  }
  void Drop() {
    // No cancel request: a server that does not answer would hold it as
    // long as it holds the statement. Closing the socket makes the server
    // roll the transaction back when it next looks at it.
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
  }

  // Waits until the socket is ready for `events`; false at the deadline.
  bool Wait(short events, Clock::time_point until) {
    for (;;) {
      int fd = PQsocket(conn_);
      if (fd < 0) return false;
      auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fd, events, 0};
      int n = ::poll(&p, 1, static_cast<int>(left));
      if (n > 0) return true;
      if (n < 0 && errno != EINTR) return false;
    }
  }
  bool Readable() {
    int fd = PQsocket(conn_);
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }

  // A connection for a batch, unless the last attempt failed a moment ago.
  // While the server is down every batch would try again at once, thousands
  // of times a second, and with the server's port inside the local port
  // range one such attempt can connect to itself and keep the server from
  // binding its port again. So after a failure batches fail at once for a
  // pause that doubles with each failure up to a cap, and a connection
  // that works resets it.
  void Reconnect(Clock::time_point until) {
    const auto now = Clock::now();
    if (now < retryAt_)
      throw StorageError("cannot connect to PostgreSQL: next attempt in " +
                         std::to_string(std::chrono::ceil<std::chrono::milliseconds>(retryAt_ - now).count()) + " ms");
    try {
      Connect(until);
    } catch (const StorageError&) {
      pause_ = std::clamp(pause_ * 2, kFirstPause, kLongestPause);
      retryAt_ = Clock::now() + pause_;
      throw;
    }
    pause_ = std::chrono::milliseconds(0);
  }

  void Connect(Clock::time_point until) {
    conn_ = PQconnectStart(conninfo_.c_str());
    if (!conn_) throw StorageError("cannot connect to PostgreSQL: out of memory");
    if (PQstatus(conn_) == CONNECTION_BAD) Fail("cannot connect to PostgreSQL: " + LibpqMessage());
    PostgresPollingStatusType st = PGRES_POLLING_WRITING;
    while (st != PGRES_POLLING_OK) {
      if (st == PGRES_POLLING_FAILED) Fail("cannot connect to PostgreSQL: " + LibpqMessage());
      if (!Wait(st == PGRES_POLLING_READING ? POLLIN : POLLOUT, until))
        Fail("cannot connect to PostgreSQL: no answer within the deadline");
      st = PQconnectPoll(conn_);
    }
    PQsetnonblocking(conn_, 1);
    // Values arrive as UTF-8 whatever the server's default.
    PQsetClientEncoding(conn_, "UTF8");
    // "relation already exists, skipping" and the like are not for the log.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
  }

  // Sends one statement with text parameters and reads all its results,
  // never waiting past the deadline.
  PgOutcome Run(const std::string& sql, const std::vector<const std::string*>& params, Clock::time_point until) {
    PgOutcome out;
    std::vector<const char*> values(params.size());
    std::vector<int> lengths(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
      values[i] = params[i]->c_str();
      lengths[i] = static_cast<int>(params[i]->size());
    }
    auto lost = [&](std::string why) {
      out.lost = PQstatus(conn_) == CONNECTION_BAD;
      out.why = out.lost ? "connection lost: " + why : why;
      return out;
    };
    if (!PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                           lengths.data(), nullptr, 0))
      return lost(LibpqMessage());
    out.sent = true;
    for (;;) {
      int f = PQflush(conn_);
      if (f == 0) break;
      if (f < 0) return lost(LibpqMessage());
      if (!Wait(POLLIN | POLLOUT, until)) {
        out.timedOut = true;
        out.why = "no answer within the deadline";
        return out;
      }
      if (Readable() && !PQconsumeInput(conn_)) return lost(LibpqMessage());
    }
    bool failed = false;
    for (;;) {
      while (!PQisBusy(conn_)) {
        PGresult* r = PQgetResult(conn_);
        if (!r) {
          if (PQstatus(conn_) == CONNECTION_BAD) return lost(out.why.empty() ? LibpqMessage() : out.why);
          out.ok = !failed;
          return out;
        }
        ExecStatusType st = PQresultStatus(r);
        if (st == PGRES_TUPLES_OK) {
          for (int i = 0; i < PQntuples(r); ++i) {
            std::vector<std::string> t;
            for (int c = 0; c < PQnfields(r); ++c)
              t.emplace_back(PQgetvalue(r, i, c), static_cast<size_t>(PQgetlength(r, i, c)));
            out.tuples.push_back(std::move(t));
          }
        } else if (st != PGRES_COMMAND_OK && !failed) {
          failed = true;
          const char* code = PQresultErrorField(r, PG_DIAG_SQLSTATE);
          const char* constraint = PQresultErrorField(r, PG_DIAG_CONSTRAINT_NAME);
          out.sqlstate = code ? code : "";
          out.constraint = constraint ? constraint : "";
          // The server's message can quote the row ("Key (...)=(...)"), so
          // only the code and the constraint's name are kept; libpq's own
          // messages (no code) are about the connection.
          if (code) {
            out.why = "SQLSTATE " + out.sqlstate;
            if (!out.constraint.empty()) out.why += ", constraint " + out.constraint;
          } else {
            out.why = OneLine(PQresultErrorMessage(r));
          }
        }
        PQclear(r);
      }
      if (!Wait(POLLIN, until)) {
        out.timedOut = true;
        out.why = "no answer within the deadline";
        return out;
      }
      if (!PQconsumeInput(conn_)) return lost(LibpqMessage());
    }
  }

  // Throws unless the statement went through: ConnectionLost when the
  // connection broke (safe to send again only before the commit).
  void Expect(const PgOutcome& r, const std::string& what) {
    if (r.ok) return;
    if (r.timedOut || !r.lost) Fail(what + ": " + r.why);
    Drop();
    throw ConnectionLost(what + ": " + r.why);
  }

  // Rows [from, to) in one INSERT: each column goes as one text array
  // parameter and the server unpacks them side by side. One statement with
  // eleven parameters parses and plans in no time whatever the batch's size,
  // where a VALUES list per row costs the server far more than the rows.
  PgOutcome Insert(const std::vector<FeedbackRow>& rows, size_t from, size_t to, Clock::time_point until) {
    std::vector<std::string> arrays(kParams);
    for (int k = 0; k < kParams; ++k) {
      std::string& a = arrays[static_cast<size_t>(k)];
      a = '{';
      for (size_t i = from; i < to; ++i) {
        const std::string& v = k == 0 ? rows[i].receivedAt : rows[i].values[static_cast<size_t>(k - 1)];
        if (i != from) a += ',';
        // Quoted elements: only the quote and the backslash are escaped.
        a += '"';
        for (char c : v) {
          if (c == '"' || c == '\\') a += '\\';
          a += c;
        }
        a += '"';
      }
      a += '}';
    }
    std::string sql = "INSERT INTO feedback (" + Columns() + ") SELECT * FROM unnest(";
    std::vector<const std::string*> params;
    for (int k = 0; k < kParams; ++k) {
      sql += (k ? ", $" : "$") + std::to_string(k + 1) + "::text[]";
      params.push_back(&arrays[static_cast<size_t>(k)]);
    }
    sql += ")";
    return Run(sql, params, until);
  }

  // The whole batch as one statement outside a transaction block: the
  // statement is its own transaction, committed in one round trip. Once it
  // is sent its outcome is known only from its answer, so a connection lost
  // after sending fails the batch without sending it again.
  RowOutcomes Attempt(const std::vector<FeedbackRow>& rows, Clock::time_point until) {
    PgOutcome r = Insert(rows, 0, rows.size(), until);
    if (r.ok) return RowOutcomes(rows.size());
    if (!r.lost && !r.timedOut && RowClass(r.sqlstate)) {
      // One row spoiled the statement and nothing was stored: row by row.
      return RowByRow(rows, until);
    }
    if (r.lost && !r.sent) {
      Drop();
      throw ConnectionLost("PostgreSQL INSERT: " + r.why);
    }
    Fail((r.lost || r.timedOut ? "PostgreSQL INSERT, outcome unknown: " : "PostgreSQL INSERT: ") + r.why);
  }

  // Each row behind its own savepoint, so a refused one is undone alone.
  RowOutcomes RowByRow(const std::vector<FeedbackRow>& rows, Clock::time_point until) {
    RowOutcomes outcomes(rows.size());
    Expect(Run("BEGIN", {}, until), "PostgreSQL BEGIN");
    Expect(Run("SET CONSTRAINTS ALL IMMEDIATE", {}, until), "PostgreSQL SET CONSTRAINTS");
    for (size_t i = 0; i < rows.size(); ++i) {
      Expect(Run("SAVEPOINT pellora_row", {}, until), "PostgreSQL SAVEPOINT");
      PgOutcome r = Insert(rows, i, i + 1, until);
      if (!r.ok && !r.lost && !r.timedOut && RowClass(r.sqlstate)) {
        outcomes[i] = "PostgreSQL INSERT: " + r.why;
        Expect(Run("ROLLBACK TO SAVEPOINT pellora_row", {}, until), "PostgreSQL ROLLBACK TO SAVEPOINT");
      } else {
        Expect(r, "PostgreSQL INSERT");
      }
    }
    Commit(until);
    return outcomes;
  }

  void Commit(Clock::time_point until) {
    PgOutcome r = Run("COMMIT", {}, until);
    if (r.ok) return;
    // Sent but not answered: it may have been committed, and sending the
    // rows again could store them twice.
    if (r.lost || r.timedOut) Fail("PostgreSQL COMMIT, outcome unknown: " + r.why);
    Expect(r, "PostgreSQL COMMIT");
  }

  static constexpr std::chrono::milliseconds kFirstPause{50}, kLongestPause{2000};

  std::string conninfo_;
  std::chrono::milliseconds limit_;
  PGconn* conn_ = nullptr;
  // No new connection before retryAt_; pause_ is the last wait, 0 after success.
  Clock::time_point retryAt_{};
  std::chrono::milliseconds pause_{0};
};

}  // namespace

std::unique_ptr<Storage> OpenStorage(const std::string& where, std::chrono::milliseconds deadline) {
  if (where.empty()) throw StorageError("no database given");
  if (IsPostgresAddress(where)) return std::make_unique<PostgresStorage>(where, deadline);
  return std::make_unique<SqliteStorage>(where, deadline);
}

}  // namespace service
