#pragma once
// Where feedback rows go: SQLite by default, PostgreSQL for several service
// processes sharing one database. Both use the same table and columns.
#include <array>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace service {

// The feedback fields that are stored, in column order: every field the
// form sends except the marker, which proves the sender and is never kept.
inline constexpr std::array<std::string_view, 10> kStoredFields = {
    "User_name",      "User_email", "User_country", "Support_Type",     "User_OS",
    "User_QuickTime", "App_main",   "App_version",  "User_buy_comment", "User_comment"};

struct FeedbackRow {
  std::string receivedAt;  // UTC, "2026-12-14T11:58:03.123Z"
  std::array<std::string, kStoredFields.size()> values;
  bool operator==(const FeedbackRow&) const = default;
};

// Messages name the database's error code and constraint, never a value
// from a row: they go to the log.
struct StorageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One entry per row of a batch: empty when the row is committed, otherwise
// why the database refused that row (code and constraint, no values).
using RowOutcomes = std::vector<std::string>;

// How long one batch (connecting included) may take before it is given up.
inline constexpr std::chrono::milliseconds kDefaultDeadline{5000};

class Storage {
 public:
  virtual ~Storage() = default;
  // Stores the rows in one transaction and returns once it is committed
  // durably. A row the database refuses (a constraint, bad data) is left
  // out and named in the outcomes while the others are committed. Throws
  // StorageError and stores none of them when the batch as a whole fails:
  // the database is unreachable, does not answer within the deadline, or
  // the commit's outcome is unknown.
  virtual RowOutcomes StoreBatch(const std::vector<FeedbackRow>& rows) = 0;
  // A second handle on the same database, connected, for a writer thread
  // of its own; null when writers side by side gain nothing (SQLite lets
  // one write at a time). PostgreSQL flushes the commits of two
  // connections together, so two writers store about twice the rows.
  virtual std::unique_ptr<Storage> Another() const { return nullptr; }
  // Called on the writer thread when no rows have come for a moment after
  // a batch: time to tidy up what the batches left (SQLite empties its
  // -wal). False when something is left that calls a moment later should
  // keep an eye on (a reader holds SQLite's log); they come until it is
  // true or a batch arrives. Never throws.
  virtual bool Idle() { return true; }
  virtual std::string Kind() const = 0;  // "SQLite" or "PostgreSQL"
};

bool IsPostgresAddress(std::string_view where);

// Opens a SQLite file path or a "postgresql://" / "postgres://" connection
// string, creates the table when it is missing and checks that the database
// takes a write (a test row, rolled back), so that a read-only database
// stops the service at start rather than failing every post. Every call to
// the database, this one included, is given up after `deadline`. A SQLite
// file is held for the storage's life by a lock on PATH.lock, PATH with
// its symbolic links followed, and by a lock on the file itself while it
// is open: a second opening, in this process or another, under this name
// or another (a symbolic or hard link), is refused. Throws StorageError
// with a message fit for the operator (no password in it).
std::unique_ptr<Storage> OpenStorage(const std::string& where,
                                     std::chrono::milliseconds deadline = kDefaultDeadline);

// The table's column names, lower case so both databases spell them alike.
std::string ColumnName(std::string_view field);

}  // namespace service
