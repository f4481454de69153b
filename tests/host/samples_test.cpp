// The bundled samples: written from their descriptions in examples/ by the
// fixture writer, they convert and export as the README shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "rig/cli_harness.h"

namespace {

using namespace clitest;

// Both databases are written first into one scratch folder, and every later step reads them from
// there, so a failed write or conversion ends the test at its ASSERT.
TEST(Samples, WriteConvertAndExportAsTheReadmeShows) {
  const std::string tool = MDBFIXTURE_TOOL;
  if (tool.empty()) GTEST_SKIP() << "this build has no fixture writer";
  if (!RealFilterReads()) GTEST_SKIP() << "the built filter does not read v1_basic.mdb yet";
  Scratch scratch;
  for (const char *name : {"shop-older", "staff-newer"}) {
    // The single quotes keep a path with spaces as one argument in the shell that std::system
    // starts.
    std::string command = "'" + tool + "' '" + EXAMPLES_DIR + "/" + name + ".txt' '" +
                          scratch.Path(std::string(name) + ".mdb") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  std::string shop = scratch.Path("shop-older.mdb");
  std::string staff = scratch.Path("staff-newer.mdb");

  EXPECT_EQ(RunCli({"tables", shop, "--counts"}).out, "Customers\t3\nProducts\t3\nOrders\t2\n");
  // A field holding a comma or a quote is quoted, with inner quotes doubled, and a null is left
  // empty: Sugar has no Price, Weight or Ratio, hence four commas before its Stock of 200.
  EXPECT_EQ(RunCli({"export", shop, "Products"}).out,
            "Code,Title,Price,Weight,Ratio,Stock,Picture,Raw\r\n"
            "10,\"Tea, green\",4.5000,0.25,0.125,12,,\r\n"
            "11,\"Coffee \"\"dark\"\"\",12.9900,1.5,2.5,0,,\r\n"
            "12,Sugar,,,,200,,\r\n");
  // C3 A9 is é in UTF-8, so this checks the text's conversion without fixing the rest of the JSON
  // line.
  EXPECT_NE(RunCli({"export", shop, "Customers", "--format", "jsonl"}).out.find("Chlo\xC3\xA9"),
            std::string::npos);

  Result conv = RunCli({"convert", shop, "--output-dir", scratch.Path("out")});
  ASSERT_EQ(conv.code, 0) << conv.err;
  EXPECT_EQ(Query(scratch.Path("out/shop-older.sqlite"), "SELECT * FROM Orders"),
            "100|1|2000-01-05 18:00:00|17.49\n101|2|2000-01-06 06:00:00|NULL\n");

  Result info = RunCli({"info", staff});
  EXPECT_NE(info.out.find("variant: 2 (newer)\n"), std::string::npos) << info.out;
  // Each Japanese character takes three UTF-8 bytes, 15 in all.
  const std::string greetings =
      "ID,Language,Text\r\n1,Japanese,\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1"
      "\xE3\x81\xAF\r\n2,English,hello\r\n";
  EXPECT_EQ(RunCli({"export", staff, "Greetings", "--charset", "sjis"}).out, greetings);
#ifdef MDBFILTER_HOST_DETECT
  // Its five Japanese characters are enough for the detector's answer.
  Result detected = RunCli({"export", staff, "Greetings"});
  EXPECT_EQ(detected.out, greetings);
  // The notice goes to stderr, so the exported CSV on stdout stays the same as with --charset.
  EXPECT_EQ(detected.err,
            "mdbfilter: " + staff + ": text read as cp932 (detected); --codepage NAME to choose\n");
#endif
}

}  // namespace
