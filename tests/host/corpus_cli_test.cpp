// The shared corpus of real databases through the built `mdbfilter`, as a
// user runs it: every user table of the manifest listed in catalog order with
// its row count, its columns named and typed, converted into SQLite with the
// same tables, rows and UTF-8 names, exported as CSV that parses back to the
// same rows and columns; and the files of later layouts, or files that are
// no database, refused with one line that says why.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "rig/cli_harness.h"
#include "rig/corpus_manifest.h"

namespace {

using namespace clitest;

// The column types of `schema --dialect mysql`, the dialect that tells the
// Access types apart best (only Binary and OLE share one).
const std::map<std::string, std::string> kMysqlTypes = {
    {"YesNo", "BOOLEAN"}, {"Byte", "TINYINT UNSIGNED"},  {"Integer", "SMALLINT"},
    {"Long", "INT"},      {"Currency", "DECIMAL(19,4)"}, {"Single", "FLOAT"},
    {"Double", "DOUBLE"}, {"DateTime", "DATETIME"},      {"Text", "VARCHAR("},
    {"Memo", "LONGTEXT"}, {"OLE", "LONGBLOB"},           {"Binary", "LONGBLOB"},
};

struct SchemaTable {
  std::string name;
  std::vector<std::pair<std::string, std::string>> columns;  // name, type
};

// The tables of `schema --dialect mysql` output, each with its columns.
std::vector<SchemaTable> ParseMysqlSchema(const std::string &text) {
  std::vector<SchemaTable> tables;
  for (const std::string &line : Lines(text)) {
    if (line.rfind("CREATE TABLE `", 0) == 0) {
      size_t from = line.find('`') + 1;
      tables.push_back({line.substr(from, line.rfind('`') - from), {}});
    } else if (line.rfind("  `", 0) == 0 && !tables.empty()) {
      size_t close = line.find('`', 3);
      std::string type = line.substr(close + 2);
      if (!type.empty() && type.back() == ',') type.pop_back();
      tables.back().columns.emplace_back(line.substr(3, close - 3), type);
    }
  }
  return tables;
}

// CSV as RFC 4180 has it: fields split at commas, records at line ends
// (CRLF or LF) outside quotes, quoted fields with "" for a quote.
std::vector<std::vector<std::string>> ParseCsv(const std::string &text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  bool any = false;  // the record has begun
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = any = true;
    } else if (c == ',') {
      record.push_back(field);
      field.clear();
      any = true;
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      record.push_back(field);
      records.push_back(record);
      record.clear();
      field.clear();
      any = false;
    } else {
      field += c;
      any = true;
    }
  }
  if (any) {
    record.push_back(field);
    records.push_back(record);
  }
  return records;
}

// The text format of PostgreSQL's COPY, as COPY FROM reads it: records at
// LF, fields at tab, a field equal to \N is null (nullopt), and in others
// \b \f \n \r \t \v, \ooo (octal, 1 to 3 digits), \xhh (1 or 2 digits) and a
// backslash before any other character (itself).
using CopyField = std::pair<bool, std::string>;  // null, text
std::vector<std::vector<CopyField>> ParseCopyText(const std::string &text) {
  std::vector<std::vector<CopyField>> records;
  size_t at = 0;
  auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::vector<CopyField> record;
    size_t from = at;
    while (true) {
      size_t tab = text.find('\t', from);
      if (tab == std::string::npos || tab > end) tab = end;
      std::string raw = text.substr(from, tab - from);
      CopyField field{raw == "\\N", std::string()};
      for (size_t i = 0; !field.first && i < raw.size(); ++i) {
        char c = raw[i];
        if (c != '\\' || i + 1 == raw.size()) {
          field.second += c;
          continue;
        }
        char e = raw[++i];
        static const std::string kLetters = "bfnrtv", kBytes = "\b\f\n\r\t\v";
        if (kLetters.find(e) != std::string::npos) {
          field.second += kBytes[kLetters.find(e)];
        } else if (isOctal(e)) {
          int v = e - '0';
          for (int k = 0; k < 2 && i + 1 < raw.size() && isOctal(raw[i + 1]); ++k) {
            v = v * 8 + (raw[++i] - '0');
          }
          field.second += static_cast<char>(v);
        } else if (e == 'x' && i + 1 < raw.size() &&
                   std::isxdigit(static_cast<unsigned char>(raw[i + 1]))) {
          int v = 0;
          for (int k = 0;
               k < 2 && i + 1 < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[i + 1]));
               ++k) {
            char h = raw[++i];
            v = v * 16 +
                (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (h | 0x20) - 'a' + 10);
          }
          field.second += static_cast<char>(v);
        } else {
          field.second += e;
        }
      }
      record.push_back(field);
      if (tab == end) break;
      from = tab + 1;
    }
    records.push_back(record);
    at = end + 1;
  }
  return records;
}

bool IsUtf8(const std::string &s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    }
    i += n;
  }
  return true;
}

std::string SqlName(const std::string &name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

class CorpusCli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = corpus::Dir(SharedDir());
    if (dir_.empty()) GTEST_SKIP() << "the shared corpus folder (with its manifest.json) is absent";
    for (const corpus::File &f : corpus::LoadManifest(dir_)) {
      if (f.oldLayout) oldLayout_.push_back(f);
    }
    ASSERT_FALSE(oldLayout_.empty());
  }
  std::string Path(const corpus::File &f) const { return dir_ + "/" + f.file; }

  std::string dir_;
  std::vector<corpus::File> oldLayout_;
  Scratch scratch_;
};

TEST_F(CorpusCli, TablesAndSchemaAreTheManifests) {
  for (const corpus::File &f : oldLayout_) {
    SCOPED_TRACE(f.file);
    Result tables = RunCli({"tables", Path(f), "--counts", "--codepage", f.codepage});
    if (f.tables.empty()) {
      EXPECT_EQ(tables.code, 10);
      EXPECT_NE(tables.err.find("no user tables"), std::string::npos) << tables.err;
      continue;
    }
    ASSERT_EQ(tables.code, 0) << tables.err;
    EXPECT_EQ(tables.err, "");
    std::vector<std::string> listed;
    for (const corpus::Table &t : f.tables) {
      listed.push_back(corpus::WholeName(t, f.codepage) + "\t" + std::to_string(t.rows));
    }
    EXPECT_EQ(Lines(tables.out), listed);

    Result schema = RunCli({"schema", Path(f), "--dialect", "mysql", "--codepage", f.codepage});
    ASSERT_EQ(schema.code, 0) << schema.err;
    std::vector<SchemaTable> seen = ParseMysqlSchema(schema.out);
    ASSERT_EQ(seen.size(), f.tables.size()) << schema.out;
    for (size_t i = 0; i < seen.size(); ++i) {
      const corpus::Table &want = f.tables[i];
      SCOPED_TRACE(want.name);
      EXPECT_EQ(seen[i].name, corpus::WholeName(want, f.codepage));
      ASSERT_EQ(seen[i].columns.size(), want.columns.size());
      for (size_t c = 0; c < want.columns.size(); ++c) {
        EXPECT_EQ(seen[i].columns[c].first, want.columns[c].name);
        const std::string &type = kMysqlTypes.at(want.columns[c].type);
        EXPECT_EQ(seen[i].columns[c].second.substr(0, type.size()), type)
            << want.columns[c].name << " " << want.columns[c].type;
      }
    }
  }
}

TEST_F(CorpusCli, ConvertGivesTheManifestsTablesAndRowsInUtf8) {
  for (const corpus::File &f : oldLayout_) {
    if (f.tables.empty()) continue;
    SCOPED_TRACE(f.file);
    const std::string out = scratch_.Path(f.file + ".sqlite");
    Result conv = RunCli({"convert", Path(f), "-o", out, "--codepage", f.codepage});
    ASSERT_EQ(conv.code, 0) << conv.err;
    std::string names;
    for (const corpus::Table &t : f.tables) names += corpus::WholeName(t, f.codepage) + "\n";
    EXPECT_EQ(Query(out, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
              names);
    for (const corpus::Table &t : f.tables) {
      const std::string table = SqlName(corpus::WholeName(t, f.codepage));
      SCOPED_TRACE(t.name);
      EXPECT_EQ(Query(out, "SELECT count(*) FROM " + table), std::to_string(t.rows) + "\n");
      std::string columns;
      for (const corpus::Column &c : t.columns) columns += c.name + "\n";
      EXPECT_EQ(Query(out, "SELECT name FROM pragma_table_info('" +
                               corpus::WholeName(t, f.codepage) + "') ORDER BY cid"),
                columns);
      for (const corpus::Column &c : t.columns) {
        if (c.type != "Text" && c.type != "Memo") continue;
        std::string text = Query(out, "SELECT " + SqlName(c.name) + " FROM " + table);
        EXPECT_TRUE(IsUtf8(text)) << c.name;
        EXPECT_EQ(Query(out, "SELECT count(*) FROM " + table + " WHERE typeof(" + SqlName(c.name) +
                                 ") NOT IN ('text', 'null')"),
                  "0\n")
            << c.name;
      }
    }
  }
}

// What the Access 2.0 add-in holds as the reader now gives it: its OLE
// logo (3342 bytes in two long-value parts) as a BLOB, and no text of
// length 0 anywhere: a missing text or memo is NULL.
TEST_F(CorpusCli, ConvertKeepsOleValuesAndMissingTextIsNull) {
  const corpus::File *add = nullptr;
  for (const corpus::File &f : oldLayout_) {
    if (f.file == "wzstruc2.mda") add = &f;
  }
  if (add == nullptr) GTEST_SKIP() << "wzstruc2.mda is not in the corpus";
  const std::string out = scratch_.Path("wzstruc2.sqlite");
  Result conv = RunCli({"convert", Path(*add), "-o", out});
  ASSERT_EQ(conv.code, 0) << conv.err;
  EXPECT_EQ(Query(out, "SELECT typeof(Val9), length(Val9) FROM USysAddIns WHERE Val9 IS NOT NULL"),
            "blob|3342\n");
  for (const corpus::Table &t : add->tables) {
    const std::string table = SqlName(corpus::WholeName(t, add->codepage));
    for (const corpus::Column &c : t.columns) {
      if (c.type != "Text" && c.type != "Memo") continue;
      EXPECT_EQ(Query(out, "SELECT count(*) FROM " + table + " WHERE " + SqlName(c.name) + " = ''"),
                "0\n")
          << t.name << "." << c.name;
    }
  }
}

TEST_F(CorpusCli, CsvOfEveryTableParsesBackToItsRowsAndColumns) {
  for (const corpus::File &f : oldLayout_) {
    if (f.tables.empty()) continue;
    SCOPED_TRACE(f.file);
    const std::string dir = scratch_.Path(f.file + "-csv");
    Result csv = RunCli(
        {"export", Path(f), "--format", "csv", "--output-dir", dir, "--codepage", f.codepage});
    ASSERT_EQ(csv.code, 0) << csv.err;
    for (const corpus::Table &t : f.tables) {
      SCOPED_TRACE(t.name);
      auto records = ParseCsv(ReadFile(dir + "/" + corpus::WholeName(t, f.codepage) + ".csv"));
      ASSERT_EQ(records.size(), static_cast<size_t>(t.rows) + 1);
      std::vector<std::string> header;
      for (const corpus::Column &c : t.columns) header.push_back(c.name);
      EXPECT_EQ(records[0], header);
      for (size_t r = 1; r < records.size(); ++r) {
        ASSERT_EQ(records[r].size(), t.columns.size()) << "record " << r;
      }
    }
  }
}

// The TSV of every table is COPY's text format: read back with COPY's rules
// it gives each record whole, with the values the CSV export holds (where
// the CSV has an empty field, a null).
TEST_F(CorpusCli, TsvOfEveryTableReadsBackWithCopysRules) {
  for (const corpus::File &f : oldLayout_) {
    if (f.tables.empty()) continue;
    SCOPED_TRACE(f.file);
    const std::string dir = scratch_.Path(f.file + "-tsv");
    for (const char *format : {"tsv", "csv"}) {
      Result r = RunCli(
          {"export", Path(f), "--format", format, "--output-dir", dir, "--codepage", f.codepage});
      ASSERT_EQ(r.code, 0) << r.err;
    }
    for (const corpus::Table &t : f.tables) {
      SCOPED_TRACE(t.name);
      const std::string base = dir + "/" + corpus::WholeName(t, f.codepage);
      auto copy = ParseCopyText(ReadFile(base + ".tsv"));
      auto csv = ParseCsv(ReadFile(base + ".csv"));
      ASSERT_EQ(copy.size(), static_cast<size_t>(t.rows) + 1);
      ASSERT_EQ(csv.size(), copy.size());
      for (size_t r = 0; r < copy.size(); ++r) {
        ASSERT_EQ(copy[r].size(), t.columns.size()) << "record " << r;
        for (size_t c = 0; c < copy[r].size(); ++c) {
          const CopyField &field = copy[r][c];
          EXPECT_EQ(field.first ? std::string() : field.second, csv[r][c])
              << "record " << r << " column " << c;
          EXPECT_FALSE(!field.first && field.second.empty()) << "an empty text is a null";
        }
      }
    }
  }
}

// The later layouts name themselves (and a build without the later-layout
// reader refuses them); a real database cut short, or one whose catalog
// pages do not name a catalog, is no database of this layout.
TEST_F(CorpusCli, WhatIsNoDatabaseOfThisLayoutIsRefusedInOneLine) {
  const std::string katoflia = ReadFile(dir_ + "/KATOFLIA.MDB");
  ASSERT_GT(katoflia.size(), 5u * 2048);
  std::string noCatalog = katoflia;
  noCatalog[3 * 2048 + 12] = noCatalog[3 * 2048 + 13] = 0;
  WriteFile(scratch_.Path("four-pages.mdb"), katoflia.substr(0, 4 * 2048));
  WriteFile(scratch_.Path("no-catalog.mdb"), noCatalog);
  struct Case {
    std::string path;
    std::vector<std::string> said;
  } cases[] = {
#ifndef MDBFILTER_LATER_LAYOUTS
      {dir_ + "/acc95.mdb",
       {"later Access layout", "\"Standard Jet DB\"", "this build", "older layout"}},
      {dir_ + "/acc97.mdb",
       {"later Access layout", "\"Standard Jet DB\"", "this build", "older layout"}},
#endif
      {scratch_.Path("four-pages.mdb"), {"not a database", "shorter than five pages"}},
      {scratch_.Path("no-catalog.mdb"), {"not a database", "pages 3 and 4"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    Result r = RunCli({"tables", c.path});
    EXPECT_EQ(r.code, 9);
    EXPECT_EQ(r.out, "");
    ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("mdbfilter: " + c.path + ": ", 0), 0u) << r.err;
    for (const std::string &s : c.said) EXPECT_NE(r.err.find(s), std::string::npos) << r.err;
  }
}

}  // namespace

// A real file cut off at a page boundary anywhere in its first half is
// incomplete, never "no user tables" or "not a database": cuts before the
// catalogs' first row pages, and cuts of a small file whose table is
// defined on page 23, the page the variant test reads too.
TEST_F(CorpusCli, AFileCutAtAPageBoundaryIsIncomplete) {
  constexpr size_t kPage = 2048;
  constexpr size_t kFirstCut = 5;  // fewer pages are no database of this layout
  constexpr size_t kDenseUpTo = 24;
  constexpr size_t kStepAfter = 8;
  for (const corpus::File &f : oldLayout_) {
    if (f.tables.empty()) continue;
    SCOPED_TRACE(f.file);
    const std::string bytes = ReadFile(Path(f));
    const size_t pages = bytes.size() / kPage;
    for (size_t k = kFirstCut; k <= pages / 2; k += k < kDenseUpTo ? 1 : kStepAfter) {
      SCOPED_TRACE(k);
      const std::string cut = scratch_.Path("cut.mdb");
      WriteFile(cut, bytes.substr(0, k * kPage));
      Result r = RunCli({"tables", cut});
      EXPECT_EQ(r.code, 12) << r.err;
      EXPECT_NE(r.err.find(": incomplete: the file ends at byte " + std::to_string(k * kPage)),
                std::string::npos)
          << r.err;
    }
  }
}
