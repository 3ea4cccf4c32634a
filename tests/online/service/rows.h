#pragma once
// Reads the feedback table back for checks, straight from the database
// (SQLite file or "postgresql://" address), so the service's own storage
// needs no reading path of its own.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QFile>
#include <QString>
#include <stdexcept>
#include <string>
#include <vector>

#include "online/service/storage.h"

namespace svctest {

inline std::string FeedbackSelect() {
  std::string sql = "SELECT received_at";
  for (auto f : service::kStoredFields) sql += ", " + service::ColumnName(f);
  return sql + " FROM feedback ORDER BY id";
}

// Every stored row in the order stored. Throws when the database or the
// table cannot be read.
inline std::vector<service::FeedbackRow> FeedbackRows(const QString& where) {
  std::vector<service::FeedbackRow> rows;
  const std::string sql = FeedbackSelect();
  if (service::IsPostgresAddress(where.toStdString())) {
    PGconn* conn = PQconnectdb(where.toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
      std::string why = PQerrorMessage(conn);
      PQfinish(conn);
      throw std::runtime_error("cannot connect to PostgreSQL: " + why);
    }
    PQsetClientEncoding(conn, "UTF8");
    PGresult* r = PQexec(conn, sql.c_str());
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
      std::string why = PQresultErrorMessage(r);
      PQclear(r);
      PQfinish(conn);
      throw std::runtime_error("PostgreSQL SELECT: " + why);
    }
    for (int i = 0; i < PQntuples(r); ++i) {
      auto text = [&](int col) { return std::string(PQgetvalue(r, i, col), size_t(PQgetlength(r, i, col))); };
      service::FeedbackRow row;
      row.receivedAt = text(0);
      for (size_t k = 0; k < row.values.size(); ++k) row.values[k] = text(int(k) + 1);
      rows.push_back(std::move(row));
    }
    PQclear(r);
    PQfinish(conn);
    return rows;
  }
  sqlite3* db = nullptr;
  // No CREATE: a missing database is a fault, not an empty table.
  if (sqlite3_open_v2(QFile::encodeName(where).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::string why = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw std::runtime_error("cannot open SQLite database: " + why);
  }
  // A running service may hold the write lock for a moment.
  sqlite3_busy_timeout(db, 10000);
  sqlite3_stmt* select = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
      auto text = [&](int col) {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(select, col));
        return std::string(p ? p : "", size_t(sqlite3_column_bytes(select, col)));
      };
      service::FeedbackRow row;
      row.receivedAt = text(0);
      for (size_t k = 0; k < row.values.size(); ++k) row.values[k] = text(int(k) + 1);
      rows.push_back(std::move(row));
    }
  }
  sqlite3_finalize(select);
  std::string why = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db);
  sqlite3_close(db);
  if (rc != SQLITE_DONE) throw std::runtime_error("SQLite SELECT: " + why);
  return rows;
}

}  // namespace svctest
