// One database read whole for a command, and what it makes of a file that
// changes under it.
#include <gtest/gtest.h>

#include <unistd.h>
#include <string>

#include "reading/database_reader.h"
#include "reading/filter_library.h"
#include "rig/cli_harness.h"
#include "system/host_error.h"

namespace {

using namespace mdbhost;

// A consumer that cuts the file it is given at the first record.
class CuttingConsumer : public TableConsumer {
 public:
  explicit CuttingConsumer(std::string path) : path_(std::move(path)) {}
  bool BeginTable(const TableInfo &) override { return true; }
  void Row(const TableInfo &, Span<const Value>) override {
    if (rows_++ == 0) {
      EXPECT_EQ(truncate(path_.c_str(), 6 * 2048), 0);
    }
  }

 private:
  std::string path_;
  int rows_ = 0;
};

TEST(DatabaseReader, AFileThatShrinksWhileItIsReadIsIncomplete) {
  clitest::Scratch scratch;
  std::string db = scratch.Path("shrinks.mdb");
  if (!clitest::WriteFixture(db,
                             "table A\ncolumn ID long\nfill 500\n"
                             "table B\ncolumn ID long\nfill 500\n")) {
    GTEST_SKIP() << "this build has no fixture writer";
  }
  FilterLibrary library(FilterLibrary::DefaultPath());
  CuttingConsumer consumer(db);
  try {
    ReadDatabase(library, db, ReadOptions(), consumer);
    ADD_FAILURE() << "a file that shrank was read as complete";
  } catch (const HostError &e) {
    EXPECT_EQ(e.code(), ExitCode::kIncomplete);
    EXPECT_NE(std::string(e.what()).find("the file changed while it was read"), std::string::npos)
        << e.what();
  }
}

}  // namespace
