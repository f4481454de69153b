// What mdbfilter reads, and what it says it read: a path that is not a
// regular file is refused at once (a FIFO never blocks), "-" is standard
// input, and a file that is cut off or changes while it is read ends with
// exit 12 ("incomplete") instead of a success with tables or rows missing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <string>
#include <vector>

#include "rig/cli_harness.h"
#include "rig/script.h"

namespace {

using namespace clitest;

// Three tables of a few pages each, as the fixture writer lays them out.
const char *kThreeTables = R"(table Alpha
column ID long
column Name text 30
fill 600
table Beta
column ID long
column Note text 40
fill 600
table Gamma
column ID long
fill 600
)";

class HonestInput : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = scratch_.Path("three.mdb");
    if (!WriteFixture(db_, kThreeTables)) GTEST_SKIP() << "this build has no fixture writer";
    bytes_ = ReadFile(db_);
  }
  // A copy of the database cut to the first n bytes.
  std::string CutTo(size_t n) {
    std::string path = scratch_.Path("cut-" + std::to_string(n) + ".mdb");
    WriteFile(path, bytes_.substr(0, n));
    return path;
  }
  Scratch scratch_;
  std::string db_;
  std::string bytes_;
};

TEST_F(HonestInput, ASoundFileReadsWhole) {
  Result r = RunCli({"tables", db_, "--counts"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Alpha\t600\nBeta\t600\nGamma\t600\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(HonestInput, PathsThatAreNotRegularFilesAreRefusedAtOnce) {
  std::string fifo = scratch_.Path("fifo.mdb");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const char *command : {"tables", "trace", "info"}) {
    SCOPED_TRACE(command);
    auto start = std::chrono::steady_clock::now();
    Result r = RunCli({command, fifo});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err, "mdbfilter: " + fifo +
                         ": not a regular file (a FIFO, a device or a socket); give a database "
                         "file, or - for standard input\n");
  }
  Result convert = RunCli({"convert", fifo, db_, "--output-dir", scratch_.Path("out")});
  EXPECT_EQ(convert.code, 3) << "the batch goes on past the FIFO: " << convert.err;
  EXPECT_EQ(scratch_.List("out"), std::vector<std::string>{"three.sqlite"});
  EXPECT_EQ(RunCli({"tables", "/dev/zero"}).code, 3);
  EXPECT_EQ(RunCli({"tables", scratch_.dir()}).err,
            "mdbfilter: " + scratch_.dir() + ": is a directory\n");
}

TEST_F(HonestInput, ADashReadsTheDatabaseFromStandardInput) {
  Result r = RunCli({"tables", "-", "--counts"}, db_);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Alpha\t600\nBeta\t600\nGamma\t600\n");
  Result convert = RunCli({"convert", "-", "-o", scratch_.Path("in.sqlite")}, db_);
  ASSERT_EQ(convert.code, 0) << convert.err;
  EXPECT_EQ(Query(scratch_.Path("in.sqlite"), "SELECT count(*) FROM Gamma"), "600\n");
  EXPECT_EQ(RunCli({"convert", "-"}, db_).code, 2) << "standard input has no name to convert to";
  // -o - is standard output, as for export: the database's bytes, no file "-".
  Result piped = RunCli({"convert", "-", "-o", "-"}, db_);
  ASSERT_EQ(piped.code, 0) << piped.err;
  EXPECT_EQ(piped.out.compare(0, 16, std::string("SQLite format 3\0", 16)), 0);
  WriteFile(scratch_.Path("piped.sqlite"), piped.out);
  EXPECT_EQ(Query(scratch_.Path("piped.sqlite"), "SELECT count(*) FROM Beta"), "600\n");
  // export to one CSV first reads the file to count its tables, then again
  // for the rows: both reads see the same standard input.
  EXPECT_EQ(RunCli({"export", "-"}, db_).err,
            "mdbfilter: -: a csv output holds one table; name one TABLE or use --output-dir DIR\n");
  std::string one = scratch_.Path("one.mdb");
  ASSERT_TRUE(WriteFixture(one, "table Solo\ncolumn ID long\nrow 7\nrow 8\n"));
  Result csv = RunCli({"export", "-"}, one);
  ASSERT_EQ(csv.code, 0) << csv.err;
  EXPECT_EQ(csv.out, "ID\r\n7\r\n8\r\n");
  // Cut off on the way in, it is as incomplete as a cut file.
  std::string cut = CutTo(bytes_.size() / 2);
  EXPECT_EQ(RunCli({"tables", "-"}, cut).code, 12);
}

TEST_F(HonestInput, ACutOffFileIsIncompleteAndWritesNothing) {
  struct Case {
    size_t size;
    const char *says;
  } cases[] = {
      {bytes_.size() / 2, "lies beyond"},
      {bytes_.size() - 2048, "lies beyond"},
      {bytes_.size() - 100, "not a whole number of 2048-byte pages"},
  };
  const Result whole = RunCli({"tables", db_});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    std::string cut = CutTo(c.size);
    const bool wholePages = c.size % 2048 == 0;
    for (const char *command : {"tables", "info", "schema"}) {
      Result r = RunCli({command, cut});
      // tables and schema read no records, so data pages that are gone are
      // not missed; a size that is no whole number of pages always is.
      if (wholePages && std::string(command) != "info") {
        EXPECT_EQ(r.code, 0) << command << ": " << r.err;
        if (std::string(command) == "tables") {
          EXPECT_EQ(r.out, whole.out);
        }
        continue;
      }
      EXPECT_EQ(r.code, 12) << command << ": " << r.err;
      EXPECT_NE(r.err.find(": incomplete"), std::string::npos) << r.err;
      EXPECT_NE(
          r.err.find(std::string(command) == "info" ? c.says
                                                    : "not a whole number of 2048-byte pages"),
          std::string::npos)
          << r.err;
      EXPECT_EQ(Lines(r.err).size(), 1u) << "one line says what is missing";
    }
    std::string out = scratch_.Path("out-" + std::to_string(c.size));
    Result conv = RunCli({"convert", cut, "--output-dir", out});
    EXPECT_EQ(conv.code, 12) << conv.err;
    EXPECT_TRUE(scratch_.List("out-" + std::to_string(c.size)).empty()) << "no output at all";
    Result exp = RunCli({"export", cut, "--output-dir", out + "-csv"});
    EXPECT_EQ(exp.code, 12) << exp.err;
  }
}

TEST_F(HonestInput, AFileCutBeforeItsCatalogIsIncompleteNotEmpty) {
  // The fixed pages are there, the object catalog's rows are not.
  std::string cut = CutTo(5 * 2048);
  Result r = RunCli({"tables", cut});
  EXPECT_EQ(r.code, 12) << r.err;
  EXPECT_NE(r.err.find("before the first pages of its catalogs"), std::string::npos) << r.err;
}

TEST(HonestTables, ATableWithoutItsColumnDescriptionsIsNotCountedAsConverted) {
  Scratch scratch;
  Script s;
  s.Open(0).Section("Kept", {IntegerField("n")}).Int(1).Record().SectionEnd();
  s.Section("Empty", {}).SectionEnd();
  s.Section("Lost", {}).Record().Record().Record();
  s.End();
  std::string db = scratch.Path("lost.mdb");
  WriteReplayDatabase(db, s.text());
  Result r = RunReplay({"convert", db, "-o", scratch.Path("lost.sqlite")});
  EXPECT_EQ(r.code, 12) << r.err;
  EXPECT_NE(r.err.find("table \"Empty\" has no columns"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\"Lost\": 3 records without column descriptions"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("converted"), std::string::npos) << "not reported as converted";
  EXPECT_EQ(scratch.List(), std::vector<std::string>{"lost.mdb"}) << "no SQLite file";
}

}  // namespace
