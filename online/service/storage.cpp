#include "online/service/storage.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cctype>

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

// Column list shared by the CREATE, INSERT and SELECT statements.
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

class SqliteStorage final : public Storage {
 public:
  explicit SqliteStorage(const std::string& path) {
    int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
      std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      db_ = nullptr;
      throw StorageError("cannot open SQLite database " + path + ": " + msg);
    }
    // Another process may hold the write lock for a moment; wait rather than
    // fail the post.
    sqlite3_busy_timeout(db_, 5000);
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
  }
  ~SqliteStorage() override {
    for (sqlite3_stmt* s : {insert_, begin_, commit_, rollback_}) sqlite3_finalize(s);
    sqlite3_close(db_);
  }

  void StoreBatch(const std::vector<FeedbackRow>& rows) override {
    Step(begin_, "BEGIN");
    try {
      for (const FeedbackRow& row : rows) {
        sqlite3_reset(insert_);
        sqlite3_clear_bindings(insert_);
        Bind(1, row.receivedAt);
        for (size_t k = 0; k < row.values.size(); ++k) Bind(static_cast<int>(k) + 2, row.values[k]);
        Step(insert_, "INSERT");
      }
      Step(commit_, "COMMIT");
    } catch (...) {
      sqlite3_reset(insert_);
      sqlite3_reset(rollback_);
      sqlite3_step(rollback_);
      sqlite3_reset(rollback_);
      throw;
    }
  }

  std::vector<FeedbackRow> ReadAll() override {
    sqlite3_stmt* select = Prepare("SELECT " + Columns() + " FROM feedback ORDER BY id");
    std::vector<FeedbackRow> rows;
    int rc;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
      FeedbackRow row;
      auto text = [&](int col) {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(select, col));
        return std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(select, col)));
      };
      row.receivedAt = text(0);
      for (size_t k = 0; k < row.values.size(); ++k) row.values[k] = text(static_cast<int>(k) + 1);
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(select);
    if (rc != SQLITE_DONE) throw StorageError(std::string("SQLite SELECT: ") + sqlite3_errmsg(db_));
    return rows;
  }

  std::string Kind() const override { return "SQLite"; }

 private:
  void Exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : "unknown error";
      sqlite3_free(err);
      throw StorageError("SQLite: " + msg);
    }
  }
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK)
      throw StorageError(std::string("SQLite prepare: ") + sqlite3_errmsg(db_));
    return s;
  }
  void Bind(int index, const std::string& value) {
    if (sqlite3_bind_text(insert_, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC) != SQLITE_OK)
      throw StorageError(std::string("SQLite bind: ") + sqlite3_errmsg(db_));
  }
  void Step(sqlite3_stmt* s, const char* what) {
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) throw StorageError(std::string("SQLite ") + what + ": " + sqlite3_errmsg(db_));
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
};

class PostgresStorage final : public Storage {
 public:
  explicit PostgresStorage(const std::string& conninfo) {
    conn_ = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) {
      std::string msg = PQerrorMessage(conn_);
      PQfinish(conn_);
      conn_ = nullptr;
      throw StorageError("cannot connect to PostgreSQL: " + Chomp(msg));
    }
    // Values arrive as UTF-8 whatever the server's default.
    PQsetClientEncoding(conn_, "UTF8");
    // "relation already exists, skipping" and the like are not for the log.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    // Several services may start at once against an empty database; the
    // loser of that race sees a duplicate-type error and the table is there.
    PGresult* r = PQexec(conn_, ("CREATE TABLE IF NOT EXISTS feedback (id BIGINT GENERATED ALWAYS AS IDENTITY "
                                 "PRIMARY KEY, " +
                                 TableColumnsDdl() + ")")
                                    .c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    std::string msg = ok ? "" : PQresultErrorMessage(r);
    PQclear(r);
    if (!ok && !TableExists()) throw StorageError("PostgreSQL CREATE TABLE: " + Chomp(msg));
    Prepare();
  }
  ~PostgresStorage() override { PQfinish(conn_); }

  void StoreBatch(const std::vector<FeedbackRow>& rows) override {
    if (PQstatus(conn_) != CONNECTION_OK) {
      // The server restarted or the network dropped: try once to come back.
      PQreset(conn_);
      if (PQstatus(conn_) != CONNECTION_OK) throw StorageError("PostgreSQL: connection lost");
      Prepare();
    }
    Command("BEGIN");
    try {
      for (const FeedbackRow& row : rows) {
        const char* values[kParams];
        int lengths[kParams];
        int formats[kParams];
        auto set = [&](int i, const std::string& v) {
          values[i] = v.c_str();
          lengths[i] = static_cast<int>(v.size());
          formats[i] = 0;
        };
        set(0, row.receivedAt);
        for (size_t k = 0; k < row.values.size(); ++k) set(static_cast<int>(k) + 1, row.values[k]);
        PGresult* r = PQexecPrepared(conn_, "pellora_insert", kParams, values, lengths, formats, 0);
        Check(r, PGRES_COMMAND_OK, "INSERT");
      }
      Command("COMMIT");
    } catch (...) {
      PQclear(PQexec(conn_, "ROLLBACK"));
      throw;
    }
  }

  std::vector<FeedbackRow> ReadAll() override {
    PGresult* r = PQexec(conn_, ("SELECT " + Columns() + " FROM feedback ORDER BY id").c_str());
    if (PQresultStatus(r) != PGRES_TUPLES_OK) Check(r, PGRES_TUPLES_OK, "SELECT");
    std::vector<FeedbackRow> rows;
    for (int i = 0; i < PQntuples(r); ++i) {
      FeedbackRow row;
      auto text = [&](int col) {
        return std::string(PQgetvalue(r, i, col), static_cast<size_t>(PQgetlength(r, i, col)));
      };
      row.receivedAt = text(0);
      for (size_t k = 0; k < row.values.size(); ++k) row.values[k] = text(static_cast<int>(k) + 1);
      rows.push_back(std::move(row));
    }
    PQclear(r);
    return rows;
  }

  std::string Kind() const override { return "PostgreSQL"; }

 private:
  static std::string Chomp(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }
  bool TableExists() {
    PGresult* r = PQexec(conn_, "SELECT to_regclass('feedback') IS NOT NULL");
    bool exists = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 && PQgetvalue(r, 0, 0)[0] == 't';
    PQclear(r);
    return exists;
  }
  void Prepare() {
    std::string insert = "INSERT INTO feedback (" + Columns() + ") VALUES ($1";
    for (int i = 2; i <= kParams; ++i) insert += ", $" + std::to_string(i);
    insert += ")";
    Check(PQprepare(conn_, "pellora_insert", insert.c_str(), kParams, nullptr), PGRES_COMMAND_OK, "PREPARE");
  }
  void Command(const char* sql) { Check(PQexec(conn_, sql), PGRES_COMMAND_OK, sql); }
  // Takes the result, clears it, and throws unless it has the wanted status.
  void Check(PGresult* r, ExecStatusType want, const char* what) {
    bool ok = PQresultStatus(r) == want;
    std::string msg = ok ? "" : (r ? PQresultErrorMessage(r) : PQerrorMessage(conn_));
    PQclear(r);
    if (!ok) throw StorageError(std::string("PostgreSQL ") + what + ": " + Chomp(msg));
  }

  PGconn* conn_ = nullptr;
};

}  // namespace

std::unique_ptr<Storage> OpenStorage(const std::string& where) {
  if (where.empty()) throw StorageError("no database given");
  if (IsPostgresAddress(where)) return std::make_unique<PostgresStorage>(where);
  return std::make_unique<SqliteStorage>(where);
}

}  // namespace service
