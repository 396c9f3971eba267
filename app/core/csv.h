#pragma once
// The CSV logs of the runs, in the common spreadsheet dialect: "," between
// fields, a field quoted only when it holds a comma, a quotation mark, CR or LF
// (quotation marks doubled inside), a row of one empty field written as "",
// CR LF after every row, no byte-order mark. Absent values are empty fields,
// truth values True/False, reals in their shortest round-trip form (1.0, 1e-05,
// nan). The reader takes what any spreadsheet writes: quoted fields with
// embedded line breaks, and CR, LF or CR LF line ends.
//
// A writer belongs to the one thread that logs through it. A run's log syncs
// each row to the disk before write_row returns, as the photo's sidecar was
// before it, so a power cut loses at most the row being written; a trace
// written at move rate only hands each row to the system (a kill loses
// nothing, a power cut the last rows). The reader keeps no state. No time is
// read.

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/file_io.h"

namespace pivotta {

namespace fs = std::filesystem;

// One value of a row, held as the text the file gets.
class CsvField {
 public:
  CsvField() = default;  // absent: an empty field
  CsvField(std::nullptr_t) {}
  CsvField(bool value) : text_(value ? "True" : "False") {}
  template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>)
  CsvField(T value)
      : text_(std::is_signed_v<T> ? integer_text(static_cast<std::int64_t>(value))
                                  : integer_text(static_cast<std::uint64_t>(value))) {}
  CsvField(double value);
  CsvField(std::string value) : text_(std::move(value)) {}
  CsvField(std::string_view value) : text_(value) {}
  CsvField(const char* value) : text_(value == nullptr ? "" : value) {}

  const std::string& text() const { return text_; }

 private:
  static std::string integer_text(std::int64_t value);
  static std::string integer_text(std::uint64_t value);

  std::string text_;
};

using CsvRow = std::vector<std::string>;

// One row as the file holds it, CR LF included.
std::string csv_row_text(std::span<const CsvField> row);

class CsvWriter {
 public:
  enum class Mode { create, append };
  // synced: each row is on the disk when write_row returns (a run's log);
  // flushed: each row is handed to the system (a trace written at move rate).
  enum class Durability { synced, flushed };
  // Opens (create: creates or empties; append: creates or adds to) the file;
  // OsError when it cannot.
  explicit CsvWriter(const fs::path& path, Mode mode = Mode::append, Durability durability = Durability::synced);

  // Writes one row in one piece, made durable as the writer was opened;
  // OsError when the write fails (the row may then be cut, which the next
  // resume trims).
  void write_row(std::span<const CsvField> row);
  void write_row(std::initializer_list<CsvField> row) { write_row(std::span(row.begin(), row.size())); }

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  Durability durability_;
  platform::AppendFile out_;
};

// The rows of CSV text. An empty line is an empty row; a quoted field that the
// text ends inside gives what it holds so far (a torn last row is not lost).
std::vector<CsvRow> parse_csv(std::string_view text);

// One row of CSV text with where it stands: its first line (from 1; a quoted
// field may carry it over several) and the byte offsets of its start and of
// the end of its line end; not closed when the text ends inside one of its
// quoted fields.
struct CsvRecord {
  CsvRow fields;
  std::size_t line = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
  bool closed = true;
};
// parse_csv's rows, each with its place.
std::vector<CsvRecord> parse_csv_records(std::string_view text);

// The rows of a CSV file; OsError when it cannot be read.
std::vector<CsvRow> read_csv(const fs::path& path);

}  // namespace pivotta
