// Real databases from public sources (the shared corpus), read whole through
// the in-process host: every user table of the manifest as a section, in
// catalog order, its columns named and typed as listed, exactly the listed
// number of records, and no bail.
#include <gtest/gtest.h>

// iconv decodes the names in each file's code page; the Windows build has
// none, and the corpus is read there through the host's own tests.
#ifndef _WIN32
#include <iconv.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "test_host.h"

namespace {

using testhost::TestHost;

std::string CorpusDir() {
  std::string shared = testhost::SharedDir();
  return shared.empty() ? shared : shared + "/corpus";
}

// The bytes as UTF-8, read in the given code page.
std::string ToUtf8(const std::string &bytes, const std::string &codepage) {
  iconv_t cd = iconv_open("UTF-8", codepage.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return "<no iconv for " + codepage + ">";
  std::string out(bytes.size() * 4 + 4, '\0');
  char *in = const_cast<char *>(bytes.data());
  size_t inLeft = bytes.size();
  char *o = out.data();
  size_t outLeft = out.size();
  size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return "<not " + codepage + ">";
  out.resize(out.size() - outLeft);
  return out;
}

std::string FromHex(const std::string &hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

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

TEST(Corpus, EveryOldLayoutFileReadsWhole) {
  const std::string dir = CorpusDir();
  if (dir.empty()) GTEST_SKIP() << "the shared corpus folder is absent";
  std::ifstream in(dir + "/manifest.json");
  ASSERT_TRUE(in) << "no manifest in " << dir;
  const nlohmann::json manifest = nlohmann::json::parse(in);
  int files = 0;
  for (const auto &file : manifest) {
    if (file.value("layout", "") != "old") continue;
    ++files;
    const std::string name = file["file"];
    const std::string codepage = file["codepage"];
    SCOPED_TRACE(name);
    TestHost host(testhost::ReadFileBytes(dir + "/" + name));
    const auto &tables = file["user_tables"];
    int32_t open = host.Open();
    if (tables.empty()) {
      EXPECT_EQ(open, MDB_OPEN_NO_TABLES);
      continue;
    }
    ASSERT_EQ(open, MDB_OPEN_OK);

    std::vector<SeenTable> seen;
    bool needSection = true;
    for (int reads = 0; reads < 1000000; ++reads) {
      if (needSection) {
        host.ClearLines();
        ASSERT_TRUE(host.Section());
        seen.push_back(
            SeenTable{host.proc()->section.tableName, ColumnsOf(host.lines(), host.proc()), 0});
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
    ASSERT_EQ(seen.size(), tables.size());
    for (size_t i = 0; i < tables.size(); ++i) {
      const auto &want = tables[i];
      SCOPED_TRACE(want["name"].get<std::string>());
      EXPECT_EQ(seen[i].nameBytes, FromHex(want["name_bytes"]).substr(0, kTableNameMax));
      EXPECT_EQ(seen[i].records, want["rows"].get<int>());
      const auto &columns = want["columns"];
      ASSERT_EQ(seen[i].columns.size(), columns.size());
      for (size_t c = 0; c < columns.size(); ++c) {
        EXPECT_EQ(ToUtf8(seen[i].columns[c].first, codepage), columns[c][0].get<std::string>());
        EXPECT_EQ(seen[i].columns[c].second, columns[c][1].get<std::string>());
      }
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace

#endif  // _WIN32
