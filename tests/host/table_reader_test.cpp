// The table reader, driven through the events a session hands it: each
// field's kind from its description and the section's column table, values
// of every kind from their calls, records shorter or longer than their
// fields, binary values in the form asked for, and a table given up in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/trace_format.h"
#include "reading/table_reader.h"
#include "text/code_page.h"

namespace {

using namespace mdbhost;

FieldInfoRecord Field(const char *name, uint32_t dataType, uint32_t displayKind = 0) {
  FieldInfoRecord info{};
  std::strncpy(info.name, name, sizeof info.name);
  info.dataType = dataType;
  info.displayKind = displayKind;
  return info;
}

std::string Shown(const Value &v) {
  switch (v.type) {
    case Value::Type::kNull:
      return "null";
    case Value::Type::kInteger:
      return "int " + std::to_string(v.integer);
    case Value::Type::kBoolean:
      return "bool " + std::to_string(v.integer);
    case Value::Type::kCurrency:
      return "currency " + std::to_string(v.integer);
    case Value::Type::kReal:
      return "real " + std::to_string(v.real);
    case Value::Type::kDate:
      return "date " + std::string(v.text);
    case Value::Type::kText:
      return "text " + std::string(v.text);
    case Value::Type::kBytes:
      return "bytes " + mdbtrace::Hex(v.text.data(), v.text.size());
  }
  return "?";
}

// Every call of the reader as a line.
class Recorder : public TableConsumer {
 public:
  std::vector<std::string> lines;
  bool BeginTable(const TableInfo &t) override {
    std::string line = "begin " + t.outputName;
    for (const ColumnInfo &c : t.columns) line += std::string(" ") + KindName(c.kind);
    lines.push_back(line);
    return true;
  }
  void Row(const TableInfo &, Span<const Value> values) override {
    std::string line = "row";
    for (const Value &v : values) line += " | " + Shown(v);
    lines.push_back(line);
  }
  void EndTable(const TableInfo &t) override {
    lines.push_back("end " + t.outputName + " " + std::to_string(t.rows) +
                    (t.partial ? " partial" : ""));
  }
};

// A reader with its decoder and consumer, and the events of a section.
struct ReaderRig {
  explicit ReaderRig(const char *codePage = "windows-1252", BinaryForm binary = BinaryForm::kHex)
      : decoder(codePage), reader(recorder, decoder, binary) {}

  void Section(const char *name, const std::vector<FieldInfoRecord> &fields,
               const SectionColumns &columns = SectionColumns()) {
    reader.SectionType(2, 0, 0);
    reader.CharSet(0);
    reader.SectionName(name);
    reader.FieldInfoBegin();
    for (const FieldInfoRecord &f : fields) reader.FieldInfo(f);
    reader.FieldInfoEnd();
    reader.DateBase(84, MDB_DATE_BASE_JULIAN, 0, 0);
    reader.SectionStarted(columns);
  }
  template <typename T>
  void Put(T v) {
    reader.Field(&v);
  }
  void Text(const std::vector<uint32_t> &characters) {
    reader.TextBegin();
    for (uint32_t c : characters) reader.Char(c);
    reader.Special(13);
  }
  void Record() { reader.Break(MDB_BREAK_RECORD, 0); }
  void End() { reader.Break(MDB_BREAK_EOF, 0); }

  Recorder recorder;
  TextDecoder decoder;
  TableReader reader;
};

TEST(Values, FieldKindsFollowTheDescription) {
  struct Case {
    uint32_t dataType, displayKind;
    FieldKind kind;
  } cases[] = {
      {0, 0, FieldKind::kInteger},    {0, 2, FieldKind::kInteger}, {0, 8, FieldKind::kBoolean},
      {0, 1, FieldKind::kCurrency},   {2, 4, FieldKind::kSingle},  {4, 4, FieldKind::kDouble},
      {4, 0x688, FieldKind::kDouble}, {4, 5, FieldKind::kDate},    {11, 0, FieldKind::kText},
      {12, 0, FieldKind::kMemo},      {9, 0, FieldKind::kEmpty},   {77, 0, FieldKind::kEmpty},
  };
  for (const Case &c : cases) {
    FieldInfoRecord info{};
    info.dataType = c.dataType;
    info.displayKind = c.displayKind;
    EXPECT_EQ(KindOf(info), c.kind) << c.dataType << "/" << c.displayKind;
  }
}

// The column table settles Yes/No, Currency and the integers, and finds a
// variable-length date described as text; a table that disagrees with any
// description is not taken at all.
TEST(TableReader, TheColumnTableSettlesTheKindsItAgreesWith) {
  const std::vector<FieldInfoRecord> fields = {
      Field("Flag", MDB_DATA_INTEGER), Field("Money", MDB_DATA_INTEGER),
      Field("Count", MDB_DATA_INTEGER, 8), Field("When", MDB_DATA_TEXT)};
  struct Case {
    const char *what;
    std::vector<uint8_t> types;  // of the column table's entries
    const char *begin;
  } cases[] = {
      {"agrees",
       {MDB_ACCESS_YES_NO, MDB_ACCESS_CURRENCY, MDB_ACCESS_LONG, MDB_ACCESS_DATE_TIME},
       "begin T yes/no currency integer date/time"},
      {"a text entry for an integer field",
       {MDB_ACCESS_YES_NO, MDB_ACCESS_TEXT, MDB_ACCESS_LONG, MDB_ACCESS_DATE_TIME},
       "begin T integer integer yes/no text"},
      {"no table", {}, "begin T integer integer yes/no text"},
  };
  for (const Case &c : cases) {
    SectionColumns columns;
    columns.dbFormat = MDB_VARIANT_OLDER;
    for (size_t i = 0; i < c.types.size(); ++i) columns.block.columns[i].type = c.types[i];
    ReaderRig rig;
    rig.Section("T", fields, columns);
    rig.End();
    EXPECT_EQ(rig.recorder.lines, (std::vector<std::string>{c.begin, "end T 0"})) << c.what;
  }
}

TEST(TableReader, ValuesOfEveryKindFromTheirCalls) {
  ReaderRig rig;
  rig.Section("Every", {Field("I", MDB_DATA_INTEGER), Field("B", MDB_DATA_INTEGER, 8),
                        Field("C", MDB_DATA_INTEGER, 1), Field("S", MDB_DATA_SINGLE),
                        Field("D", MDB_DATA_DOUBLE), Field("W", MDB_DATA_DOUBLE, 5),
                        Field("T", MDB_DATA_TEXT), Field("M", MDB_DATA_MEMO),
                        Field("O", MDB_DATA_EMPTY), Field("V", MDB_DATA_TEXT)});
  rig.Put<int32_t>(-7);
  rig.Put<int32_t>(-1);
  rig.Put<int32_t>(12345);
  rig.Put<float>(0.5f);
  rig.Put<double>(2.25);
  rig.Put<double>(36526.75);
  rig.Text({'h', 'i', 0xE9});
  rig.reader.VarField("me", 2, 1);
  rig.reader.VarFieldMore("mo", 2, 0);
  rig.reader.VarField("\x01\xFF", 2, 0);
  rig.Put<double>(1.5);  // a text field whose value comes as a field: a date
  rig.Record();
  // Null values, and a date outside the years 1 to 9999.
  rig.reader.Field(nullptr);
  for (int i = 0; i < 4; ++i) rig.reader.Field(nullptr);
  rig.Put<double>(1e9);
  rig.Record();
  rig.End();
  EXPECT_EQ(rig.recorder.lines,
            (std::vector<std::string>{
                "begin Every integer yes/no currency single double date/time text memo binary "
                "text",
                "row | int -7 | bool 1 | currency 12345 | real 0.500000 | real 2.250000 | date "
                "2000-01-01 18:00:00 | text hi\xC3\xA9 | text memo | text 01ff | date 1899-12-31 "
                "12:00:00",
                "row | null | null | null | null | null | null | null | null | null | null",
                "end Every 2"}));
}

// A record shorter than its fields has nulls for the rest; values past the
// last field are dropped; values that come without their record break are
// a record all the same at the section's end.
TEST(TableReader, RecordsShorterOrLongerThanTheirFields) {
  ReaderRig rig;
  rig.Section("Two", {Field("A", MDB_DATA_INTEGER), Field("B", MDB_DATA_TEXT)});
  rig.Put<int32_t>(1);
  rig.Record();
  rig.Put<int32_t>(2);
  rig.Text({'x'});
  rig.Put<int32_t>(3);
  rig.Text({'y'});
  rig.Record();
  rig.Put<int32_t>(4);
  rig.reader.Break(MDB_BREAK_SECTION, 0);
  EXPECT_EQ(rig.recorder.lines,
            (std::vector<std::string>{"begin Two integer text", "row | int 1 | null",
                                      "row | int 2 | text x", "row | int 4 | null", "end Two 3"}));
}

// Characters above 0xFF are double-byte ones, read in the code page.
TEST(TableReader, DoubleByteCharactersAreTheirTwoBytes) {
  ReaderRig rig(DefaultCodePage(MDB_CHARSET_SHIFT_JIS).c_str());
  rig.Section("\x83\x65", {Field("\x82\xA0", MDB_DATA_TEXT)});
  rig.Text({0x82A0, 'A', 0x8365});
  rig.Record();
  rig.End();
  EXPECT_EQ(rig.recorder.lines, (std::vector<std::string>{"begin \xE3\x83\x86 text",
                                                          "row | text \xE3\x81\x82"
                                                          "A\xE3\x83\x86",
                                                          "end \xE3\x83\x86 1"}));
}

// OLE values arrive as chunks of a field described as binary: as hex or
// base64 text, as bytes, or not at all.
TEST(TableReader, BinaryValuesTakeTheFormAskedFor) {
  struct Case {
    BinaryForm form;
    const char *shown;
  } cases[] = {
      {BinaryForm::kHex, "text 610062"},
      {BinaryForm::kBase64, "text YQBi"},
      {BinaryForm::kBytes, "bytes 610062"},
      {BinaryForm::kOmit, "null"},
  };
  for (const Case &c : cases) {
    ReaderRig rig("windows-1252", c.form);
    rig.Section("Ole", {Field("O", MDB_DATA_EMPTY)});
    rig.reader.VarField("a", 1, 1);
    rig.reader.VarFieldMore(std::string("\0b", 2).c_str(), 2, 0);
    rig.Record();
    ASSERT_EQ(rig.recorder.lines.size(), 2u);
    EXPECT_EQ(rig.recorder.lines[1], std::string("row | ") + c.shown);
  }
}

// A table the filter gave up in keeps its complete records and drops the
// one cut short; one given up in while its fields were described is no
// table at all.
TEST(TableReader, ATableGivenUpInKeepsItsCompleteRecords) {
  ReaderRig rig;
  rig.Section("Cut", {Field("A", MDB_DATA_INTEGER), Field("B", MDB_DATA_MEMO)});
  rig.Put<int32_t>(1);
  rig.reader.VarField("x", 1, 0);
  rig.Record();
  rig.Put<int32_t>(2);
  rig.reader.VarField("half", 4, 1);
  rig.reader.AbandonTable();
  rig.reader.SectionType(2, 0, 0);
  rig.reader.SectionName("Described");
  rig.reader.FieldInfoBegin();
  rig.reader.FieldInfo(Field("A", MDB_DATA_INTEGER));
  rig.reader.AbandonTable();
  rig.Section("Next", {Field("A", MDB_DATA_INTEGER)});
  rig.End();
  EXPECT_EQ(rig.recorder.lines,
            (std::vector<std::string>{"begin Cut integer memo", "row | int 1 | text x",
                                      "end Cut 1 partial", "begin Next integer", "end Next 0"}));
  EXPECT_EQ(rig.reader.tablesSeen(), 2);
}

}  // namespace
