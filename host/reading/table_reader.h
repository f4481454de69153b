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
#include "reading/table_model.h"
#include "system/span.h"
#include "text/code_page.h"
#include "text/names.h"

namespace mdbhost {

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
  // Takes the place in the file of the table whose section is being
  // started, and its whole name from its catalog row (once per section). A
  // section the filter gave up in before its fields were complete gets them
  // from here.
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
  // Dates of the record being read written as null (no date of the range);
  // they count for the table when the record is one the consumer asked for.
  uint64_t recordDatesOutOfRange_ = 0;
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
