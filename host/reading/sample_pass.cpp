#include "reading/sample_pass.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "io/file_stream.h"
#include "reading/catalog_name.h"
#include "reading/filter_session.h"
#include "reading/filter_text.h"
#include "text/code_page_detect.h"

namespace mdbhost {

namespace {

constexpr char kPieceEnd = ' ';

// Thrown from an event handler when the sample is full: the session leaves
// the filter and raises it again once back in the driver.
struct SampleFull {};

class Collector : public FilterEvents {
 public:
  Collector(const SampleLimits &limits, PageSource catalogPages, CodePageDetector *detector)
      : limits_(limits), catalogPages_(std::move(catalogPages)), detector_(detector) {}

  void SectionType(int32_t, int32_t, int32_t) override {
    announced_.clear();
    textColumns_.clear();
    rows_ = 0;
    EndRecord();
  }
  void SectionName(const char *name) override {
    if (name == nullptr) return;
    announced_ = AnnouncedName(name);
    Take(announced_);
  }
  void FieldInfo(const FieldInfoRecord &info) override {
    Take(FieldName(info));
    // A field described as binary holds an OLE value's bytes, no text.
    textColumns_.push_back(info.dataType != MDB_DATA_EMPTY);
  }
  void SectionStarted(const SectionColumns &columns) override {
    if (!catalogPages_) return;
    std::string whole = WholeTableName(catalogPages_, columns.block.catalogRowPos, announced_);
    if (whole.size() > announced_.size()) Take(std::string_view(whole).substr(announced_.size()));
  }
  void Field(const void *) override { NextValue(); }
  void TextBegin() override { inText_ = NextValue(); }
  void Char(uint32_t character) override {
    if (!inText_) return;
    AppendCharacter(piece_, character);
  }
  void Special(int32_t) override { EndText(); }
  void VarField(const void *chunk, uint32_t count, uint32_t more) override {
    inText_ = NextValue();
    VarFieldMore(chunk, count, more);
  }
  void VarFieldMore(const void *chunk, uint32_t count, uint32_t more) override {
    if (!inText_) return;
    if (chunk != nullptr) piece_.append(static_cast<const char *>(chunk), count);
    if (more == 0) EndText();
  }
  // The rest of a table is passed over once its first rows are in.
  bool PassOverTable() override { return rows_ >= limits_.rowsPerTable; }
  void Break(int32_t kind, uint32_t) override {
    EndText();
    if (kind == MDB_BREAK_RECORD) {
      ++rows_;
      ++rowsRead;
    }
    EndRecord();
  }

  std::string text;
  uint64_t rowsRead = 0;

 private:
  // Whether the value that begins is one to take.
  bool NextValue() {
    EndText();
    size_t column = valueIndex_++;
    return rows_ < limits_.rowsPerTable && column < textColumns_.size() && textColumns_[column];
  }
  void EndText() {
    if (!inText_) return;
    inText_ = false;
    Take(piece_);
    piece_.clear();
  }
  void EndRecord() {
    valueIndex_ = 0;
    inText_ = false;
    piece_.clear();
  }
  void Take(std::string_view bytes) {
    // Only bytes above 0x7F tell code pages apart: a piece without any is
    // left out, or the ASCII text of the first tables would fill the sample
    // before the tables after them are reached.
    if (std::none_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) > 0x7F; })) {
      return;
    }
    size_t start = text.size();
    text.append(bytes.data(), bytes.size());
    text += kPieceEnd;
    bool full = text.size() >= limits_.bytes;
    if (full) text.resize(limits_.bytes);
    bool settled = detector_ != nullptr && detector_->Feed(std::string_view(text).substr(start));
    if (full || settled) throw SampleFull();
  }

  const SampleLimits &limits_;
  PageSource catalogPages_;
  CodePageDetector *detector_;
  std::string announced_;
  std::vector<bool> textColumns_;  // per field: its values are text
  uint64_t rows_ = 0;              // records of the current table
  size_t valueIndex_ = 0;
  bool inText_ = false;  // the value arriving is taken
  std::string piece_;
};

}  // namespace

Sample SampleText(const FilterLibrary &library, FileStream &stream, const SampleLimits &limits,
                  CodePageDetector *detector) {
  Collector collector(
      limits,
      [&stream](uint32_t page, uint8_t *bytes) { return stream.ReadWholePage(page, bytes); },
      detector);
  {
    auto session = std::make_unique<FilterSession>(library, collector);
    if (session->Open(stream, 0) == MDB_OPEN_OK) {
      try {
        FilterSession::Outcome outcome = session->Run();
        // Where the filter gives up inside a table, the sample goes on with
        // the next table, as the real read's salvage does: a damaged table
        // that a command passes over must not keep the tables after it out
        // of the sample.
        std::vector<FilterSession::Position> resumedFrom;
        while (outcome != FilterSession::Outcome::kFinished &&
               GoOnAfterTable(session, library, collector, stream, 0, resumedFrom, &outcome)) {
        }
      } catch (const SampleFull &) {
      }
    }
  }
  Sample sample;
  sample.text = std::move(collector.text);
  sample.rowsRead = collector.rowsRead;
  return sample;
}

}  // namespace mdbhost
