// Text values go to the host character by character, with the two bytes of a
// double-byte character joined in four East Asian character sets; memo values
// (and OLE and Binary values, when the host asks for binary values) go in
// chunks of at most 128 bytes, gathered from the long-value rows that hold
// their parts when the row holds only a reference to them. Reading a long
// value leaves the page buffer as it was.
#include "records/text_and_memo.h"

#include <cstring>

#include "base/damage.h"
#include "base/output_calls.h"
#include "pages/chain_bound.h"
#include "pages/page_read.h"

namespace {

constexpr int kTextLimit = 260;  // a text value holds at most 259 bytes
constexpr int kMemoChunkSize = 128;
constexpr uint8_t kBlank = 32;  // every byte of this value or below becomes one
constexpr int32_t kEndOfText = 13;

// The memo (and OLE) field in a data row; positions relative to the field.
// Offset | Size | Field
//      0 |    4 | header: 00 00 00 80 marks an inline value; else the value's
//               | total length (32-bit), and the field is a reference
//      4 |    n | inline: the value's bytes, the rest of the field
//      4 |    1 | reference: the row of the first long-value part
//      5 |    3 | reference: its page (24-bit)
//      8 |    4 | reference: the value's stamp (not read)
constexpr int kMemoHeaderSize = 4;
constexpr uint8_t kInlineHeader[kMemoHeaderSize] = {0x00, 0x00, 0x00, 0x80};
constexpr int kReferenceTotal = -kMemoHeaderSize;  // from the position behind the header
constexpr int kReferenceRow = 0;                   // then its page, 24-bit
constexpr int kReferenceLinkSize = 4;

// A long-value row: one part of the value; positions relative to its start.
// Offset | Size       | Field
//      0 |          2 | count: 10 plus the bytes the part holds
//      2 |          1 | the next part's row
//      3 |          3 | the next part's page (24-bit); row and page 0: none
//      6 |          4 | the value's stamp (not read)
//     10 | count - 10 | the part's bytes
constexpr int kLongValueCount = 0;
constexpr int kLongValueNextRow = 2;  // then its page, 24-bit
constexpr int kLongValueData = 10;
// Page numbers are 16-bit: a 24-bit one above names no page of the file.
constexpr uint32_t kLastPageNumber = 0xFFFF;

struct LeadRange {
  uint8_t first;
  uint8_t last;
};

struct DoubleByteSet {
  uint32_t charSet;
  LeadRange leads[3];  // unused ranges are {0, 0}: byte 0 is never a lead
};

// The character-set words that turn on double-byte text, with the bytes that
// open a two-byte character (both ends included).
constexpr DoubleByteSet kDoubleByteSets[] = {
    {MDB_CHARSET_SHIFT_JIS, {{0x81, 0x9F}, {0xE0, 0xFC}, {0, 0}}},
    {MDB_CHARSET_GB2312, {{0xA1, 0xA9}, {0xB0, 0xF7}, {0, 0}}},
    {MDB_CHARSET_KSC5601, {{0xA1, 0xAC}, {0xB0, 0xC8}, {0xCA, 0xFD}}},
    {MDB_CHARSET_BIG5, {{0xA1, 0xC6}, {0xC9, 0xF9}, {0, 0}}},
};

const DoubleByteSet *DoubleByteSetFor(uint32_t charSet) {
  for (const DoubleByteSet &set : kDoubleByteSets) {
    if (set.charSet == charSet) return &set;
  }
  return nullptr;
}

bool IsLeadByte(const DoubleByteSet *set, uint8_t b) {
  if (set == nullptr || b == 0) return false;
  for (const LeadRange &r : set->leads) {
    if (b >= r.first && b <= r.last) return true;
  }
  return false;
}

uint8_t Blanked(uint8_t b) {
  return b <= kBlank ? kBlank : b;
}

// Copies count bytes, each as Blanked makes it unless the bytes are kept as
// they are. Blocks of a fixed 16 bytes, which the compiler turns into a few
// vector instructions; a value shorter than a block byte by byte.
void CopyValue(uint8_t *__restrict to, const uint8_t *__restrict from, int32_t count, bool keep) {
  if (keep) {
    std::memcpy(to, from, static_cast<size_t>(count));
    return;
  }
  constexpr int32_t kBlock = 16;
  if (count < kBlock) {
    for (int32_t i = 0; i < count; ++i) to[i] = Blanked(from[i]);
    return;
  }
  int32_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    for (int32_t k = 0; k < kBlock; ++k) to[i + k] = Blanked(from[i + k]);
  }
  // The rest as one more block that ends on the last byte: the bytes it
  // covers twice come out the same both times.
  if (i < count) {
    const int32_t last = count - kBlock;
    for (int32_t k = 0; k < kBlock; ++k) to[last + k] = Blanked(from[last + k]);
  }
}

void SendEmptyMemo(VwProcData *proc) {
  uint8_t none = 0;
  CallSoVarField(&none, 0, 0, proc);
}

// One memo or OLE value on its way to the host: chunks of 128 bytes, filled
// from one part of the value or from two, the first through SoVarField and
// the others through SoVarFieldMore, the more flag 1 while bytes of the value
// remain.
struct ValueSender {
  uint8_t chunk[kMemoChunkSize];
  int32_t fill;        // bytes in the chunk
  uint32_t remaining;  // bytes of the value not yet taken into a chunk
  bool keep;           // bytes pass unchanged (binary values, kept controls)
  bool sent;           // a chunk has gone out
  bool saidMore;       // ... and the last one said more would follow
};

ValueSender StartValue(uint32_t length, bool keep) {
  ValueSender v;
  v.fill = 0;
  v.remaining = length;
  v.keep = keep;
  v.sent = false;
  v.saidMore = false;
  return v;
}

void SendChunk(ValueSender *v, VwProcData *proc) {
  const uint16_t more = v->remaining > 0 ? 1 : 0;
  if (v->sent) {
    CallSoVarFieldMore(v->chunk, static_cast<uint16_t>(v->fill), more, proc);
  } else {
    CallSoVarField(v->chunk, static_cast<uint16_t>(v->fill), more, proc);
  }
  v->sent = true;
  v->saidMore = more != 0;
  v->fill = 0;
}

// Takes count bytes (at most those remaining) into chunks, sending each chunk
// once it is full or the value's last byte is in it.
void TakeBytes(ValueSender *v, const uint8_t *from, uint32_t count, VwProcData *proc) {
  while (count > 0) {
    uint32_t room = static_cast<uint32_t>(kMemoChunkSize - v->fill);
    uint32_t n = count < room ? count : room;
    CopyValue(v->chunk + v->fill, from, static_cast<int32_t>(n), v->keep);
    v->fill += static_cast<int32_t>(n);
    from += n;
    count -= n;
    v->remaining -= n;
    if (v->fill == kMemoChunkSize || v->remaining == 0) SendChunk(v, proc);
  }
}

// The value ends before its stated length (a part that cannot be read or
// used, or no next part): the bytes in hand go out as the last chunk; with
// none in hand, a chunk that said more is followed by an empty last one, and
// a value of which nothing went out is an empty value.
void EndValueEarly(ValueSender *v, VwProcData *proc) {
  if (v->fill > 0) {
    v->remaining = 0;
    SendChunk(v, proc);
  } else if (!v->sent) {
    SendEmptyMemo(proc);
  } else if (v->saidMore) {
    CallSoVarFieldMore(v->chunk, 0, 0, proc);
  }
}

// A link as stored, a row byte and then a 24-bit page, put together as one
// 32-bit little-endian word: the page times 256 plus the row, LinkKey's key.
// The caller has tested that its four bytes lie in the page.
uint32_t StoredLink(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// One part of a long value in the long-value page buffer: its bytes and the
// link to the next part. False when the part cannot be read or used (an
// entry without a flag bit, no bytes, or bytes that would run past its page).
struct LongValuePart {
  const uint8_t *bytes;
  uint32_t count;
  uint32_t nextLink;  // LinkKey of the next part; 0 for none
};

bool ReadLongValuePart(uint32_t partPage, uint8_t part, LongValuePart *out, VwProcData *proc) {
  const uint8_t *lv =
      partPage > kLastPageNumber ? nullptr : LongValuePage(static_cast<uint16_t>(partPage), proc);
  if (lv == nullptr) return false;
  const ByteSpan lvSpan{lv, kPageSize};
  uint16_t entry = 0;
  SpanU16(lvSpan, kRowTableOffset + 2 * part, &entry);  // part <= 255: in the page
  const int32_t start = entry & kRowPositionMask;
  uint16_t count = 0;
  if ((entry & kRowFlagsMask) == 0 || !SpanU16(lvSpan, start + kLongValueCount, &count)) {
    return false;
  }
  const int32_t bytes = static_cast<int16_t>(count - kLongValueData);
  if (bytes <= 0 || !SpanHas(lvSpan, start + kLongValueData, bytes)) return false;
  out->bytes = lv + start + kLongValueData;
  out->count = static_cast<uint32_t>(bytes);
  // The link lies inside the part's first ten bytes, which lie in the page.
  out->nextLink = StoredLink(lv + start + kLongValueNextRow);
  return true;
}

// Sends the long value that the reference at offset names: the bytes of each
// part in order, following the next-part links, until the total length has
// gone out or a part names no next one. A total below the first part's bytes
// sends the total; a total of 0 sends the first part's bytes. A link of 0,
// one back to the value's first part or to the part itself, and one the walk
// bound refuses all end the value at that part, which is known before its
// bytes go out, so its last chunk says that no more follows. Each part's page
// comes into the long-value page buffer, so the row reader's page stays in
// the page buffer, and a part on the page read last costs no read. The walk
// ends on any input: at most one move per page of the file, and never back
// to the marked part (pages/chain_bound.h).
void SendLongValue(int16_t offset, bool keep, VwProcData *proc) {
  ByteSpan row = PageSpan(proc);
  uint32_t total = 0;
  if (!SpanU32(row, offset + kReferenceTotal, &total) ||
      !SpanHas(row, offset + kReferenceRow, kReferenceLinkSize)) {
    SendEmptyMemo(proc);
    return;
  }
  const uint32_t first = StoredLink(proc->page + offset + kReferenceRow);
  ValueSender value = StartValue(0, keep);
  LinkWalk walk{0, first};
  LongValuePart part;
  for (uint32_t link = first; ReadLongValuePart(link >> 8, static_cast<uint8_t>(link), &part, proc);
       link = part.nextLink) {
    if (link == first) value.remaining = total == 0 ? part.count : total;
    const uint32_t next = part.nextLink;
    const bool last = next == 0 || next == first || next == link || LinkLeadsBack(walk, next, proc);
    if (last && value.remaining > part.count) value.remaining = part.count;
    TakeBytes(&value, part.bytes, value.remaining < part.count ? value.remaining : part.count,
              proc);
    if (value.remaining == 0) return;
    LinkMoved(&walk, next);
  }
  EndValueEarly(&value, proc);
}

}  // namespace

void PutTextField(int16_t offset, int16_t length, VwProcData *proc) {
  if (length >= kTextLimit) Damage(proc, MDB_HERE);
  if (length > 0 && (offset + length >= kPageSize || offset < 0)) Damage(proc, MDB_HERE);
  CallSoTextBegin(proc);

  // The characters are taken from the page buffer as they go out, each as
  // Blanked makes it unless the host keeps control characters. An empty
  // value names no bytes, and its offset need not lie in the page.
  const int n = length > 0 ? length : 0;
  const uint8_t *text = proc->page + (n > 0 ? offset : 0);
  const bool keep = (proc->options & kOptionKeepControls) != 0;
  auto at = [text, keep](int i) { return keep ? text[i] : Blanked(text[i]); };

  const DoubleByteSet *set = DoubleByteSetFor(proc->charSet);
  if (set == nullptr) {
    // One call per byte. The routine and the user words stay as the host
    // set them while a file is read, so they are looked up once.
    if (auto fn = OutputRoutine<SoCharFn, SO_CHAR>(proc)) {
      const uint64_t user1 = proc->user1, user2 = proc->user2;
      for (int i = 0; i < n; ++i) fn(at(i), user1, user2);
    }
    CallSoSpecial(kEndOfText, proc);
    return;
  }
  for (int i = 0; i < n;) {
    if (i + 1 < n && IsLeadByte(set, at(i))) {
      CallSoChar(static_cast<uint16_t>(at(i) * 256 + at(i + 1)), proc);
      i += 2;
    } else {
      CallSoChar(at(i), proc);
      i += 1;
    }
  }
  CallSoSpecial(kEndOfText, proc);
}

void PutBinaryField(int16_t offset, int16_t length, VwProcData *proc) {
  if (length <= 0) {  // a missing value
    CallSoField(nullptr, proc);
    return;
  }
  // The bounds of an inline memo's bytes.
  if (offset < 0 || offset + length >= kPageSize) Damage(proc, MDB_HERE);
  ValueSender value = StartValue(static_cast<uint32_t>(length), true);
  TakeBytes(&value, proc->page + offset, static_cast<uint32_t>(length), proc);
}

void PutMemoField(int16_t offset, int16_t length, int16_t column, VwProcData *proc) {
  if (offset < kMemoHeaderSize || offset > kPageSize) Damage(proc, MDB_HERE);
  if (length > 0 && offset + length >= kPageSize) Damage(proc, MDB_HERE);
  if (length == 0) {
    SendEmptyMemo(proc);
    return;
  }
  // OLE values are binary and pass unchanged; memo bytes of 32 or less
  // become blanks unless the host keeps control characters.
  const bool keep = proc->section.columns[static_cast<uint8_t>(column)].type == kTypeOle ||
                    (proc->options & kOptionKeepControls) != 0;
  if (SpanEquals(PageSpan(proc), offset - kMemoHeaderSize,
                 reinterpret_cast<const char *>(kInlineHeader), kMemoHeaderSize)) {
    // A negative length (never in a sound row) holds no bytes.
    if (length < 0) {
      SendEmptyMemo(proc);
      return;
    }
    ValueSender value = StartValue(static_cast<uint32_t>(length), keep);
    TakeBytes(&value, proc->page + offset, static_cast<uint32_t>(length), proc);
    return;
  }
  SendLongValue(offset, keep, proc);
}
