// Whole databases from open to the end-of-file break: the conformance
// databases against their expected traces.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_host.h"

namespace {

using testhost::Lines;

std::string ReadText(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The display fields of a description with dataType 9 are not compared.
std::string Comparable(const std::string &line) {
  // Such a line is cut just before " displayKind=", so the fields ahead of it still count; a line
  // without that word stays whole, since substr with npos takes the rest.
  if (line.rfind("FieldInfo ", 0) == 0 && line.find(" dataType=9 ") != std::string::npos) {
    return line.substr(0, line.find(" displayKind="));
  }
  return line;
}

Lines ComparableLines(const Lines &lines) {
  Lines out;
  for (const std::string &l : lines) out.push_back(Comparable(l));
  return out;
}

// Words are read in pairs, an option and its value; pairs with another name are passed over, and
// an empty text leaves the defaults.
testhost::Options OptionsFromArgs(const std::string &args) {
  testhost::Options o;
  std::istringstream in(args);
  std::string word;
  while (in >> word) {
    std::string value;
    in >> value;
    // Base 0 takes hexadecimal too: "0x10" gives 16, while the break answer below is read as
    // decimal.
    if (word == "--charset") o.charSet = static_cast<uint32_t>(std::stoul(value, nullptr, 0));
    if (word == "--break-answer") o.recordBreakAnswer = static_cast<uint32_t>(std::stoul(value));
  }
  return o;
}

TEST(Databases, ConformanceTracesFromOpenToEnd) {
  const std::string dir = testhost::SharedDir();
  if (dir.empty()) GTEST_SKIP() << "no shared folder";
  for (const auto &e : std::filesystem::directory_iterator(dir + "/conformance")) {
    if (e.path().extension() != ".mdb") continue;
    std::filesystem::path base = e.path();
    // Without an argument this drops ".mdb", so "a.mdb" leads to "a.args" and "a.trace".
    base.replace_extension();
    std::string argsPath = base.string() + ".args";
    testhost::Options options =
        OptionsFromArgs(std::filesystem::exists(argsPath) ? ReadText(argsPath) : "");
    testhost::TestHost host(testhost::ReadFileBytes(e.path().string()), options);
    Lines want = testhost::SplitLines(ReadText(base.string() + ".trace"));
    // EXPECT rather than ASSERT, so that one mismatch does not end the loop over the remaining
    // databases.
    EXPECT_EQ(ComparableLines(host.RunAll()), ComparableLines(want)) << e.path();
  }
}

}  // namespace
