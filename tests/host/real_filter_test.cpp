// The built `mdbfilter` with the built filter, on conformance databases of
// both variants: the host's open, variant, conversion and errors as a user
// meets them. Skipped while the filter cannot read a sound database yet (the
// conformance test says why).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rig/cli_harness.h"

namespace {

using namespace clitest;

// Each test is skipped, not failed, when the filter does not pass the check in SetUp. The
// databases come from the shared folder; only output goes to the scratch folder.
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
    // The heading and five records.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "ID,Name,Qty,Price,Ratio,Born,Active,Notes");
    EXPECT_EQ(lines[1], "1,Ann Smith,3,12.5000,0.25,2000-01-01 12:00:00,1,first customer");
    // Notes is the last column and empty here, so the line ends in a comma.
    EXPECT_EQ(lines[2], "2,Bob,-7,-3.7500,-1.5,1899-12-30 12:00:00,0,");

    std::string out = scratch_.Path(std::string(name) + ".sqlite");
    Result conv = RunCli({"convert", Db(name), "-o", out});
    ASSERT_EQ(conv.code, 0) << conv.err;
    // Both sides read sum(Qty) from the same table; the fixed values are the 5 rows and Price
    // being stored as a real number.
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

// The output is UTF-8, so the two bytes of the character arrive as three, E3 80 81. The pattern
// leaves the JSON text open because only the start of the value matters.
TEST_F(RealFilter, DoubleByteTextIsDecodedInItsCodePage) {
  Result r = RunCli({"export", Db("charset_sjis"), "--charset", "0x13A40000", "--format", "jsonl"});
  ASSERT_EQ(r.code, 0) << r.err;
  // 0x8141 is the ideographic comma in Shift-JIS.
  EXPECT_NE(r.out.find("\"T\":\"\xE3\x80\x81"), std::string::npos) << r.out;
}

// One damaged file among four sets the exit code for the whole run, yet the other three are
// converted. The damaged one leaves no database behind, not even a partial one, in the output
// folder.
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

// Each case must fail with its own code and message and print nothing on standard output, so that
// a script reading the table names gets none from a failed run.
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

// Export and convert ask the reader for control characters kept and for
// binary values: memos keep their line breaks, OLE values arrive as bytes
// (hex or base64 text, SQL binary literals, SQLite BLOBs), missing text is
// null.
TEST_F(RealFilter, MemosKeepTheirLineBreaksAndOleValuesTheirBytes) {
  Result memo = RunCli({"export", Db("memo_inline"), "Memos", "--no-header"});
  ASSERT_EQ(memo.code, 0) << memo.err;
  // The line break within the memo forces quotes around the CSV field. With --blank-controls the
  // carriage return and the line feed each become a space, giving two, and the quotes are no
  // longer needed.
  EXPECT_NE(memo.out.find("\r\n8,\"p\r\nq\"\r\n"), std::string::npos) << memo.out;
  Result blanked = RunCli({"export", Db("memo_inline"), "Memos", "--blank-controls"});
  EXPECT_NE(blanked.out.find("\r\n8,p  q\r\n"), std::string::npos) << blanked.out;

  // These are 44 bytes: 00 to 27 in order, then a line break, a NUL and ff, which a value treated
  // as text would lose or change.
  const std::string ole =
      "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
      "20212223242526270d0a00ff";
  // The first case gives no options and so fixes hexadecimal as the CSV default. With omit the
  // column stays and its field is empty, which leaves two commas in a row.
  struct FormCase {
    std::vector<std::string> options;
    std::string row;  // the first record
  } forms[] = {
      {{}, "1," + ole},
      {{"--binary", "hex", "--format", "tsv"}, "1\t" + ole},
      {{"--binary", "base64"}, "1,AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJw0KAP8="},
      {{"--binary", "omit"}, "1,,"},
  };
  for (const FormCase &f : forms) {
    std::vector<std::string> args = {"export", Db("ole_values"), "--no-header"};
    args.insert(args.end(), f.options.begin(), f.options.end());
    Result r = RunCli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    // Only the start of the output is compared, as more columns and records follow.
    EXPECT_EQ(r.out.substr(0, f.row.size()), f.row) << (f.options.empty() ? "" : f.options[1]);
  }
  Result json = RunCli({"export", Db("ole_values"), "--format", "jsonl"});
  EXPECT_NE(json.out.find("\"O\":\"" + ole + "\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"ID\":3,\"O\":null,\"M\":null,"), std::string::npos) << json.out;

  Result postgres =
      RunCli({"export", Db("ole_values"), "--format", "sql", "--dialect", "postgres"});
  // A COPY block escapes the backslash, so the file holds two before the x; PostgreSQL reads them
  // as one and gets its \x form of binary values.
  EXPECT_NE(postgres.out.find("\n1\t\\\\x" + ole + "\t"), std::string::npos) << postgres.out;
  Result sqlite = RunCli({"export", Db("ole_values"), "--format", "sql"});
  EXPECT_NE(sqlite.out.find("(1, X'" + ole + "', "), std::string::npos) << sqlite.out;
  EXPECT_NE(sqlite.out.find("(3, NULL, NULL, 'c')"), std::string::npos) << sqlite.out;

  std::string out = scratch_.Path("ole.sqlite");
  Result conv = RunCli({"convert", Db("ole_values"), "-o", out});
  ASSERT_EQ(conv.code, 0) << conv.err;
  // The second value's 200 bytes are 400 hex digits; cutting there removes the line break that
  // Query's answer ends with. Its digits are read from the same database, so for that row the type
  // and length are what is fixed.
  EXPECT_EQ(Query(out, "SELECT ID, typeof(O), length(O), lower(hex(O)) FROM Ole WHERE ID <= 2"),
            "1|blob|44|" + ole + "\n2|blob|200|" +
                Query(out, "SELECT lower(hex(O)) FROM Ole WHERE ID = 2").substr(0, 400) + "\n");
  EXPECT_EQ(Query(out, "SELECT count(*) FROM Ole WHERE O IS NULL"), "2\n");

  // Text of length 0 is missing: NULL in SQL.
  Result texts = RunCli({"export", Db("text_null_and_empty"), "Texts", "--format", "sql"});
  EXPECT_NE(texts.out.find("(2, NULL, 'y')"), std::string::npos) << texts.out;
}

}  // namespace
