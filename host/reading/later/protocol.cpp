/*
 * Encodes and decodes the messages that pass between the host and the later-layout reader. A frame
 * is a length followed by a payload whose first byte is the message's kind. Encoders chain
 * FrameWriter calls and Finish fills in the length; on the other side FrameBuffer cuts payloads
 * out of the received bytes, KindOf tells which decoder fits, and that decoder walks the payload
 * with a FrameReader. Fields carry no tags, so a decoder must read them in exactly the order its
 * encoder wrote them. A decoder that returns false may have filled part of its output.
 */
#include "reading/later/protocol.h"

#include <cstring>

namespace mdbhost {
namespace later {

namespace {

constexpr uint8_t kLastForm = static_cast<uint8_t>(ValueForm::kBytes);

uint32_t LoadU32(const char *p) {
  uint32_t v = 0;
  // Low byte first, whatever the machine's own order: 01 02 00 00 gives 513. Without the cast to
  // unsigned char, a byte of 0x80 or more could be sign-extended and spoil the higher bytes.
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(p[i]);
  return v;
}

// Reads a payload whose kind must be `expected`, skipping the kind byte.
bool Open(FrameReader &reader, Message expected) {
  uint8_t kind = 0;
  return reader.U8(&kind) && kind == static_cast<uint8_t>(expected);
}

void EncodeProperties(FrameWriter &w, const std::vector<PropertyText> &properties) {
  // The count travels in 16 bits, and DecodeProperties refuses more than kMaxProperties, so the
  // caller keeps its lists within that.
  w.U16(static_cast<uint16_t>(properties.size()));
  for (const PropertyText &p : properties) w.Text(p.name).Text(p.value);
}

bool DecodeProperties(FrameReader &r, std::vector<PropertyText> *properties) {
  uint16_t n = 0;
  // The count is checked before the list is sized, so a wrong one cannot ask for a long list.
  if (!r.U16(&n) || n > kMaxProperties) return false;
  properties->assign(n, PropertyText());
  for (PropertyText &p : *properties) {
    if (!r.Text(&p.name) || !r.Text(&p.value, kMaxValue)) return false;
  }
  return true;
}

bool DecodeIndex(FrameReader &r, IndexFacts *index) {
  uint8_t kind = 0;
  uint8_t keys = 0;
  // The kind is compared while still a plain byte, so the cast below yields only a value up to
  // kRelationship. The key columns are not checked against the table, whose column count is not
  // known here.
  if (!r.Text(&index->name) || !r.U8(&kind) || !r.U8(&index->flags) || !r.U8(&keys) ||
      kind > static_cast<uint8_t>(IndexKind::kRelationship) || keys > kMaxIndexKeys) {
    return false;
  }
  index->kind = static_cast<IndexKind>(kind);
  index->columns.assign(keys, 0);
  for (uint16_t &column : index->columns) {
    if (!r.U16(&column)) return false;
  }
  return true;
}

bool DecodeColumn(FrameReader &r, Column *c) {
  // The same order as the loop in EncodeTable; a new field must be added to both at the same
  // place.
  return r.Text(&c->name) && r.U8(&c->type) && r.U16(&c->size) && r.U8(&c->precision) &&
         r.U8(&c->scale) && r.U8(&c->flags) && r.Text(&c->format);
}

}  // namespace

FrameWriter::FrameWriter(Message message) {
  frame_.reserve(64);
  // Holds the place of the length, which is known only when Finish is called.
  frame_.append(kLengthBytes, '\0');
  U8(static_cast<uint8_t>(message));
}

FrameWriter &FrameWriter::U8(uint8_t v) {
  frame_ += static_cast<char>(v);
  return *this;
}

FrameWriter &FrameWriter::U16(uint16_t v) {
  // Low byte first, as in all the integers here: 0x1234 goes out as 34 12.
  frame_ += static_cast<char>(v & 0xFF);
  frame_ += static_cast<char>(v >> 8);
  return *this;
}

FrameWriter &FrameWriter::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) frame_ += static_cast<char>((v >> (8 * i)) & 0xFF);
  return *this;
}

FrameWriter &FrameWriter::U64(uint64_t v) {
  for (int i = 0; i < 8; ++i) frame_ += static_cast<char>((v >> (8 * i)) & 0xFF);
  return *this;
}

FrameWriter &FrameWriter::F64(double v) {
  uint64_t bits;
  static_assert(sizeof bits == sizeof v, "a double is 8 bytes");
  // The bits are copied, not converted, so infinities and NaN arrive as they were sent. RowBuilder
  // decides what becomes of them.
  std::memcpy(&bits, &v, sizeof bits);
  return U64(bits);
}

FrameWriter &FrameWriter::Text(std::string_view text) {
  // The length counts bytes and no terminator follows, so a text may hold zero bytes. An empty
  // text is just a length of 0.
  U32(static_cast<uint32_t>(text.size()));
  frame_.append(text.data(), text.size());
  return *this;
}

std::string FrameWriter::Finish() {
  // The length leaves out its own bytes: a Stop payload is one kind byte and a four-byte table
  // number, so its length is 5.
  const uint32_t length = static_cast<uint32_t>(frame_.size() - kLengthBytes);
  for (size_t i = 0; i < kLengthBytes; ++i) {
    frame_[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  }
  // The buffer is moved out, so a writer is finished once and not used afterwards.
  return std::move(frame_);
}

bool FrameReader::Take(size_t n, const char **bytes) {
  // A failure sticks: after one read that does not fit, all later ones fail too, even if they
  // would fit. This lets decoders chain reads and test the result once. The bytes given point into
  // the payload and are not copied.
  if (!ok_ || rest_.size() < n) {
    ok_ = false;
    return false;
  }
  *bytes = rest_.data();
  rest_.remove_prefix(n);
  return true;
}

bool FrameReader::U8(uint8_t *v) {
  const char *p;
  if (!Take(1, &p)) return false;
  *v = static_cast<uint8_t>(*p);
  return true;
}

bool FrameReader::U16(uint16_t *v) {
  const char *p;
  if (!Take(2, &p)) return false;
  *v = static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1])
                                                                    << 8);
  return true;
}

bool FrameReader::U32(uint32_t *v) {
  const char *p;
  if (!Take(4, &p)) return false;
  *v = LoadU32(p);
  return true;
}

bool FrameReader::U64(uint64_t *v) {
  const char *p;
  if (!Take(8, &p)) return false;
  *v = static_cast<uint64_t>(LoadU32(p + 4)) << 32 | LoadU32(p);
  return true;
}

bool FrameReader::I64(int64_t *v) {
  // Signed values travel as their two's complement bits, so -1 is eight bytes of FF.
  uint64_t bits;
  if (!U64(&bits)) return false;
  *v = static_cast<int64_t>(bits);
  return true;
}

bool FrameReader::F64(double *v) {
  uint64_t bits;
  if (!U64(&bits)) return false;
  std::memcpy(v, &bits, sizeof bits);
  return true;
}

bool FrameReader::Text(std::string_view *text, uint32_t bound) {
  uint32_t n;
  const char *p;
  if (!U32(&n)) return false;
  // A length above the bound spoils the reader even when the bytes are there, so nothing after it
  // is read as a field.
  if (n > bound) {
    ok_ = false;
    return false;
  }
  if (!Take(n, &p)) return false;
  *text = std::string_view(p, n);
  return true;
}

// Copies the bytes, so the text outlives the payload; the view version above does not.
bool FrameReader::Text(std::string *text, uint32_t bound) {
  std::string_view view;
  if (!Text(&view, bound)) return false;
  text->assign(view.data(), view.size());
  return true;
}

FrameBuffer::Next FrameBuffer::Take(std::string_view *payload) {
  // Taken frames are dropped once they are most of the buffer.
  if (start_ > 0 && start_ >= data_.size() / 2) {
    // Moves the remaining bytes, so a payload handed out earlier must be used or copied before the
    // next Take. Waiting until about half the buffer is spent keeps the moving cheap when many
    // small frames arrive together.
    data_.erase(0, start_);
    start_ = 0;
  }
  // The length itself may arrive in pieces; nothing is taken until it is whole.
  if (pending() < kLengthBytes) return Next::kNeedMore;
  const uint32_t length = LoadU32(data_.data() + start_);
  // A payload has at least its kind byte, so 0 is malformed. This is tested before waiting for the
  // body, so an impossible length is reported at once. The start does not move, and a repeated
  // call gives the same answer.
  if (length == 0 || length > kMaxFrame) return Next::kMalformed;
  // The subtraction cannot wrap, as the length bytes are known to be there. With a length of 5 and
  // 3 bytes of body, nothing is taken and the next call begins at the same frame.
  if (pending() - kLengthBytes < length) return Next::kNeedMore;
  *payload = std::string_view(data_.data() + start_ + kLengthBytes, length);
  start_ += kLengthBytes + length;
  return Next::kFrame;
}

bool KindOf(std::string_view payload, Message *message) {
  if (payload.empty()) return false;
  *message = static_cast<Message>(static_cast<uint8_t>(payload[0]));
  return true;
}

std::string EncodeOpen(const OpenRequest &open) {
  return FrameWriter(Message::kOpen)
      .U16(open.version)
      .U32(open.firstTable)
      .Text(open.textCodePage)
      .U8(open.flags)
      .Finish();
}

std::string EncodeRows(uint32_t table, RowsWanted wanted) {
  return FrameWriter(Message::kRows).U32(table).U8(static_cast<uint8_t>(wanted)).Finish();
}

std::string EncodeStop(uint32_t table) {
  return FrameWriter(Message::kStop).U32(table).Finish();
}

bool DecodeOpen(std::string_view payload, OpenRequest *open) {
  FrameReader r(payload);
  // A flag outside kOpenKnownFlags makes the whole request fail instead of being ignored. The
  // version is only handed on, not judged.
  return Open(r, Message::kOpen) && r.U16(&open->version) && r.U32(&open->firstTable) &&
         r.Text(&open->textCodePage) && r.U8(&open->flags) &&
         (open->flags & ~kOpenKnownFlags) == 0 && r.Done();
}

bool DecodeRows(std::string_view payload, uint32_t *table, RowsWanted *wanted) {
  FrameReader r(payload);
  uint8_t w = 0;
  if (!Open(r, Message::kRows) || !r.U32(table) || !r.U8(&w) || !r.Done()) return false;
  // Checked before the cast, so `wanted` is written only with a value up to kValues.
  if (w > static_cast<uint8_t>(RowsWanted::kValues)) return false;
  *wanted = static_cast<RowsWanted>(w);
  return true;
}

bool DecodeStop(std::string_view payload, uint32_t *table) {
  FrameReader r(payload);
  return Open(r, Message::kStop) && r.U32(table) && r.Done();
}

std::string EncodeHello(const Hello &hello) {
  return FrameWriter(Message::kHello)
      .U16(hello.version)
      .U32(hello.format)
      .U32(hello.pageSize)
      .U16(hello.codePage)
      .Text(hello.textCodePage)
      .Text(hello.library)
      .Finish();
}

bool DecodeHello(std::string_view payload, Hello *hello) {
  FrameReader r(payload);
  // The version is read but not compared; a caller that cares must look at it.
  return Open(r, Message::kHello) && r.U16(&hello->version) && r.U32(&hello->format) &&
         r.U32(&hello->pageSize) && r.U16(&hello->codePage) && r.Text(&hello->textCodePage) &&
         r.Text(&hello->library) && r.Done();
}

std::string EncodeCatalog(uint32_t tables) {
  return FrameWriter(Message::kCatalog).U32(tables).Finish();
}

bool DecodeCatalog(std::string_view payload, uint32_t *tables) {
  FrameReader r(payload);
  // The count is only passed on; nothing is sized by it here.
  return Open(r, Message::kCatalog) && r.U32(tables) && r.Done();
}

std::string EncodeTable(const TableStart &table) {
  FrameWriter w(Message::kTable);
  w.U32(table.index).Text(table.name).U32(table.storedRows);
  w.U16(static_cast<uint16_t>(table.columns.size()));
  for (const Column &c : table.columns) {
    w.Text(c.name).U8(c.type).U16(c.size).U8(c.precision).U8(c.scale).U8(c.flags).Text(c.format);
  }
  return w.Finish();
}

bool DecodeTable(std::string_view payload, TableStart *table) {
  FrameReader r(payload);
  uint16_t columns = 0;
  // The column count is bounded before the list is sized from it.
  if (!Open(r, Message::kTable) || !r.U32(&table->index) || !r.Text(&table->name) ||
      !r.U32(&table->storedRows) || !r.U16(&columns) || columns > kMaxColumns) {
    return false;
  }
  table->columns.assign(columns, Column());
  for (Column &c : table->columns) {
    if (!DecodeColumn(r, &c)) return false;
  }
  // Bytes left after the last column make the message invalid, so a sender with an extra field is
  // noticed.
  return r.Done();
}

std::string EncodeProgress(uint64_t rows) {
  return FrameWriter(Message::kProgress).U64(rows).Finish();
}

bool DecodeProgress(std::string_view payload, uint64_t *rows) {
  FrameReader r(payload);
  return Open(r, Message::kProgress) && r.U64(rows) && r.Done();
}

std::string EncodeTableEnd(const TableEnd &end) {
  return FrameWriter(Message::kTableEnd)
      .U32(end.index)
      .U64(end.rows)
      .U8(static_cast<uint8_t>(end.ending))
      .Text(end.reason)
      .Finish();
}

bool DecodeTableEnd(std::string_view payload, TableEnd *end) {
  FrameReader r(payload);
  uint8_t ending = 0;
  if (!Open(r, Message::kTableEnd) || !r.U32(&end->index) || !r.U64(&end->rows) || !r.U8(&ending) ||
      !r.Text(&end->reason) || !r.Done()) {
    return false;
  }
  // The test relies on kGaveUp being the last ending; one added after it would be refused until
  // this line changes.
  if (ending > static_cast<uint8_t>(TableEnding::kGaveUp)) return false;
  end->ending = static_cast<TableEnding>(ending);
  return true;
}

std::string EncodeTableFailed(const TableFailed &failed) {
  return FrameWriter(Message::kTableFailed)
      .U32(failed.index)
      .Text(failed.name)
      .Text(failed.reason)
      .Finish();
}

bool DecodeTableFailed(std::string_view payload, TableFailed *failed) {
  FrameReader r(payload);
  return Open(r, Message::kTableFailed) && r.U32(&failed->index) && r.Text(&failed->name) &&
         r.Text(&failed->reason) && r.Done();
}

std::string EncodeEnd(uint32_t tables) {
  return FrameWriter(Message::kEnd).U32(tables).Finish();
}

bool DecodeEnd(std::string_view payload, uint32_t *tables) {
  FrameReader r(payload);
  return Open(r, Message::kEnd) && r.U32(tables) && r.Done();
}

std::string EncodeFailure(const Failure &failure) {
  return FrameWriter(Message::kFailure)
      .U8(static_cast<uint8_t>(failure.kind))
      .Text(failure.text)
      .Finish();
}

bool DecodeFailure(std::string_view payload, Failure *failure) {
  FrameReader r(payload);
  uint8_t kind = 0;
  if (!Open(r, Message::kFailure) || !r.U8(&kind) || !r.Text(&failure->text) || !r.Done()) {
    return false;
  }
  // Here the lower end is tested too, so a byte below kCannotOpen is refused along with one above
  // kBadRequest.
  if (kind < static_cast<uint8_t>(FailureKind::kCannotOpen) ||
      kind > static_cast<uint8_t>(FailureKind::kBadRequest)) {
    return false;
  }
  failure->kind = static_cast<FailureKind>(kind);
  return true;
}

std::string EncodeFacts(const TableFacts &facts) {
  FrameWriter w(Message::kFacts);
  w.U32(facts.index);
  EncodeProperties(w, facts.properties);
  w.U16(static_cast<uint16_t>(facts.columns.size()));
  // Columns are matched by position, so one without properties still sends its count of 0 to keep
  // the later ones in place.
  for (const std::vector<PropertyText> &column : facts.columns) EncodeProperties(w, column);
  w.U16(static_cast<uint16_t>(facts.indexes.size()));
  for (const IndexFacts &i : facts.indexes) {
    w.Text(i.name).U8(static_cast<uint8_t>(i.kind)).U8(i.flags);
    // The number of keys travels in one byte, and DecodeIndex takes at most kMaxIndexKeys.
    w.U8(static_cast<uint8_t>(i.columns.size()));
    for (uint16_t column : i.columns) w.U16(column);
  }
  return w.Finish();
}

bool DecodeFacts(std::string_view payload, TableFacts *facts) {
  FrameReader r(payload);
  uint16_t columns = 0;
  uint16_t indexes = 0;
  if (!Open(r, Message::kFacts) || !r.U32(&facts->index) ||
      !DecodeProperties(r, &facts->properties) || !r.U16(&columns) || columns > kMaxColumns) {
    return false;
  }
  facts->columns.assign(columns, {});
  for (std::vector<PropertyText> &column : facts->columns) {
    if (!DecodeProperties(r, &column)) return false;
  }
  // This count follows the properties of all columns, so it can be read only once they have been
  // gone through.
  if (!r.U16(&indexes) || indexes > kMaxIndexes) return false;
  facts->indexes.assign(indexes, IndexFacts());
  for (IndexFacts &index : facts->indexes) {
    if (!DecodeIndex(r, &index)) return false;
  }
  return r.Done();
}

// A row does not say how many values it has; `columns` must come from its table's Table message.
// Too few values make a read fail, too many leave bytes over. With one integer column the payload
// is 10 bytes: the kind, the form and eight for the number.
bool DecodeRow(std::string_view payload, size_t columns, std::vector<WireValue> *values) {
  FrameReader r(payload);
  if (!Open(r, Message::kRow)) return false;
  // Entries are reused between rows, so members of an earlier row may linger; `form` tells which
  // one counts.
  values->resize(columns);
  for (WireValue &v : *values) {
    uint8_t form = 0;
    // Refusing unknown forms here means that the switch below needs no default.
    if (!r.U8(&form) || form > kLastForm) return false;
    v.form = static_cast<ValueForm>(form);
    bool ok = true;
    switch (v.form) {
      case ValueForm::kNull:
        break;
      case ValueForm::kInteger:
        ok = r.I64(&v.integer);
        break;
      case ValueForm::kReal:
        ok = r.F64(&v.real);
        break;
      case ValueForm::kBytes:
        ok = r.Text(&v.bytes, kMaxValue);
        break;
    }
    if (!ok) return false;
  }
  return r.Done();
}

}  // namespace later
}  // namespace mdbhost
