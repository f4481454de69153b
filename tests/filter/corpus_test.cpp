// Real databases from public sources (the shared corpus), read whole through
// the in-process host: every user table of the manifest as a section, in
// catalog order, its columns named and typed as listed, exactly the listed
// number of records, and no bail.
#include <gtest/gtest.h>

// iconv decodes the names in each file's code page; the Windows build has
// none.
#ifndef _WIN32
#include <string>

#include "rig/corpus_manifest.h"
#include "rig/test_host.h"

namespace {

using testhost::TestHost;

const char *TypeName(uint8_t type) {
  switch (type) {
    case kTypeYesNo:
      return "YesNo";
    case kTypeByte:
      return "Byte";
    case kTypeInteger:
      return "Integer";
    case kTypeLong:
      return "Long";
    case kTypeCurrency:
      return "Currency";
    case kTypeSingle:
      return "Single";
    case kTypeDouble:
      return "Double";
    case kTypeDateTime:
      return "DateTime";
    case kTypeBinary:
      return "Binary";
    case kTypeText:
      return "Text";
    case kTypeOle:
      return "OLE";
    case kTypeMemo:
      return "Memo";
    default:
      return "?";
  }
}

struct SeenTable {
  std::string nameBytes;
  std::vector<std::pair<std::string, std::string>> columns;  // name bytes, type
  int records = 0;
};

// The bytes of a quoted trace string (the form of name="...").
std::string Unquote(const std::string &quoted) {
  std::string out;
  for (size_t i = 1; i + 1 < quoted.size(); ++i) {
    if (quoted[i] != '\\') {
      out += quoted[i];
    } else if (quoted[i + 1] == 'x') {
      out += static_cast<char>(std::stoi(quoted.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += quoted[++i];
    }
  }
  return out;
}

// The columns of the section just started: names from its FieldInfo lines,
// types from the column table, in the order they were described.
std::vector<std::pair<std::string, std::string>> ColumnsOf(const testhost::Lines &lines,
                                                           const VwProcData *proc) {
  std::vector<std::string> names;
  for (const std::string &line : lines) {
    if (line.rfind("FieldInfo ", 0) != 0) continue;
    size_t from = line.find(" name=\"") + 6;
    size_t to = line.find("\" dataType=");
    names.push_back(Unquote(line.substr(from, to + 1 - from)));
  }
  std::vector<std::pair<std::string, std::string>> out;
  const VwSectionData &s = proc->section;
  for (int c = 0; c < kColumnEntries && out.size() < names.size(); ++c) {
    if (proc->save.dbFormat == kDbFormatNewer && s.columns[c].name[0] == '\0') continue;
    out.emplace_back(names[out.size()], TypeName(s.columns[c].type));
  }
  return out;
}

// What the display properties of the real files give: the variant (files
// of the newer one are known by the property values on their long-value
// chain) and how many columns get a width other than the default.
struct KnownFile {
  const char *file;
  uint16_t variant;
  int widthsSet;
};
constexpr KnownFile kKnownFiles[] = {
    {"wzstruc2.mda", kDbFormatNewer, 25},
    {"KATOFLIA.MDB", kDbFormatNewer, 0},
    {"SYNTET.MDB", kDbFormatOlder, 0},
};

int WidthsSet(const testhost::Lines &lines) {
  int n = 0;
  for (const std::string &line : lines) {
    if (line.rfind("FieldInfo ", 0) == 0 && line.rfind("FieldInfo width=12 ", 0) != 0) ++n;
  }
  return n;
}

TEST(Corpus, EveryOldLayoutFileReadsWhole) {
  const std::string dir = corpus::Dir(testhost::SharedDir());
  if (dir.empty()) GTEST_SKIP() << "the shared corpus folder (with its manifest.json) is absent";
  int files = 0;
  for (const corpus::File &file : corpus::LoadManifest(dir)) {
    if (!file.oldLayout) continue;
    ++files;
    SCOPED_TRACE(file.file);
    TestHost host(testhost::ReadFileBytes(dir + "/" + file.file));
    int32_t open = host.Open();
    if (file.tables.empty()) {
      EXPECT_EQ(open, MDB_OPEN_NO_TABLES);
      continue;
    }
    ASSERT_EQ(open, MDB_OPEN_OK);

    std::vector<SeenTable> seen;
    int widthsSet = 0;
    bool needSection = true;
    for (int reads = 0; reads < 1000000; ++reads) {
      if (needSection) {
        host.ClearLines();
        ASSERT_TRUE(host.Section());
        seen.push_back(
            SeenTable{host.proc()->section.tableName, ColumnsOf(host.lines(), host.proc()), 0});
        widthsSet += WidthsSet(host.lines());
        needSection = false;
      }
      host.ClearLines();
      ASSERT_TRUE(host.Read());
      for (const std::string &line : host.lines()) {
        if (line == "Break 5 0") ++seen.back().records;
      }
      int32_t last = host.TakeLastBreak();
      if (last == MDB_BREAK_EOF) break;
      needSection = last == MDB_BREAK_SECTION;
    }
    EXPECT_FALSE(host.bailed());
    for (const KnownFile &known : kKnownFiles) {
      if (file.file != known.file) continue;
      EXPECT_EQ(host.proc()->save.dbFormat, known.variant);
      EXPECT_EQ(widthsSet, known.widthsSet);
    }
    ASSERT_EQ(seen.size(), file.tables.size());
    for (size_t i = 0; i < file.tables.size(); ++i) {
      const corpus::Table &want = file.tables[i];
      SCOPED_TRACE(want.name);
      EXPECT_EQ(seen[i].nameBytes, want.nameBytes.substr(0, kTableNameMax));
      EXPECT_EQ(seen[i].records, want.rows);
      ASSERT_EQ(seen[i].columns.size(), want.columns.size());
      for (size_t c = 0; c < want.columns.size(); ++c) {
        EXPECT_EQ(corpus::ToUtf8(seen[i].columns[c].first, file.codepage), want.columns[c].name);
        EXPECT_EQ(seen[i].columns[c].second, want.columns[c].type);
      }
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace

#endif  // _WIN32
