#pragma once
// Where feedback rows go: SQLite by default, PostgreSQL for several service
// processes sharing one database. Both use the same table and columns.
#include <array>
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

struct StorageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Storage {
 public:
  virtual ~Storage() = default;
  // Stores all rows in one transaction and returns once it is committed
  // durably; throws StorageError and stores none of them otherwise.
  virtual void StoreBatch(const std::vector<FeedbackRow>& rows) = 0;
  // Every stored row in the order stored (for checks and tests).
  virtual std::vector<FeedbackRow> ReadAll() = 0;
  virtual std::string Kind() const = 0;  // "SQLite" or "PostgreSQL"
};

bool IsPostgresAddress(std::string_view where);

// Opens a SQLite file path or a "postgresql://" / "postgres://" connection
// string and creates the table when it is missing. Throws StorageError with
// a message fit for the operator (no password in it).
std::unique_ptr<Storage> OpenStorage(const std::string& where);

// The table's column names, lower case so both databases spell them alike.
std::string ColumnName(std::string_view field);

}  // namespace service
