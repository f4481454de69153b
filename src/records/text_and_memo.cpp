// Text values go to the host character by character, with the two bytes of a
// double-byte character joined in four East Asian character sets; memo values
// go in chunks of at most 128 bytes, fetched from a long-value row on another
// page when the row holds only a reference to them.
#include "records/text_and_memo.h"

#include <cstring>

#include "base/damage.h"
#include "base/output_calls.h"
#include "pages/page_read.h"

namespace {

constexpr int kTextBufferSize = 260;  // at most 259 characters and a terminator
constexpr int kMemoChunkSize = 128;
constexpr uint8_t kBlank = 32;  // every byte of this value or below becomes one
constexpr int32_t kEndOfText = 13;

// The memo field in a data row; positions relative to the field.
// Offset | Size | Field
//      0 |    4 | header: 00 00 00 80 marks an inline memo, else a reference
//      4 |    n | inline: the memo's bytes, the rest of the field
//      4 |    1 | reference: number of the long-value row on its page
//      5 |    2 | reference: the long-value page
constexpr int kMemoHeaderSize = 4;
constexpr uint8_t kInlineHeader[kMemoHeaderSize] = {0x00, 0x00, 0x00, 0x80};
constexpr int kReferenceRow = 0;   // from the position behind the header
constexpr int kReferencePage = 1;  // 16-bit
constexpr int kReferenceSize = 3;

// A long-value row; positions relative to its start.
// Offset | Size       | Field
//      0 |          2 | count: 10 plus the memo bytes the row holds
//      2 |          8 | (not read)
//     10 | count - 10 | the memo's bytes
constexpr int kLongValueCount = 0;
constexpr int kLongValueData = 10;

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

// Copies count bytes, each as Blanked makes it. Blocks of a fixed 16 bytes
// first, which the compiler turns into a few vector instructions, then the
// rest one by one.
void CopyBlanked(uint8_t *__restrict to, const uint8_t *__restrict from, int32_t count) {
  constexpr int32_t kBlock = 16;
  int32_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    for (int32_t k = 0; k < kBlock; ++k) to[i + k] = Blanked(from[i + k]);
  }
  for (; i < count; ++i) to[i] = Blanked(from[i]);
}

void SendEmptyMemo(VwProcData *proc) {
  uint8_t none = 0;
  CallSoVarField(&none, 0, 0, proc);
}

// Sends count bytes of the page buffer from start, which the caller has found
// to lie in the page, in chunks through the one chunk buffer.
void SendMemoBytes(int32_t start, int32_t count, VwProcData *proc) {
  uint8_t chunk[kMemoChunkSize];
  bool first = true;
  while (count > 0) {
    int32_t n = count < kMemoChunkSize ? count : kMemoChunkSize;
    CopyBlanked(chunk, proc->page + start, n);
    start += n;
    count -= n;
    uint16_t more = count > 0 ? 1 : 0;
    if (first) {
      CallSoVarField(chunk, static_cast<uint16_t>(n), more, proc);
    } else {
      CallSoVarFieldMore(chunk, static_cast<uint16_t>(n), more, proc);
    }
    first = false;
  }
}

// Sends the memo of the long-value row that the reference at offset names,
// or an empty value when the reference, the page or the row is unusable.
// Leaves the long-value page (if one was read) in the buffer.
void SendReferencedMemo(int16_t offset, VwProcData *proc) {
  ByteSpan page = PageSpan(proc);
  uint8_t row = 0;
  uint16_t lvPage = 0;
  if (!SpanHas(page, offset, kReferenceSize)) {
    SendEmptyMemo(proc);
    return;
  }
  SpanU8(page, offset + kReferenceRow, &row);
  SpanU16(page, offset + kReferencePage, &lvPage);

  if (!ReadPage(lvPage, proc)) {
    SendEmptyMemo(proc);
    return;
  }
  uint16_t entry = 0;
  SpanU16(page, kRowTableOffset + 2 * row, &entry);  // row <= 255: in the page
  int32_t start = entry & kRowPositionMask;
  uint16_t count = 0;
  if ((entry & kRowFlagsMask) == 0 || !SpanU16(page, start + kLongValueCount, &count)) {
    SendEmptyMemo(proc);
    return;
  }
  // The whole memo the row holds, whatever the column's declared size: memo
  // columns are declared with size 255 and hold far longer values.
  int32_t bytes = static_cast<int16_t>(count - kLongValueData);
  if (bytes <= 0 || !SpanHas(page, start + kLongValueData, bytes)) {
    // Empty, or a row that would run past its page: nothing of it is sent.
    SendEmptyMemo(proc);
    return;
  }
  SendMemoBytes(start + kLongValueData, bytes, proc);
}

}  // namespace

void PutTextField(int16_t offset, int16_t length, VwProcData *proc) {
  if (length >= kTextBufferSize) Damage(proc, MDB_HERE);
  if (length > 0 && (offset + length >= kPageSize || offset < 0)) Damage(proc, MDB_HERE);
  CallSoTextBegin(proc);

  uint8_t text[kTextBufferSize];
  int n = length > 0 ? length : 0;
  // An empty value names no bytes, and its offset need not lie in the page.
  if (n > 0) CopyBlanked(text, proc->page + offset, n);

  const DoubleByteSet *set = DoubleByteSetFor(proc->charSet);
  if (set == nullptr) {
    // One call per byte. The routine and the user words stay as the host
    // set them while a file is read, so they are looked up once.
    if (auto fn = OutputRoutine<SoCharFn, SO_CHAR>(proc)) {
      const uint64_t user1 = proc->user1, user2 = proc->user2;
      for (int i = 0; i < n; ++i) fn(text[i], user1, user2);
    }
    CallSoSpecial(kEndOfText, proc);
    return;
  }
  for (int i = 0; i < n;) {
    if (i + 1 < n && IsLeadByte(set, text[i])) {
      CallSoChar(static_cast<uint16_t>(text[i] * 256 + text[i + 1]), proc);
      i += 2;
    } else {
      CallSoChar(text[i], proc);
      i += 1;
    }
  }
  CallSoSpecial(kEndOfText, proc);
}

void PutEmptyMemoField(VwProcData *proc) {
  SendEmptyMemo(proc);
}

void PutMemoField(int16_t offset, int16_t length, int16_t column, VwProcData *proc) {
  // A memo is sent whole, whatever its column declares, so the column's
  // entry is not read.
  (void)column;
  if (offset < kMemoHeaderSize || offset > kPageSize) Damage(proc, MDB_HERE);
  if (length > 0 && offset + length >= kPageSize) Damage(proc, MDB_HERE);
  if (length == 0) {
    SendEmptyMemo(proc);
    return;
  }
  if (SpanEquals(PageSpan(proc), offset - kMemoHeaderSize,
                 reinterpret_cast<const char *>(kInlineHeader), kMemoHeaderSize)) {
    // A negative length (never in a sound row) holds no bytes.
    if (length < 0) {
      SendEmptyMemo(proc);
    } else {
      SendMemoBytes(offset, length, proc);
    }
    return;
  }

  uint16_t rowPage = proc->pageNumber;
  SendReferencedMemo(offset, proc);
  // The row reader's page goes back into the buffer in every case. Should
  // that read fail, the rest of the row cannot be read: the file is reported.
  if (!ReadPage(rowPage, proc)) Damage(proc, MDB_HERE);
}
