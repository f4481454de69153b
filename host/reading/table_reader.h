// Turns the filter's output calls into tables and records for the writers:
// a table begins with its section (name and field descriptions), each record
// is one value per field (the record's n-th value belongs to the n-th field),
// and a record ends with its record break.
//
// Nothing is allocated per value: text is gathered in one reusable byte
// buffer, converted to UTF-8 into the record's own text store, and handed on
// as views that live until the next record.
#ifndef MDBFILTER_HOST_TABLE_READER_H
#define MDBFILTER_HOST_TABLE_READER_H

#include <cstdint>
#include <string>
#include <vector>

#include "reading/catalog_name.h"
#include "reading/filter_session.h"
#include "system/span.h"
#include "text/code_page.h"
#include "text/names.h"
#include "text/value_text.h"

namespace mdbhost {

struct ColumnInfo {
  std::string name;        // as in the file, in UTF-8
  std::string outputName;  // unique within the table
  FieldInfoRecord info{};
  FieldKind kind = FieldKind::kEmpty;
  uint8_t accessType = 0;  // from the section's column table; 0 when unknown
  // The rest of its column table entry, when accessType is known: the
  // declared size and the display format (code and flags, 0xFFFF none).
  uint8_t accessSize = 0;
  uint16_t format = 0xFFFF;
  uint32_t formatFlags = 0;
};

struct TableInfo {
  int index = 0;           // 0 for the file's first table
  std::string name;        // the whole name (see WholeTableName), UTF-8
  std::string cutName;     // as the filter announced it (at most 16 bytes), UTF-8
  std::string outputName;  // unique within the file
  std::vector<ColumnInfo> columns;
  uint32_t charSet = 0;
  uint64_t rows = 0;     // records so far; all of them at EndTable
  bool partial = false;  // the reader gave up inside the table (a salvage)
  // The consumer asked to pass over the rest (PassOverRest): rows counts
  // only the records before that.
  bool passedOver = false;
};

// Per table: BeginTable, then Row for each record (when its values are
// wanted), then EndTable. PassOverRest is asked right after BeginTable and
// after every record (after its Row when there is one); answering true passes
// over the rest of the table: none of its further records is read, so they
// cost nothing and a damaged one is never met, and EndTable follows with
// `passedOver` set. Asked at the start, the table costs only its description:
//   bool PassOverRest(const TableInfo &) override { return true; }   // names
//   bool PassOverRest(const TableInfo &t) override { return t.rows >= n; }
class TableConsumer {
 public:
  virtual ~TableConsumer() = default;
  // Answers whether the table's records are wanted as values; when not, the
  // records are only counted.
  virtual bool BeginTable(const TableInfo &table) = 0;
  virtual void Row(const TableInfo &, Span<const Value>) {}
  virtual void EndTable(const TableInfo &) {}
  // True: the rest of this table is not wanted (see above).
  virtual bool PassOverRest(const TableInfo &) { return false; }
};

class TableReader : public FilterEvents {
 public:
  // binary: the form of OLE values that the reader sends as binary values.
  TableReader(TableConsumer &consumer, TextDecoder &decoder, BinaryForm binary = BinaryForm::kOmit);
  // Where whole table names are read; without it tables keep the names the
  // filter announces.
  void set_catalogPages(PageSource source) { catalogPages_ = std::move(source); }

  // The table being read (its section has begun), or null.
  const TableInfo *current() const { return inTable_ || inSection_ ? &table_ : nullptr; }
  int tablesSeen() const { return tablesSeen_; }
  // Takes the whole name of the table whose section is being started from
  // its catalog row (once per section). A section the filter gave up in
  // before its fields were complete gets it from here.
  void TakeWholeName(const VwSectionData &block);
  // The filter gave up inside the current table: its complete records are
  // kept, a record cut short is dropped, and the table ends as partial.
  void AbandonTable();

  void SectionType(int32_t, int32_t, int32_t) override;
  void CharSet(uint32_t charSet) override { table_.charSet = charSet; }
  void SectionName(const char *name) override;
  void FieldInfoBegin() override { table_.columns.clear(); }
  void FieldInfo(const FieldInfoRecord &info) override;
  void FieldInfoEnd() override {}
  void DateBase(int32_t, int32_t julianDay, int32_t, int32_t) override;
  void SectionStarted(const SectionColumns &columns) override;
  void Field(const void *value) override;
  void TextBegin() override;
  void Char(uint32_t character) override;
  void Special(int32_t) override;
  void VarField(const void *chunk, uint32_t count, uint32_t more) override;
  void VarFieldMore(const void *chunk, uint32_t count, uint32_t more) override;
  void Break(int32_t kind, uint32_t) override;
  bool PassOverTable() override { return inTable_ && passOver_; }

 private:
  void BeginTable();
  // Takes each field's Access type from the column table, when the table
  // agrees with every description.
  void TakeAccessTypes(const SectionColumns &columns);
  void EndTable();
  // Asks the consumer whether to pass over the rest of the table.
  void AskPassOver();
  // The slot of the record's next value, or null past the last field.
  Value *NextValue();
  void FinishText();
  void PutDate(Value *v, const uint8_t *bytes);
  void EndRecord();

  TableConsumer &consumer_;
  TextDecoder &decoder_;
  BinaryForm binary_;
  PageSource catalogPages_;
  std::string announced_;  // the name's bytes as the filter announced them
  bool wholeNameTaken_ = false;
  UniqueNames tableNames_;
  TableInfo table_;
  int tablesSeen_ = 0;
  bool inSection_ = false;  // announced, fields not yet complete
  bool inTable_ = false;    // BeginTable has been called
  bool wantValues_ = false;
  bool passOver_ = false;  // the consumer passed over the rest of the table
  int32_t baseJulianDay_ = MDB_DATE_BASE_JULIAN;

  std::vector<Value> values_;
  // Where each text value lies in text_, resolved to views at the record's end
  // (text_ may grow while the record is gathered).
  std::vector<std::pair<uint32_t, uint32_t>> textSpans_;
  size_t valueIndex_ = 0;
  Value *textValue_ = nullptr;  // the value whose characters are arriving
  bool inText_ = false;
  std::string raw_;   // bytes of the text value being gathered
  std::string text_;  // UTF-8 text and dates of the record
};

}  // namespace mdbhost

#endif
