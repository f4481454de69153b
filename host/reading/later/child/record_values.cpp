#include "reading/later/child/record_values.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace mdbhost {
namespace later {

namespace {

// A long value (memo, OLE object) begins in the row with its length in the
// low 30 bits of 4 bytes; the top two bits say where the rest lies.
constexpr size_t kLongValueHeader = 4;
constexpr uint32_t kLongValueLengthMask = 0x3FFFFFFF;
constexpr size_t kUtf8PerStoredByte = 3;
constexpr size_t kMemoMargin = 16;

struct FreeWithLibc {
  void operator()(void *p) const { std::free(p); }
};

struct Slot {
  ValueForm form = ValueForm::kNull;
  int64_t integer = 0;
  double real = 0;
  std::string_view bytes;
  std::unique_ptr<void, FreeWithLibc> owned;  // an OLE object the library read
};

// The bytes of the column's value in the row on the page just read, when
// they lie within the page (and, with `width`, are exactly that many).
bool RowBytes(MdbHandle *mdb, const MdbColumn *col, size_t width, const unsigned char **bytes,
              size_t *length) {
  const long start = col->cur_value_start;
  const long count = col->cur_value_len;
  const long page = static_cast<long>(mdb->fmt->pg_size);
  if (start < 0 || count < 0 || start > page || count > page - start) return false;
  if (width != 0 && static_cast<size_t>(count) != width) return false;
  *bytes = mdb->pg_buf + start;
  *length = static_cast<size_t>(count);
  return true;
}

template <typename T>
T Load(const unsigned char *bytes) {
  T v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

// The stored length of a long value, or false when its header is not in
// the page.
bool StoredLength(MdbHandle *mdb, const MdbColumn *col, uint32_t *length) {
  const unsigned char *bytes;
  size_t count;
  if (!RowBytes(mdb, col, 0, &bytes, &count) || count < kLongValueHeader) return false;
  *length = Load<uint32_t>(bytes) & kLongValueLengthMask;
  return true;
}

// A value stored in the row at a fixed width.
bool PutFixed(MdbHandle *mdb, const MdbColumn *col, Slot *slot) {
  const unsigned char *b;
  size_t n;
  switch (col->col_type) {
    case MDB_BYTE:
      if (!RowBytes(mdb, col, 1, &b, &n)) return false;
      slot->form = ValueForm::kInteger;
      slot->integer = b[0];
      return true;
    case MDB_INT:
      if (!RowBytes(mdb, col, 2, &b, &n)) return false;
      slot->form = ValueForm::kInteger;
      slot->integer = Load<int16_t>(b);
      return true;
    case MDB_LONGINT:
    case MDB_COMPLEX:
      if (!RowBytes(mdb, col, 4, &b, &n)) return false;
      slot->form = ValueForm::kInteger;
      slot->integer = Load<int32_t>(b);
      return true;
    case MDB_MONEY:
      if (!RowBytes(mdb, col, 8, &b, &n)) return false;
      slot->form = ValueForm::kInteger;
      slot->integer = Load<int64_t>(b);
      return true;
    case MDB_FLOAT:
      if (!RowBytes(mdb, col, 4, &b, &n)) return false;
      slot->form = ValueForm::kReal;
      slot->real = Load<float>(b);
      return true;
    default:  // MDB_DOUBLE, MDB_DATETIME
      if (!RowBytes(mdb, col, 8, &b, &n)) return false;
      slot->form = ValueForm::kReal;
      slot->real = Load<double>(b);
      return true;
  }
}

// Every value but an OLE object's; false for bytes outside the page. A null
// has no bytes in the row (and no text); a text or memo of no characters
// is a null as well.
bool PutValue(const BoundTable &table, size_t i, Slot *slot) {
  const MdbColumn *col = table.column(i);
  const std::string_view text = table.text(i);
  switch (col->col_type) {
    case MDB_BOOL:
      slot->form = ValueForm::kInteger;
      slot->integer = text == "1" ? 1 : 0;
      return true;
    case MDB_TEXT:
    case MDB_MEMO:
    case MDB_NUMERIC:
    case MDB_REPID:
      if (!text.empty()) {
        slot->form = ValueForm::kBytes;
        slot->bytes = text;
      }
      return true;
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_COMPLEX:  // its key; the library has no text for it
    case MDB_MONEY:
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_DATETIME:
      return col->cur_value_len == 0 || PutFixed(table.mdb(), col, slot);
    default: {  // binary and types the library has no text for
      const unsigned char *b;
      size_t n;
      if (!RowBytes(table.mdb(), col, 0, &b, &n)) return false;
      if (n > 0) slot->form = ValueForm::kBytes;
      slot->bytes = std::string_view(reinterpret_cast<const char *>(b), n);
      return true;
    }
  }
}

// An OLE object's bytes, read whole by the library.
bool PutObject(const BoundTable &table, size_t i, Slot *slot, RecordTrouble *trouble) {
  MdbColumn *col = table.column(i);
  if (col->cur_value_len == 0) return true;  // null
  uint32_t stored = 0;
  if (!StoredLength(table.mdb(), col, &stored)) {
    ++trouble->outsidePage;
    return true;
  }
  if (stored > kMaxValue) {
    trouble->tooLong = "an OLE object of " + std::to_string(stored) + " bytes in column \"" +
                       col->name + "\", longer than the reader sends (" +
                       std::to_string(kMaxValue >> 20) + " MB)";
    return false;
  }
  size_t size = 0;
  slot->owned.reset(mdb_ole_read_full(table.mdb(), col, &size));
  if (slot->owned == nullptr || size > kMaxValue) {
    ++trouble->outsidePage;
    slot->owned.reset();
    return true;
  }
  slot->form = ValueForm::kBytes;
  slot->bytes = std::string_view(static_cast<const char *>(slot->owned.get()), size);
  return true;
}

void Encode(const Slot &slot, RowWriter &row) {
  switch (slot.form) {
    case ValueForm::kNull:
      row.Null();
      break;
    case ValueForm::kInteger:
      row.Integer(slot.integer);
      break;
    case ValueForm::kReal:
      row.Real(slot.real);
      break;
    case ValueForm::kBytes:
      row.Bytes(slot.bytes);
      break;
  }
}

}  // namespace

size_t MemoRoomNeeded(const BoundTable &table) {
  size_t needed = 0;
  for (size_t i = 0; i < table.columns(); ++i) {
    const MdbColumn *col = table.column(i);
    uint32_t stored = 0;
    if (col->col_type != MDB_MEMO || table.text(i).empty()) continue;
    if (!StoredLength(table.mdb(), col, &stored)) continue;
    needed = std::max(needed, stored * kUtf8PerStoredByte + kMemoMargin);
  }
  return needed > table.memoRoom() ? needed : 0;
}

bool PutRecord(const BoundTable &table, RowWriter &row, RecordTrouble *trouble) {
  std::vector<Slot> slots(table.columns());
  // The OLE objects last: reading one moves the library's page buffer.
  for (size_t i = 0; i < slots.size(); ++i) {
    if (table.column(i)->col_type == MDB_OLE) continue;
    if (!PutValue(table, i, &slots[i])) {
      slots[i] = Slot();
      ++trouble->outsidePage;
    }
  }
  for (size_t i = 0; i < slots.size(); ++i) {
    if (table.column(i)->col_type != MDB_OLE) continue;
    if (!PutObject(table, i, &slots[i], trouble)) return false;
  }
  for (const Slot &slot : slots) Encode(slot, row);
  return true;
}

}  // namespace later
}  // namespace mdbhost
