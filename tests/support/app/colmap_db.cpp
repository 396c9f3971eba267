/*
 * Writes and reads an images table through SQLite. The writer inserts its rows with one prepared
 * statement inside one transaction and throws when a checked step fails; the reader returns an
 * empty list for a file it cannot open or query.
 */
#include "tests/support/app/colmap_db.h"

#include <sqlite3.h>

#include <stdexcept>

namespace pivotta::testing {

namespace {

// A step reports success as DONE or ROW rather than OK, so all three pass.
void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
  }
}

}  // namespace

void write_colmap_db(const std::filesystem::path& path, const ImageIds& rows) {
  sqlite3* db = nullptr;
  check(sqlite3_open_v2(path.string().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), db,
        "open");
  // Throws if the database already has an images table. BEGIN leaves a transaction open until the
  // COMMIT after the inserts.
  check(sqlite3_exec(db,
                     "CREATE TABLE images (image_id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, name TEXT NOT NULL, "
                     "camera_id INTEGER NOT NULL);"
                     "BEGIN;",
                     nullptr, nullptr, nullptr),
        db, "create");
  sqlite3_stmt* st = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT INTO images (image_id, name, camera_id) VALUES (?, ?, 1)", -1, &st, nullptr),
        db, "prepare");
  for (const auto& [id, name] : rows) {
    sqlite3_bind_int64(st, 1, id);
    sqlite3_bind_text(st, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    check(sqlite3_step(st), db, "insert");
    // A stepped statement must be reset before it takes new bindings.
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_close(db);
}

ImageIds read_colmap_db(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  ImageIds rows;
  if (sqlite3_open_v2(path.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT image_id, name FROM images ORDER BY image_id", -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) {
        rows.emplace_back(sqlite3_column_int64(st, 0), reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
      }
    }
    sqlite3_finalize(st);
  }
  // A failed open can still leave a handle to release, and closing null does nothing.
  sqlite3_close(db);
  return rows;
}

}  // namespace pivotta::testing
