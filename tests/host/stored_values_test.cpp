// Values as the file stores them, in every output: Currency in full and
// exactly (never through a floating-point number where the output can hold
// the decimal), dates before the base day counted as Access counts them and
// dates outside its range as null with a line saying how many, Binary values
// as bytes; trace's --whole-values against the reader's default.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rig/cli_harness.h"

namespace {

using namespace clitest;

// The amounts cover 0, the first amounts beyond 32 bits of ten-thousandths
// (+-214748.3648), the two extremes, fractions and amounts the first four
// bytes alone turned into others (300000, 1000000.25).
const char *kStored = R"(table Money
column ID long
column Amount currency
row 1 0
row 2 214748.3648
row 3 -214748.3648
row 4 922337203685477.5807
row 5 -922337203685477.5808
row 6 1.2345
row 7 -0.0001
row 8 300000
row 9 1000000.25
row 10 null
table Dates
column ID long
column At date
row 1 -1.25
row 2 -0.5
row 3 -657434
row 4 2958465.99999
row 5 -657435
row 6 x"000000000000f87f"
row 7 -36522.75
row 8 2958466
table Blobs
column ID long
column Key binary 16
row 1 x"00ff0a"
row 2 x""
row 3 null
)";

const std::vector<std::string> kAmounts = {
    "0.0000", "214748.3648", "-214748.3648", "922337203685477.5807", "-922337203685477.5808",
    "1.2345", "-0.0001",     "300000.0000",  "1000000.2500",
};
const std::vector<std::string> kDates = {
    "1899-12-29 06:00:00",
    "1899-12-30 12:00:00",
    "0100-01-01 00:00:00",
    "9999-12-31 23:59:59",
    "",
    "",
    "1800-01-01 18:00:00",
    "",
};
const char *kDatesLine =
    "table \"Dates\": 3 dates outside 0100-01-01 to 9999-12-31, or no number, written as null";

class StoredValues : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = scratch_.Path("stored.mdb");
    if (!WriteFixture(db_, kStored)) GTEST_SKIP() << "this build has no fixture writer";
  }
  Result Export(const std::string &table, std::vector<std::string> more) {
    std::vector<std::string> args = {"export", db_, table, "-o", "-"};
    args.insert(args.end(), more.begin(), more.end());
    return RunCli(args);
  }
  std::string db_;
  Scratch scratch_;
};

TEST_F(StoredValues, CurrencyExactlyInEveryTextOutput) {
  std::string csv = "ID,Amount\r\n", tsv = "ID\tAmount\n", json;
  for (size_t i = 0; i < kAmounts.size(); ++i) {
    const std::string id = std::to_string(i + 1);
    csv += id + "," + kAmounts[i] + "\r\n";
    tsv += id + "\t" + kAmounts[i] + "\n";
    json += "{\"ID\":" + id + ",\"Amount\":" + kAmounts[i] + "}\n";
  }
  csv += "10,\r\n";
  tsv += "10\t\\N\n";
  json += "{\"ID\":10,\"Amount\":null}\n";
  const std::pair<const char *, std::string> cases[] = {
      {"csv", csv}, {"tsv", tsv}, {"jsonl", json}};
  for (const auto &[format, expected] : cases) {
    Result r = Export("Money", {"--format", format});
    EXPECT_EQ(r.code, 0) << format << r.err;
    EXPECT_EQ(r.out, expected) << format;
  }
}

// SQL: a DECIMAL(19,4) or NUMERIC(19,4) column and the decimal as its
// literal, which PostgreSQL and MySQL read exactly.
TEST_F(StoredValues, CurrencyAsDecimalLiteralsInEveryDialect) {
  const std::pair<const char *, const char *> dialects[] = {
      {"sqlite", "DECIMAL(19,4)"}, {"postgres", "NUMERIC(19,4)"}, {"mysql", "DECIMAL(19,4)"}};
  for (const auto &[dialect, type] : dialects) {
    Result r = Export("Money", {"--format", "sql", "--dialect", dialect});
    ASSERT_EQ(r.code, 0) << dialect << r.err;
    EXPECT_NE(r.out.find(type), std::string::npos) << dialect;
    // PostgreSQL's rows are lines of COPY data, with the same decimals.
    const bool copy = std::string(dialect) == "postgres";
    auto row = [copy](const std::string &id, const std::string &amount) {
      return copy ? "\n" + id + "\t" + amount + "\n" : "(" + id + ", " + amount + ")";
    };
    for (size_t i = 0; i < kAmounts.size(); ++i) {
      const std::string expected = row(std::to_string(i + 1), kAmounts[i]);
      EXPECT_NE(r.out.find(expected), std::string::npos) << dialect << " " << expected;
    }
    EXPECT_NE(r.out.find(row("10", copy ? "\\N" : "NULL")), std::string::npos) << dialect;
  }
}

// SQLite's numeric column takes the decimal text: a whole amount becomes an
// integer, any other the nearest double, which gives the amount back to the
// last of its four places up to 15 significant digits. (The two extremes
// have 19: a double holds them only to about 0.1; every text output above
// holds them exactly.)
TEST_F(StoredValues, CurrencyInSqliteAsItsDecimal) {
  const std::string out = scratch_.Path("stored.sqlite");
  Result r = RunCli({"convert", db_, "-o", out});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Query(out,
                  "SELECT ID, typeof(Amount), CASE WHEN Amount IS NULL THEN 'NULL' ELSE "
                  "printf('%.4f', Amount) END FROM Money WHERE ID NOT IN (4, 5) ORDER BY ID"),
            "1|integer|0.0000\n2|real|214748.3648\n3|real|-214748.3648\n6|real|1.2345\n"
            "7|real|-0.0001\n8|integer|300000.0000\n9|real|1000000.2500\n10|null|NULL\n");
  EXPECT_EQ(Query(out,
                  "SELECT typeof(Amount), Amount > 9.2233720368547e14 FROM Money "
                  "WHERE ID = 4"),
            "real|1\n");  // The two are said, with their count.
  EXPECT_NE(r.err.find("table \"Money\": 2 currency amounts of more than 15 significant digits "
                       "kept by SQLite as the nearest double"),
            std::string::npos)
      << r.err;
}

TEST_F(StoredValues, DatesAsAccessCountsThemAndNullOutsideItsRange) {
  std::string json;
  for (size_t i = 0; i < kDates.size(); ++i) {
    const std::string date = kDates[i].empty() ? "null" : "\"" + kDates[i] + "\"";
    json += "{\"ID\":" + std::to_string(i + 1) + ",\"At\":" + date + "}\n";
  }
  Result r = Export("Dates", {"--format", "jsonl"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, json);
  EXPECT_EQ(r.err, "mdbfilter: " + db_ + ": " + kDatesLine + "\n");

  // The same in SQLite, and the one line per table from convert too.
  const std::string out = scratch_.Path("dates.sqlite");
  Result c = RunCli({"convert", db_, "-o", out});
  ASSERT_EQ(c.code, 0) << c.err;
  EXPECT_NE(c.err.find(kDatesLine), std::string::npos) << c.err;
  std::string rows;
  for (size_t i = 0; i < kDates.size(); ++i) {
    rows += std::to_string(i + 1) + "|" + (kDates[i].empty() ? "NULL" : kDates[i]) + "\n";
  }
  EXPECT_EQ(Query(out, "SELECT ID, ifnull(At, 'NULL') FROM Dates ORDER BY ID"), rows);
}

// A Binary column is written as an OLE Object is: hex or base64 text, SQL
// binary literals, SQLite BLOBs; a value of length 0 is null.
TEST_F(StoredValues, BinaryValuesAsBytes) {
  Result hex = Export("Blobs", {"--format", "jsonl"});
  EXPECT_EQ(hex.out,
            "{\"ID\":1,\"Key\":\"00ff0a\"}\n{\"ID\":2,\"Key\":null}\n"
            "{\"ID\":3,\"Key\":null}\n");
  Result base64 = Export("Blobs", {"--format", "csv", "--binary", "base64"});
  EXPECT_EQ(base64.out, "ID,Key\r\n1,AP8K\r\n2,\r\n3,\r\n");
  Result omit = Export("Blobs", {"--format", "csv", "--binary", "omit"});
  EXPECT_EQ(omit.out, "ID,Key\r\n1,\r\n2,\r\n3,\r\n");
  Result sql = Export("Blobs", {"--format", "sql", "--dialect", "postgres"});
  EXPECT_NE(sql.out.find("\n1\t\\\\x00ff0a\n"), std::string::npos) << sql.out;

  const std::string out = scratch_.Path("blobs.sqlite");
  ASSERT_EQ(RunCli({"convert", db_, "-o", out}).code, 0);
  EXPECT_EQ(Query(out, "SELECT ID, typeof(Key), hex(Key) FROM Blobs ORDER BY ID"),
            "1|blob|00FF0A\n2|null|\n3|null|\n");
  EXPECT_EQ(Query(out, "SELECT type FROM pragma_table_info('Blobs') WHERE name = 'Key'"), "BLOB\n");
}

// trace gives what the reader sends: by default a Currency's first four
// bytes (dataType 0) and a date before the base day as zeros; with
// --whole-values the 8 stored bytes of each (dataType 5 for Currency).
TEST_F(StoredValues, TraceAsksForWholeValuesOnlyWhenTold) {
  Result cut = RunCli({"trace", db_});
  Result whole = RunCli({"trace", db_, "--whole-values"});
  ASSERT_EQ(cut.code, 0);
  ASSERT_EQ(whole.code, 0);
  const auto npos = std::string::npos;
  EXPECT_NE(cut.out.find("name=\"Amount\" dataType=0 "), npos);
  EXPECT_NE(whole.out.find("name=\"Amount\" dataType=5 "), npos);
  // 214748.3648 is 2^31 ten-thousandths, 00 00 00 80 00 00 00 00.
  EXPECT_NE(cut.out.find("\nField 00000080\n"), npos);
  EXPECT_NE(whole.out.find("\nField 0000008000000000\n"), npos);
  // -1.25 is 00 00 00 00 00 00 f4 bf.
  EXPECT_EQ(cut.out.find("\nField 000000000000f4bf\n"), npos);
  EXPECT_NE(whole.out.find("\nField 000000000000f4bf\n"), npos);
}

// A newer-variant table whose catalog row holds no property column (it ends
// in a two-byte owner value) beside a table with display properties: every
// table is listed and the file is no incomplete one.
TEST(StoredValuesCatalog, ATableWithoutAPropertyColumnIsListed) {
  Scratch scratch;
  const std::string db = scratch.Path("owner.mdb");
  if (!WriteFixture(db,
                    "variant 2\ntable Owned owner-value\ncolumn A long\nrow 1\n"
                    "table Props\ncolumn B long width=1440\nrow 2\n")) {
    GTEST_SKIP() << "this build has no fixture writer";
  }
  Result r = RunCli({"tables", db});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Owned\nProps\n");
  EXPECT_EQ(r.err, "");
  Result cols = RunCli({"columns", db, "Owned"});
  EXPECT_EQ(cols.code, 0) << cols.err;
}

}  // namespace
