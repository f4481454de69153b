// Builds the call traces that the replaying stand-in filter plays: the same
// lines `mdbfilter trace` prints, so a script is also the trace it must give.
#ifndef MDBFILTER_TESTS_HOST_SCRIPT_H
#define MDBFILTER_TESTS_HOST_SCRIPT_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/trace_format.h"

namespace clitest {

struct FieldDef {
  std::string name;
  uint32_t dataType;
  uint32_t displayKind = 0;
  uint32_t displayArg = 0;
};

// Description shorthands.
inline FieldDef IntegerField(const std::string &n) {
  return {n, 0, 0, 0};
}
inline FieldDef YesNoField(const std::string &n) {
  return {n, 0, 8, 0};
}
inline FieldDef CurrencyField(const std::string &n) {
  return {n, 0, 1, 2};
}
inline FieldDef SingleField(const std::string &n) {
  return {n, 2, 4, 2};
}
inline FieldDef DoubleField(const std::string &n) {
  return {n, 4, 4, 2};
}
inline FieldDef DateField(const std::string &n) {
  return {n, 4, 5, 0x4688};
}
inline FieldDef TextField(const std::string &n, uint32_t size = 50) {
  return {n, 11, 0, size};
}
inline FieldDef MemoField(const std::string &n) {
  return {n, 12, 0, 255};
}
inline FieldDef BinaryField(const std::string &n) {
  return {n, 9, 0, 0};
}

class Script {
 public:
  Script &Open(int result) { return Line("open " + std::to_string(result)); }
  // columns: a "SectionColumns ..." line for the column table the section
  // block shows (no trace line: the stand-in filter takes it for itself).
  Script &Section(const std::string &name, const std::vector<FieldDef> &fields,
                  uint32_t charSet = 0, const std::string &columns = "") {
    Line("SectionType 2 0 0");
    char cs[32];
    std::snprintf(cs, sizeof cs, "CharSet 0x%08x", charSet);
    Line(cs);
    Line("SectionName " + Quote(name));
    Line("FieldInfoBegin");
    for (const FieldDef &f : fields) {
      bool text = f.dataType == 11 || f.dataType == 12;
      char tail[160];
      std::snprintf(tail, sizeof tail,
                    " dataType=%u displayKind=%u displayFlags=0x0 displayArg=%u storage=%d",
                    f.dataType, f.displayKind, f.displayArg, text ? 1 : 2);
      Line("FieldInfo width=12 name=" + Quote(f.name) + tail);
    }
    Line("FieldInfoEnd");
    if (!columns.empty()) Line(columns);
    return Line("DateBase 84 2415019 0 0");
  }
  Script &Int(int32_t v) { return Bytes(&v, 4); }
  Script &Single(float v) { return Bytes(&v, 4); }
  Script &Double(double v) { return Bytes(&v, 8); }
  Script &Null() { return Line("Field null"); }
  // Text as the reader sends it: one Char per byte, or per double-byte pair
  // when pairs says so.
  Script &Text(const std::string &bytes, bool pairs = false) {
    Line("TextBegin");
    for (size_t i = 0; i < bytes.size(); ++i) {
      unsigned c = static_cast<unsigned char>(bytes[i]);
      if (pairs && c >= 0x81 && i + 1 < bytes.size()) {
        c = c * 256 + static_cast<unsigned char>(bytes[++i]);
      }
      char line[16];
      std::snprintf(line, sizeof line, "Char 0x%04x", c);
      Line(line);
    }
    return Line("Special 13");
  }
  Script &Memo(const std::string &bytes) {
    size_t at = 0;
    do {
      size_t n = bytes.size() - at < 128 ? bytes.size() - at : 128;
      bool more = at + n < bytes.size();
      Line(std::string(at == 0 ? "VarField " : "VarFieldMore ") + std::to_string(n) +
           (more ? " 1 " : " 0 ") + Hex(bytes.data() + at, n));
      at += n;
    } while (at < bytes.size());
    return *this;
  }
  Script &Record() { return Line("Break 5 0"); }
  Script &SectionEnd() { return Line("Break 3 0"); }
  Script &End() { return Line("Break 2 0").Line("end"); }
  Script &Bail() { return Line("Bail 9").Line("bailed"); }
  Script &Line(const std::string &line) {
    text_ += line + "\n";
    return *this;
  }
  const std::string &text() const { return text_; }

  // The trace's own forms of bytes and strings.
  static std::string Hex(const void *p, size_t n) { return mdbtrace::Hex(p, n); }
  static std::string Quote(const std::string &s) { return mdbtrace::Quote(s); }

 private:
  Script &Bytes(const void *p, size_t n) { return Line("Field " + Hex(p, n)); }
  std::string text_;
};

}  // namespace clitest

#endif
