// The CSV writer against python3's csv.writer, and the reader against csv.reader
// on files with CR, LF and CR LF line ends, quotes and embedded line breaks.
#include "tests/support/source_paths.h"
#include "app/core/csv.h"

#include <gtest/gtest.h>

#include "app/core/atomic_file.h"
#include "app/core/json_file.h"
#include "app/core/write_seam.h"
#include "tests/support/app/temp_dir.h"

namespace pivotta {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const fs::path DATA = fs::path(::pivotta::testing::test_data_dir()) / "app" / "core" / "csv";

CsvField field_of(const Json& v) {
  if (v.is_null()) return CsvField();
  if (v.is_boolean()) return CsvField(v.get<bool>());
  if (v.is_number_integer()) return CsvField(v.get<std::int64_t>());
  if (v.is_number_float()) return CsvField(v.get<double>());
  return CsvField(v.get<std::string>());
}

std::vector<CsvRow> rows_of(const Json& v) {
  std::vector<CsvRow> rows;
  for (const Json& row : v) rows.push_back(row.get<CsvRow>());
  return rows;
}

TEST(CsvWriter, WritesWhatPythonsCsvWriterWrites) {
  TempDir tmp;
  const Json rows = *parse_json_text(read_file_bytes(DATA / "rows.json"));
  const fs::path file = tmp / "written.csv";
  {
    CsvWriter writer(file, CsvWriter::Mode::create);
    for (const Json& row : rows) {
      std::vector<CsvField> fields;
      for (const Json& v : row) fields.push_back(field_of(v));
      writer.write_row(fields);
      // Flushed row by row: a reader sees each row as soon as it is written.
      EXPECT_EQ(tmp.read(file).substr(tmp.read(file).size() - 2), "\r\n");
    }
  }
  EXPECT_EQ(tmp.read(file), read_file_bytes(DATA / "written.csv"));
}

TEST(CsvWriter, AppendsToALogAndCreatesAFreshOne) {
  TempDir tmp;
  const fs::path file = tmp.write("log.csv", "a,b\r\n");
  CsvWriter(file).write_row({1, 2.5});
  EXPECT_EQ(tmp.read(file), "a,b\r\n1,2.5\r\n");
  CsvWriter(file, CsvWriter::Mode::create).write_row({"x"});
  EXPECT_EQ(tmp.read(file), "x\r\n");
  EXPECT_THROW(CsvWriter(tmp / "no_folder/log.csv"), OsError);
}

// Each row is one write that the writers' seam sees once it is in the file,
// synced (a run's log) or handed to the system (a trace): a kill test's Nth
// boundary is always the same row.
TEST(CsvWriter, EachRowPassesTheWritersSeamOnceItIsInTheFile) {
  TempDir tmp;
  const fs::path file = tmp / "log.csv";
  std::vector<std::string> seen;
  set_write_observer([&](const fs::path& written) { seen.push_back(written.filename().string() + "=" + tmp.read(written)); });
  for (const CsvWriter::Durability d : {CsvWriter::Durability::synced, CsvWriter::Durability::flushed}) {
    CsvWriter writer(file, CsvWriter::Mode::create, d);
    writer.write_row({"a", 1});
    writer.write_row({"b", 2});
  }
  set_write_observer({});
  EXPECT_EQ(seen, (std::vector<std::string>{"log.csv=a,1\r\n", "log.csv=a,1\r\nb,2\r\n", "log.csv=a,1\r\n",
                                            "log.csv=a,1\r\nb,2\r\n"}));
}

TEST(CsvReader, ReadsWhatPythonsCsvReaderReads) {
  std::vector<fs::path> inputs;
  for (const auto& item : fs::directory_iterator(DATA)) {
    if (item.path().extension() == ".csv") inputs.push_back(item.path());
  }
  ASSERT_GE(inputs.size(), 7u);
  for (const fs::path& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    fs::path expected = input;
    expected += ".rows.json";
    EXPECT_EQ(read_csv(input), rows_of(*parse_json_text(read_file_bytes(expected))));
  }
}

TEST(CsvReader, RowsSurviveTheWriterAndTheReader) {
  const std::vector<CsvField> row = {"a,b", "\"q\"", "line\nbreak", "cr\rlf\r\n", "", nullptr, 3, -0.5, true};
  const std::vector<CsvRow> back = parse_csv(csv_row_text(row) + csv_row_text(std::vector<CsvField>{""}));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0], (CsvRow{"a,b", "\"q\"", "line\nbreak", "cr\rlf\r\n", "", "", "3", "-0.5", "True"}));
  EXPECT_EQ(back[1], CsvRow{""});
}

// Each row with its first line and its bytes, so a reader can name a row's
// line and a resume can cut a log back to where a row begins.
TEST(CsvReader, RowsWithTheirLinesAndPlaces) {
  const std::string text = "h1,h2\r\n\r\na,\"two\r\nlines\"\r\nb,c\ntorn,\"x";
  const std::vector<CsvRecord> rows = parse_csv_records(text);
  ASSERT_EQ(rows.size(), 5u);
  const std::vector<std::size_t> lines = {1, 2, 3, 5, 6};
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].line, lines[i]) << i;
  EXPECT_EQ(rows[2].fields, (CsvRow{"a", "two\r\nlines"}));
  EXPECT_EQ(text.substr(rows[2].begin, rows[2].end - rows[2].begin), "a,\"two\r\nlines\"\r\n");
  EXPECT_EQ(text.substr(rows[3].begin, rows[3].end - rows[3].begin), "b,c\n");
  EXPECT_EQ(rows[4].begin, text.size() - 7);
  EXPECT_EQ(rows[4].end, text.size());
  EXPECT_EQ(rows[4].fields, (CsvRow{"torn", "x"}));
}

TEST(CsvReader, EdgesOfTheText) {
  EXPECT_TRUE(parse_csv("").empty());
  EXPECT_EQ(parse_csv("a"), (std::vector<CsvRow>{{"a"}}));
  EXPECT_EQ(parse_csv("a,"), (std::vector<CsvRow>{{"a", ""}}));
  EXPECT_EQ(parse_csv("\r\n"), (std::vector<CsvRow>{{}}));
  EXPECT_EQ(parse_csv("\"open"), (std::vector<CsvRow>{{"open"}}));
  EXPECT_EQ(parse_csv("x,\"open\r\n"), (std::vector<CsvRow>{{"x", "open\r\n"}}));
  EXPECT_THROW(read_csv("/no/such/file.csv"), OsError);
}

}  // namespace
}  // namespace pivotta
