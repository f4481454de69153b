// The real later-layout reader on the shared databases of the later layouts:
// every table of the manifest with its row count, values in the host's
// written forms, and damaged copies (cut short, bits flipped in their first
// pages) that never take the reading past its limit or end it other than
// with a status of its own.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>

#include "reading/later/later_reader.h"
#include "system/host_error.h"

namespace {

using namespace mdbhost;
using namespace mdbhost::later;

std::string Shared() {
#ifdef MDBFILTER_SHARED_DIR
  std::ifstream probe(std::string(MDBFILTER_SHARED_DIR) + "/corpus-later/manifest.json");
  if (probe) return MDBFILTER_SHARED_DIR;
#endif
  return std::string();
}

#define REQUIRE_SHARED()                                         \
  do {                                                           \
    if (Shared().empty()) GTEST_SKIP() << "no shared databases"; \
  } while (false)

// Tables as "Name:rows", and the first row of each as written.
class Recorder : public TableConsumer {
 public:
  bool BeginTable(const TableInfo &) override { return true; }
  void Row(const TableInfo &table, Span<const Value> row) override {
    if (table.rows != 1) return;
    std::string line = table.name + ":";
    for (const Value &v : row) {
      char number[kNumberRoom];
      switch (v.type) {
        case Value::Type::kNull:
          line += "null";
          break;
        case Value::Type::kInteger:
        case Value::Type::kBoolean:
          line.append(number, FormatInteger(number, v.integer));
          break;
        case Value::Type::kCurrency:
          line.append(number, FormatCurrency(number, v.integer));
          break;
        case Value::Type::kReal:
          line.append(number, FormatReal(number, v.real));
          break;
        default:
          line += std::string(v.text).substr(0, 24);
      }
      line += "|";
    }
    firstRows.push_back(line);
  }
  void EndTable(const TableInfo &table) override {
    tables.push_back(table.name + ":" + std::to_string(table.rows) + (table.partial ? "*" : ""));
  }
  std::vector<std::string> tables;
  std::vector<std::string> firstRows;
};

struct Read {
  ExitCode code = ExitCode::kOk;
  std::string line;
  LaterSummary summary;
  double seconds = 0;
};

// Every value of every row, whole, and the longest memo.
class WholeRecorder : public TableConsumer {
 public:
  bool BeginTable(const TableInfo &) override { return true; }
  void Row(const TableInfo &table, Span<const Value> row) override {
    for (size_t i = 0; i < row.size(); ++i) {
      values += std::to_string(static_cast<int>(row[i].type)) + ":" + std::string(row[i].text) +
                ":" + std::to_string(row[i].integer) + ":" + std::to_string(row[i].real) + "|";
      if (table.columns[i].kind == FieldKind::kMemo) {
        longestMemo = std::max(longestMemo, row[i].text.size());
      }
    }
    values += "\n";
  }
  std::string values;
  size_t longestMemo = 0;
};

Read ReadFile(const std::string &path, TableConsumer &recorder, bool keepGoing = false,
              int silenceMs = kDefaultSilenceLimitMs, const char *program = LATER_READER) {
  LaterOptions options;
  options.program = program;
  options.binary = BinaryForm::kHex;
  options.keepGoing = keepGoing;
  options.silenceLimitMs = silenceMs;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0) << path;
  Read read;
  const auto start = std::chrono::steady_clock::now();
  try {
    read.summary = ReadLaterDatabase(fd, static_cast<uint64_t>(lseek(fd, 0, SEEK_END)), path,
                                     options, recorder);
    read.code = read.summary.problem;
    read.line = read.summary.problemLine;
  } catch (const HostError &e) {
    read.code = e.code();
    read.line = e.what();
  }
  read.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(fd);
  return read;
}

TEST(LaterLibrary, EveryTableOfTheManifestWithItsRowCount) {
  REQUIRE_SHARED();
  const std::string dir = Shared() + "/corpus-later/";
  nlohmann::json manifest = nlohmann::json::parse(std::ifstream(dir + "manifest.json"));
  const std::map<std::string, std::string> formats = {
      {"JET3", "Jet 3"}, {"JET4", "Jet 4"}, {"ACE12", "ACE 12"}};
  for (const auto &file : manifest) {
    SCOPED_TRACE(file["file"].get<std::string>());
    Recorder recorder;
    Read read = ReadFile(dir + file["file"].get<std::string>(), recorder);
    EXPECT_EQ(read.code, ExitCode::kOk) << read.line;
    std::vector<std::string> expected;
    for (const auto &t : file["tables"]) {
      expected.push_back(t["name"].get<std::string>() + ":" + std::to_string(t["rows"].get<int>()));
    }
    EXPECT_EQ(recorder.tables, expected);
    EXPECT_EQ(LaterFormatName(read.summary.hello.format), formats.at(file["format"]));
  }
  // The Jet 3 files of the older corpus, as the library's own tools count them.
  for (const char *name : {"acc95.mdb", "acc97.mdb"}) {
    Recorder recorder;
    Read read = ReadFile(Shared() + "/corpus/" + name, recorder);
    EXPECT_EQ(read.code, ExitCode::kOk) << read.line;
    EXPECT_EQ(recorder.tables, std::vector<std::string>{"Table1:1"}) << name;
    EXPECT_EQ(recorder.firstRows, std::vector<std::string>{"Table1:data|"}) << name;
    EXPECT_EQ(read.summary.hello.textCodePage, "windows-1252");
  }
}

TEST(LaterLibrary, ValuesInTheHostsWrittenForms) {
  REQUIRE_SHARED();
  Recorder nwind;
  ReadFile(Shared() + "/corpus-later/nwind.mdb", nwind);
  ASSERT_GE(nwind.firstRows.size(), 5u);
  // Currency exact, Single widened as written, Yes/No, text decoded from
  // the file's code page (Jet 3), an OLE object's bytes as hex.
  EXPECT_EQ(nwind.firstRows[0], "Order Details:10248|11|14.0000|12|0|");
  EXPECT_EQ(nwind.firstRows[2], "Products:1|Chai|1|1|10 boxes x 20 bags|18.0000|39|0|10|0|");
  EXPECT_EQ(nwind.firstRows[4],
            "Categories:1|Beverages|Soft drinks, coffees, te|151c2f00020000000d000e00|");
  Recorder dates;
  ReadFile(Shared() + "/corpus-later/DateTestDatabase.mdb", dates);
  ASSERT_EQ(dates.firstRows.size(), 1u);
  EXPECT_EQ(dates.firstRows[0],
            "DateTest:1|2021-12-02 00:00:00|2021-12-02 00:00:00|2021-12-02 00:00:00|Hello|Hello|");
}

// A memo longer than the reader's room makes it read the table again with
// more, and every value comes as with room to spare: the reader that begins
// with 64 bytes of room gives what the real one gives.
TEST(LaterLibrary, MemosLongerThanTheRoomComeWhole) {
  REQUIRE_SHARED();
  size_t longest = 0;
  for (const char *name : {"corpus-later/nwind.mdb", "corpus-later/DateTestDatabase.mdb",
                           "corpus-later/ASampleDatabase.accdb"}) {
    SCOPED_TRACE(name);
    WholeRecorder roomy, small;
    Read a = ReadFile(Shared() + "/" + name, roomy);
    Read b = ReadFile(Shared() + "/" + name, small, false, kDefaultSilenceLimitMs,
                      LATER_READER_SMALL_ROOM);
    EXPECT_EQ(a.code, ExitCode::kOk) << a.line;
    EXPECT_EQ(b.code, ExitCode::kOk) << b.line;
    EXPECT_EQ(roomy.values, small.values);
    longest = std::max(longest, small.longestMemo);
  }
  EXPECT_GT(longest, 64u * 4) << "no memo was read again";
}

// Damaged copies of each file: cut at a page, inside a page and before its
// catalog, and with bytes of its first pages changed. The reading ends on
// its own within the limit, with success or one of the statuses of a file
// that cannot be read.
TEST(LaterLibrary, DamagedCopiesNeverHangOrEndOtherThanWithAStatus) {
  REQUIRE_SHARED();
  const std::string dir = Shared() + "/corpus-later/";
  char scratch[] = "/tmp/mdbfilter-damaged-XXXXXX";
  ASSERT_NE(mkdtemp(scratch), nullptr);
  std::mt19937 random(27);
  const int silenceMs = 5000;
  for (const char *name : {"nwind.mdb", "DateTestDatabase.mdb", "ASampleDatabase.accdb"}) {
    std::ifstream in(dir + name, std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> copies;
    for (size_t cut : {whole.size() / 2, whole.size() / 2 + 100, size_t(4096 * 3), size_t(5000)}) {
      copies.push_back(whole.substr(0, cut));
    }
    for (int flip = 0; flip < 8; ++flip) {
      std::string copy = whole;
      for (int n = 0; n < 16; ++n)
        copy[random() % (4096 * 4)] ^= static_cast<char>(1 << (random() % 8));
      copies.push_back(copy);
    }
    for (size_t i = 0; i < copies.size(); ++i) {
      SCOPED_TRACE(std::string(name) + " copy " + std::to_string(i));
      const std::string path = std::string(scratch) + "/copy.mdb";
      std::ofstream(path, std::ios::binary) << copies[i];
      for (bool keepGoing : {false, true}) {
        Recorder recorder;
        Read read = ReadFile(path, recorder, keepGoing, silenceMs);
        EXPECT_LT(read.seconds, silenceMs / 1000.0 + 10);
        const bool known = read.code == ExitCode::kOk || read.code == ExitCode::kNotThisFormat ||
                           read.code == ExitCode::kNoUserTables ||
                           read.code == ExitCode::kDamaged || read.code == ExitCode::kIncomplete;
        EXPECT_TRUE(known) << static_cast<int>(read.code) << " " << read.line;
        if (i < 4) {
          EXPECT_NE(read.code, ExitCode::kOk) << "a cut copy read as whole";
        }
      }
    }
  }
  std::string cleanup = std::string("rm -rf ") + scratch;
  EXPECT_EQ(std::system(cleanup.c_str()), 0);
}

}  // namespace
