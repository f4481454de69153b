// The shared corpus of real databases and its manifest.json, as both the
// in-process corpus test and the command-line corpus test read them: for
// each file its layout and code page, and for the old-layout files the user
// tables in catalog order with their row counts and columns.
#ifndef MDBFILTER_TESTS_CORPUS_MANIFEST_H
#define MDBFILTER_TESTS_CORPUS_MANIFEST_H

#include <iconv.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace corpus {

struct Column {
  std::string name;  // UTF-8
  std::string type;  // "Text", "Long", "YesNo", ...
};

struct Table {
  std::string name;       // UTF-8
  std::string nameBytes;  // as stored in the file
  int rows = 0;
  std::vector<Column> columns;
};

struct File {
  std::string file;
  std::string codepage;  // empty for the later layouts
  bool oldLayout = false;
  std::vector<Table> tables;
};

inline std::string FromHex(const std::string &hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

// The bytes as UTF-8, read in the given code page; a marked text when they
// are not of it.
inline std::string ToUtf8(const std::string &bytes, const std::string &codepage) {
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

// The whole name, as the host shows it.
inline std::string WholeName(const Table &t, const std::string &codepage) {
  return ToUtf8(t.nameBytes, codepage);
}

// The corpus folder under the shared folder; "" when it has no manifest.
inline std::string Dir(const std::string &shared) {
  if (shared.empty()) return shared;
  std::string dir = shared + "/corpus";
  return std::ifstream(dir + "/manifest.json") ? dir : std::string();
}

inline std::vector<File> LoadManifest(const std::string &dir) {
  std::ifstream in(dir + "/manifest.json");
  const nlohmann::json manifest = nlohmann::json::parse(in);
  std::vector<File> files;
  for (const auto &f : manifest) {
    File file;
    file.file = f["file"];
    file.oldLayout = f.value("layout", "") == "old";
    if (f["codepage"].is_string()) file.codepage = f["codepage"];
    for (const auto &t : f.value("user_tables", nlohmann::json::array())) {
      Table table;
      table.name = t["name"];
      table.nameBytes = FromHex(t["name_bytes"]);
      table.rows = t["rows"];
      for (const auto &c : t["columns"]) table.columns.push_back({c[0], c[1]});
      file.tables.push_back(table);
    }
    files.push_back(file);
  }
  return files;
}

}  // namespace corpus

#endif
