// The built `mdbfilter` with the built filter, on conformance databases of
// both variants: the host's open, variant, conversion and errors as a user
// meets them. Skipped while the filter cannot read a sound database yet (the
// conformance test says why).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_harness.h"

namespace {

using namespace clitest;

class RealFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!RealFilterReads()) GTEST_SKIP() << "the built filter does not read v1_basic.mdb yet";
  }
  std::string Db(const std::string &name) {
    return SharedDir() + "/conformance-next/" + name + ".mdb";
  }
  Scratch scratch_;
};

TEST_F(RealFilter, BothVariantsExportAndConvert) {
  for (const char *name : {"v1_basic", "v2_basic"}) {
    SCOPED_TRACE(name);
    Result csv = RunCli({"export", Db(name), "Customers"});
    ASSERT_EQ(csv.code, 0) << csv.err;
    std::vector<std::string> lines = Lines(csv.out);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "ID,Name,Qty,Price,Ratio,Born,Active,Notes");
    EXPECT_EQ(lines[1], "1,Ann Smith,3,12.5000,0.25,2000-01-01 12:00:00,1,first customer");
    EXPECT_EQ(lines[2], "2,Bob,-7,-3.7500,-1.5,1899-12-30 12:00:00,0,");

    std::string out = scratch_.Path(std::string(name) + ".sqlite");
    Result conv = RunCli({"convert", Db(name), "-o", out});
    ASSERT_EQ(conv.code, 0) << conv.err;
    EXPECT_EQ(Query(out, "SELECT count(*), sum(Qty), typeof(Price) FROM Customers"),
              Query(out, "SELECT 5, sum(Qty), 'real' FROM Customers"));
    EXPECT_EQ(Query(out, "SELECT Name, Born FROM Customers WHERE ID = 1"),
              "Ann Smith|2000-01-01 12:00:00\n");
  }
  Result info1 = RunCli({"info", Db("v1_basic")});
  Result info2 = RunCli({"info", Db("v2_basic")});
  EXPECT_NE(info1.out.find("variant: 1 (older)\n"), std::string::npos) << info1.out;
  EXPECT_NE(info2.out.find("variant: 2 (newer)\n"), std::string::npos) << info2.out;
  EXPECT_NE(info1.out.find("pages: 24\ntables: 1\nrows: 5\n"), std::string::npos) << info1.out;
}

TEST_F(RealFilter, DoubleByteTextIsDecodedInItsCodePage) {
  Result r = RunCli({"export", Db("charset_sjis"), "--charset", "0x13A40000", "--format", "jsonl"});
  ASSERT_EQ(r.code, 0) << r.err;
  // 0x8141 is the ideographic comma in Shift-JIS.
  EXPECT_NE(r.out.find("\"T\":\"\xE3\x80\x81"), std::string::npos) << r.out;
}

TEST_F(RealFilter, ParallelConversionPastADamagedFile) {
  Result r = RunCli({"convert", Db("v1_basic"), Db("bail_colname_41"), Db("v2_basic"),
                     Db("many_tables_v1"), "--output-dir", scratch_.Path("out")});
  EXPECT_EQ(r.code, 11);
  EXPECT_NE(r.err.find("mdbfilter: " + Db("bail_colname_41") +
                       ": damaged file: the reader gave up in table \"Names41\""),
            std::string::npos)
      << r.err;
  EXPECT_EQ(scratch_.List("out"), (std::vector<std::string>{"many_tables_v1.sqlite",
                                                            "v1_basic.sqlite", "v2_basic.sqlite"}));
  EXPECT_EQ(Query(scratch_.Path("out/v2_basic.sqlite"), "SELECT count(*) FROM Customers"), "5\n");
}

TEST_F(RealFilter, OpenResultsBecomeExitCodes) {
  struct Case {
    const char *name;
    int code;
    const char *message;
  } cases[] = {
      {"only_system_tables", 10, "the database has no user tables"},
      {"empty_file", 9, "shorter than five pages"},
      {"bail_colname_41", 11, "damaged file"},
  };
  for (const Case &c : cases) {
    Result r = RunCli({"tables", Db(c.name)});
    EXPECT_EQ(r.code, c.code) << c.name;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
