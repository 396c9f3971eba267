// The CSV writer against python3's csv.writer, and the reader against csv.reader
// on files with CR, LF and CR LF line ends, quotes and embedded line breaks.
#include "tests/support/source_paths.h"
#include "app/core/csv.h"

#include <gtest/gtest.h>

#include "app/core/atomic_file.h"
#include "app/core/json_file.h"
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
