#include "app/core/csv.h"

#include <system_error>

#include <fmt/format.h>

#include "app/core/atomic_file.h"
#include "app/core/write_seam.h"
#include "daderuvid/pyfmt.h"

namespace pivotta {

CsvField::CsvField(double value) : text_(daderuvid::pyfmt::repr(value)) {}

std::string CsvField::integer_text(std::int64_t value) { return fmt::format("{}", value); }
std::string CsvField::integer_text(std::uint64_t value) { return fmt::format("{}", value); }

namespace {

bool needs_quotes(std::string_view text) { return text.find_first_of(",\"\r\n") != std::string_view::npos; }

}  // namespace

std::string csv_row_text(std::span<const CsvField> row) {
  std::string out;
  // A lone empty field is quoted, so the row reads back as one field, not none.
  if (row.size() == 1 && row.front().text().empty()) return "\"\"\r\n";
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& text = row[i].text();
    if (!needs_quotes(text)) {
      out += text;
      continue;
    }
    out += '"';
    for (const char c : text) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += "\r\n";
  return out;
}

CsvWriter::CsvWriter(const fs::path& path, Mode mode, Durability durability) : path_(path), durability_(durability) {
  if (const std::error_code ec = out_.open(path, mode == Mode::create)) throw os_error(ec, path);
}

void CsvWriter::write_row(std::span<const CsvField> row) {
  const std::string text = csv_row_text(row);
  const bool synced = durability_ == Durability::synced;
  if (const std::error_code ec = out_.append(text, synced)) throw os_error(ec, path_);
  if (synced) passed_disk_step({DiskStep::Kind::file_synced, path_, {}});
  passed_write(path_);
}

namespace {

// The states of the reader, one character at a time, as spreadsheets read CSV.
enum class State { start_record, start_field, in_field, in_quoted_field, quote_in_quoted_field, eat_crnl };

class CsvParser {
 public:
  std::vector<CsvRecord> rows;

  // A line that starts a record (none is carried over from the line before).
  bool between_records() const { return !open_; }
  void begin_record(std::size_t line, std::size_t begin) {
    open_ = true;
    line_ = line;
    begin_ = begin;
  }

  // One character of a line (its line end included).
  void feed(char c) {
    switch (state_) {
      case State::start_record:
        if (c == '\n' || c == '\r') {
          state_ = State::eat_crnl;
          return;
        }
        state_ = State::start_field;
        [[fallthrough]];
      case State::start_field:
        if (c == '\n' || c == '\r') {
          save_field();
          state_ = State::eat_crnl;
        } else if (c == '"') {
          state_ = State::in_quoted_field;
        } else if (c == ',') {
          save_field();
        } else {
          field_ += c;
          state_ = State::in_field;
        }
        return;
      case State::in_field:
        if (c == '\n' || c == '\r') {
          save_field();
          state_ = State::eat_crnl;
        } else if (c == ',') {
          save_field();
          state_ = State::start_field;
        } else {
          field_ += c;
        }
        return;
      case State::in_quoted_field:
        if (c == '"') {
          state_ = State::quote_in_quoted_field;
        } else {
          field_ += c;
        }
        return;
      case State::quote_in_quoted_field:
        if (c == '"') {
          field_ += '"';
          state_ = State::in_quoted_field;
        } else if (c == ',') {
          save_field();
          state_ = State::start_field;
        } else if (c == '\n' || c == '\r') {
          save_field();
          state_ = State::eat_crnl;
        } else {
          // Text after a closing quote belongs to the field ("ab"c reads abc).
          field_ += c;
          state_ = State::in_field;
        }
        return;
      case State::eat_crnl:
        // Only line-end characters follow a line end within one line.
        return;
    }
  }

  // The end of one line, `end` the offset after its line end. A row is
  // complete unless the line ended inside quotes.
  void end_line(std::size_t end) {
    switch (state_) {
      case State::in_quoted_field:
        return;
      case State::start_field:
      case State::in_field:
      case State::quote_in_quoted_field:
        save_field();
        break;
      case State::start_record:
      case State::eat_crnl:
        break;
    }
    push(end);
    state_ = State::start_record;
  }

  // The end of the text: a field left open by a cut-off file still counts.
  void end_text(std::size_t end) {
    if (state_ == State::in_quoted_field || !field_.empty()) {
      const bool closed = state_ != State::in_quoted_field;
      save_field();
      push(end);
      rows.back().closed = closed;
    }
  }

 private:
  void save_field() {
    fields_.push_back(std::move(field_));
    field_.clear();
  }
  void push(std::size_t end) {
    rows.push_back({std::move(fields_), line_, begin_, end});
    fields_.clear();
    open_ = false;
  }

  bool open_ = false;
  std::size_t line_ = 0;
  std::size_t begin_ = 0;
  State state_ = State::start_record;
  CsvRow fields_;
  std::string field_;
};

}  // namespace

std::vector<CsvRecord> parse_csv_records(std::string_view text) {
  CsvParser parser;
  std::size_t i = 0;
  std::size_t line = 1;
  while (i < text.size()) {
    // One line: up to and including LF, CR LF or a lone CR.
    std::size_t end = i;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    if (end < text.size()) end += (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
    if (parser.between_records()) parser.begin_record(line, i);
    for (std::size_t k = i; k < end; ++k) parser.feed(text[k]);
    parser.end_line(end);
    i = end;
    ++line;
  }
  parser.end_text(text.size());
  return std::move(parser.rows);
}

std::vector<CsvRow> parse_csv(std::string_view text) {
  std::vector<CsvRow> rows;
  for (CsvRecord& r : parse_csv_records(text)) rows.push_back(std::move(r.fields));
  return rows;
}

std::vector<CsvRow> read_csv(const fs::path& path) { return parse_csv(read_file_bytes(path)); }

}  // namespace pivotta
