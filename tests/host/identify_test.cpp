// The host's own look at a file before the filter opens it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "io/file_stream.h"
#include "reading/identify.h"
#include "rig/cli_harness.h"
#include "system/host_error.h"

namespace {

using namespace mdbhost;

// A file of `pages` pages with the catalog pages 3 and 4 named as asked, and
// the row counts of the catalogs' first pages.
std::string LayoutFile(size_t pages, int objectFirst, int columnFirst, int objectRows,
                       int columnRows = 1) {
  // Zero bytes everywhere else, so a case differs from a sound file only in the fields set below.
  std::string f(pages * 2048, '\0');
  // Page 4 has to exist before its bytes are written: with four pages the string is 8192 bytes
  // long and page 4 would start at offset 8192, just past its end.
  if (pages > 4) {
    // Each page number takes two bytes, low byte first, at offset 12 of its page. 40000 is 0x9C40,
    // so 0x40 goes to byte 6156 and 0x9C to byte 6157.
    f[3 * 2048 + 12] = static_cast<char>(objectFirst & 0xFF);
    f[3 * 2048 + 13] = static_cast<char>(objectFirst >> 8);
    f[4 * 2048 + 12] = static_cast<char>(columnFirst & 0xFF);
    f[4 * 2048 + 13] = static_cast<char>(columnFirst >> 8);
  }
  // Writes a row count, low byte first, at offset 8 of a page: 1014 is 0x03F6, stored as F6 03.
  auto rows = [&f, pages](int page, int count) {
    // A case may name a page outside the file on purpose, such as page 9 of 8. Its count is then
    // dropped, as writing it would run past the string.
    if (page <= 0 || static_cast<size_t>(page) >= pages) return;
    f[page * 2048 + 8] = static_cast<char>(count & 0xFF);
    f[page * 2048 + 9] = static_cast<char>(count >> 8);
  };
  rows(objectFirst, objectRows);
  rows(columnFirst, columnRows);
  return f;
}

TEST(Identify, RefusesWhatCannotBeADatabaseOfThisLayout) {
  clitest::Scratch scratch;
  std::string later = LayoutFile(8, 5, 6, 1);
  // Copies the 15 characters without the closing null, filling bytes 4 to 18. Byte 20, the
  // version, stays 0.
  std::memcpy(&later[4], "Standard ACE DB", 15);
  // Each case changes one thing about the sound file, and several come in pairs that fix a limit.
  // Page 9 of 8 reads as a file cut off, while page 40000 is no database at all; 1014 rows are
  // still accepted and 1015 are not; a column catalog may have no rows, an object catalog may not.
  struct Case {
    const char *name;
    std::string bytes;
    Identification::Kind kind;
    // A fragment to be found somewhere in the reason, not the whole text.
    const char *reason;
  } cases[] = {
      {"sound", LayoutFile(8, 5, 6, 1), Identification::Kind::kOlderLayout, ""},
      {"empty", "", Identification::Kind::kNotDatabase, "shorter than five pages"},
      {"four pages", LayoutFile(4, 0, 0, 0), Identification::Kind::kNotDatabase, "five pages"},
      {"later", later, Identification::Kind::kLaterLayout, "\"Standard ACE DB\""},
      {"catalog past the end: cut off", LayoutFile(8, 9, 6, 1), Identification::Kind::kIncomplete,
       "before the first pages of its catalogs"},
      {"catalog past any database", LayoutFile(8, 40000, 6, 1), Identification::Kind::kNotDatabase,
       "pages 3 and 4"},
      {"catalog on a fixed page", LayoutFile(8, 2, 6, 1), Identification::Kind::kNotDatabase,
       "pages 3 and 4"},
      {"object catalog without rows", LayoutFile(8, 5, 6, 0), Identification::Kind::kNotDatabase,
       "pages 3 and 4"},
      {"column catalog without rows", LayoutFile(8, 5, 6, 1, 0), Identification::Kind::kOlderLayout,
       ""},
      {"row table past the page", LayoutFile(8, 5, 6, 1015), Identification::Kind::kNotDatabase,
       "pages 3 and 4"},
      {"row table filling the page", LayoutFile(8, 5, 6, 1014), Identification::Kind::kOlderLayout,
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one path, so the bytes must be written before the stream of this round opens
    // it.
    clitest::WriteFile(scratch.Path("f"), c.bytes);
    FileStream stream(scratch.Path("f"));
    Identification id = Identify(stream);
    EXPECT_EQ(id.kind, c.kind);
    EXPECT_NE(id.reason.find(c.reason), std::string::npos) << id.reason;
  }
}

// A later layout is refused by the name its users know: the Access that
// writes it and the format, with the version byte as a detail.
TEST(Identify, ALaterLayoutIsNamedAsItsUsersKnowIt) {
  clitest::Scratch scratch;
  struct Case {
    const char *signature;
    uint8_t version;
    // The middle part of the message, which changes with signature and version; the text around it
    // is added in the comparison below.
    const char *named;
  } cases[] = {
      {"Standard Jet DB", 0,
       "Access 95/97, the Jet 3 format (\"Standard Jet DB\", version byte 0)"},
      {"Standard Jet DB", 1,
       "Access 2000-2003, the Jet 4 format (\"Standard Jet DB\", version byte 1)"},
      {"Standard ACE DB", 2,
       "Access 2007 and later, the ACE format (\"Standard ACE DB\", version byte 2)"},
      {"Standard ACE DB", 5,
       "Access 2007 and later, the ACE format (\"Standard ACE DB\", version byte 5)"},
      {"Standard Jet DB", 9,
       "an Access version mdbfilter does not know, the Jet format (\"Standard Jet DB\", version "
       "byte 9)"},
  };
  for (const Case &c : cases) {
    // Starts from the layout that the test above identifies as the older one, so the signature and
    // version byte alone make it a later one.
    std::string later = LayoutFile(8, 5, 6, 1);
    std::memcpy(&later[4], c.signature, 15);
    later[20] = static_cast<char>(c.version);
    clitest::WriteFile(scratch.Path("f"), later);
    FileStream stream(scratch.Path("f"));
    Identification id = Identify(stream);
    EXPECT_EQ(id.kind, Identification::Kind::kLaterLayout);
    // Compares the whole reason, so a change of wording in Identify has to be made here too.
    EXPECT_EQ(id.reason, std::string("a database of a later Access layout: ") + c.named +
                             "; mdbfilter reads only the older layout of Access 1.x and 2.0 "
                             "(2048-byte pages)");
  }
}

TEST(Identify, TheLaterLayoutsOfTheCorpusAreNamed) {
  std::string shared = clitest::SharedDir();
  if (shared.empty()) GTEST_SKIP() << "the shared folder is absent";
  const struct {
    const char *file, *named;
  } later[] = {
      {"corpus/acc95.mdb", "Access 95/97, the Jet 3 format"},
      {"corpus/acc97.mdb", "Access 95/97, the Jet 3 format"},
      {"corpus-later/nwind.mdb", "Access 95/97, the Jet 3 format"},
      {"corpus-later/DateTestDatabase.mdb", "Access 2000-2003, the Jet 4 format"},
      {"corpus-later/ASampleDatabase.accdb", "Access 2007 and later, the ACE format"},
  };
  for (const auto &l : later) {
    std::string path = shared + "/" + l.file;
    // An empty read counts as an absent file. The skip returns from the test, so the files after
    // it and the older ones below are not looked at.
    if (!clitest::ReadFile(path).size()) GTEST_SKIP() << path << " is absent";
    FileStream stream(path);
    Identification id = Identify(stream);
    EXPECT_EQ(id.kind, Identification::Kind::kLaterLayout) << l.file;
    EXPECT_NE(id.reason.find(l.named), std::string::npos) << id.reason;
  }
  // The counterpart: real files of the older layout must not be taken for later ones.
  for (const char *name :
       {"conformance-next/v1_basic.mdb", "corpus/KATOFLIA.MDB", "corpus/wzstruc2.mda"}) {
    FileStream stream(shared + "/" + name);
    EXPECT_EQ(Identify(stream).kind, Identification::Kind::kOlderLayout) << name;
  }
}

// What a build without the later-layout reader answers for a later layout
// (the Windows build, or one without libmdb): the one line says which layout
// it is and that this build reads only the older one.
TEST(Identify, ALaterLayoutIsRefusedByNameWhereItIsNotRead) {
  clitest::Scratch scratch;
  std::string later = LayoutFile(8, 5, 6, 1);
  std::memcpy(&later[4], "Standard Jet DB", 15);
  // With the Jet signature, version byte 1 selects the Access 2000-2003 name expected below; 0
  // would give Access 95/97.
  later[20] = 1;
  clitest::WriteFile(scratch.Path("later.mdb"), later);
  FileStream stream(scratch.Path("later.mdb"));
  try {
    RequireOlderLayout(stream);
    // Reached only if nothing was thrown; without it a call that accepts the file would let the
    // test pass.
    FAIL() << "a later layout passed for the older one";
  } catch (const HostError &e) {
    EXPECT_EQ(e.code(), ExitCode::kNotThisFormat);
    // The text is the file's path, the same reason Identify gives for this signature and version,
    // and then the note about this build.
    EXPECT_EQ(std::string(e.what()),
              scratch.Path("later.mdb") +
                  ": a database of a later Access layout: Access 2000-2003, the Jet 4 format "
                  "(\"Standard Jet DB\", version byte 1); mdbfilter reads only the older layout "
                  "of Access 1.x and 2.0 (2048-byte pages): this build has no later-layout "
                  "reader");
  }
}

}  // namespace
