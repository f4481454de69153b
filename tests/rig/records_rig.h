// Shared pieces of the record tests: a test host around a hand-set instance
// record, a guard for calling inner operations that may report damage, and a
// data-row builder.
#ifndef MDBFILTER_TESTS_RECORDS_RIG_H
#define MDBFILTER_TESTS_RECORDS_RIG_H

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/output_calls.h"
#include "base/proc_data.h"
#include "fixture/page_builder.h"
#include "rig/test_host.h"

namespace recordsrig {

using fixture::Bytes;
using testhost::Lines;

// The host data type the field pass would describe a column with; the trace
// prints a field's value with the width that type gives.
inline uint32_t DataTypeOf(const ColumnDesc &c, uint16_t dbFormat) {
  switch (c.type) {
    case kTypeYesNo:
    case kTypeByte:
    case kTypeInteger:
    case kTypeLong:
    case kTypeCurrency:
      return MDB_DATA_INTEGER;
    case kTypeSingle:
      return MDB_DATA_SINGLE;
    case kTypeDouble:
      return MDB_DATA_DOUBLE;
    case kTypeDateTime:
      return dbFormat == kDbFormatNewer && c.offset >= 128 ? MDB_DATA_TEXT : MDB_DATA_DOUBLE;
    case kTypeText:
      return MDB_DATA_TEXT;
    case kTypeMemo:
      return MDB_DATA_MEMO;
    default:
      return MDB_DATA_EMPTY;
  }
}

// Tells the recording host the data types of the fields that follow (as the
// field pass would), then forgets the lines this produced.
inline void DescribeForTrace(testhost::TestHost &host, const std::vector<uint32_t> &dataTypes) {
  VwProcData *proc = host.proc();
  CallSoFieldInfoBegin(proc);
  for (uint32_t t : dataTypes) {
    FieldInfoRecord info{};
    info.structSize = MDB_FIELD_INFO_SIZE;
    info.dataType = t;
    CallSoFieldInfo(&info, proc);
  }
  CallSoFieldInfoEnd(proc);
  host.ClearLines();
}

// Runs fn; answers false when it reported damage. The host's SoBail must
// return (Options::bailReturns), so that the damage path jumps back here.
template <typename Fn>
bool Guarded(VwProcData *proc, Fn fn) {
  if (setjmp(proc->bailJump) != 0) return false;
  fn();
  return true;
}

// A test host over a file, with a SoBail that returns and the record set up
// as after an open: the file's size, the stream, the character set.
struct ValueHost {
  explicit ValueHost(Bytes file = Bytes(4 * fixture::kPage, 0), uint32_t charSet = 0) {
    testhost::Options options;
    options.bailReturns = true;
    host = std::make_unique<testhost::TestHost>(std::move(file), options);
    VwProcData *p = proc();
    p->stream = &host->stream().handle;
    p->save.fileSize = static_cast<uint32_t>(host->stream().bytes.size());
    p->charSet = charSet;
  }
  VwProcData *proc() { return host->proc(); }
  void SetPage(int at, const Bytes &bytes) {
    if (!bytes.empty()) std::memcpy(proc()->page + at, bytes.data(), bytes.size());
  }
  Lines Take() {
    Lines l = host->lines();
    host->ClearLines();
    return l;
  }
  std::unique_ptr<testhost::TestHost> host;
};

// A data row as the row reader reads it.
struct RowParts {
  uint8_t columns = 1;      // T
  Bytes fixed;              // from row position 4 on
  std::vector<Bytes> vars;  // variable values, one after another
  int varStart = -1;        // row position of the first one (default: after fixed)
  Bytes jumps;              // jump bytes, jumps[0] next to the null mask
  Bytes mask = {0xFF};      // null mask, mask[k] at E - 1 - k
  int variableCount = -1;   // K (default: vars.size())
};

inline Bytes BuildRow(const RowParts &parts) {
  // The four head bytes (length, T, K) and the fixed part.
  Bytes row(4 + parts.fixed.size(), 0);
  row[2] = parts.columns;
  std::copy(parts.fixed.begin(), parts.fixed.end(), row.begin() + 4);
  if (parts.varStart >= 0) row.resize(static_cast<size_t>(parts.varStart), 0);
  std::vector<int> starts;
  for (const Bytes &v : parts.vars) {
    starts.push_back(static_cast<int>(row.size()));
    row.insert(row.end(), v.begin(), v.end());
  }
  row.push_back(static_cast<uint8_t>(row.size()));  // end-of-data entry, where it stands
  for (size_t i = starts.size(); i-- > 0;) row.push_back(static_cast<uint8_t>(starts[i]));
  uint8_t k =
      static_cast<uint8_t>(parts.variableCount >= 0 ? parts.variableCount : parts.vars.size());
  row[3] = k;
  row.push_back(k);
  for (size_t i = parts.jumps.size(); i-- > 0;) row.push_back(parts.jumps[i]);
  for (size_t i = parts.mask.size(); i-- > 0;) row.push_back(parts.mask[i]);
  fixture::PutU16(row, 0, static_cast<uint16_t>(row.size()));
  return row;
}

inline Bytes Text(const std::string &s) {
  return Bytes(s.begin(), s.end());
}

// An inline memo field: the four header bytes, then the memo.
inline Bytes InlineMemo(const Bytes &memo) {
  Bytes b(4 + memo.size(), 0);
  b[3] = 0x80;
  std::copy(memo.begin(), memo.end(), b.begin() + 4);
  return b;
}

// A long-value row holding one part of a value, with the link to the next
// part (row and 24-bit page; 0 and 0 for the last).
inline Bytes LongValueRow(const Bytes &part, uint8_t nextRow = 0, uint32_t nextPage = 0) {
  Bytes b(10, 0);
  fixture::PutU16(b, 0, static_cast<uint16_t>(part.size() + 10));
  b[2] = nextRow;
  b[3] = static_cast<uint8_t>(nextPage);
  b[4] = static_cast<uint8_t>(nextPage >> 8);
  b[5] = static_cast<uint8_t>(nextPage >> 16);
  b.insert(b.end(), part.begin(), part.end());
  return b;
}

// A memo or OLE field that refers to its first part, row `row` of page
// `page`, with the value's total length (0: the first part's bytes), and a
// stamp and one-part word that the reader does not look at.
inline Bytes MemoReference(uint8_t row, uint32_t page, uint32_t total = 0) {
  Bytes b;
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(total >> (8 * i)));
  b.push_back(row);
  for (int i = 0; i < 3; ++i) b.push_back(static_cast<uint8_t>(page >> (8 * i)));
  b.insert(b.end(), {0x00, 0x01, 0x6f, 0x02, 0x01, 0x00});
  return b;
}

// The trace lines of one value.
inline Lines TextLines(const Bytes &bytes) {
  Lines l = {"TextBegin"};
  char buf[32];
  for (uint8_t b : bytes) {
    std::snprintf(buf, sizeof buf, "Char 0x%04x", b <= 32 ? 32 : b);
    l.emplace_back(buf);
  }
  l.emplace_back("Special 13");
  return l;
}

inline std::string Hex(const Bytes &bytes) {
  std::string out;
  char buf[4];
  for (uint8_t b : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    out += buf;
  }
  return out;
}

// A memo's chunks as the trace prints them (bytes of 32 and below blanked).
inline Lines MemoLines(const Bytes &memo) {
  if (memo.empty()) return {"VarField 0 0 "};
  Lines l;
  for (size_t at = 0; at < memo.size(); at += 128) {
    size_t n = memo.size() - at < 128 ? memo.size() - at : 128;
    Bytes chunk(memo.begin() + static_cast<std::ptrdiff_t>(at),
                memo.begin() + static_cast<std::ptrdiff_t>(at + n));
    for (uint8_t &b : chunk) b = b <= 32 ? 32 : b;
    bool more = at + n < memo.size();
    l.push_back(std::string(at == 0 ? "VarField " : "VarFieldMore ") + std::to_string(n) + " " +
                (more ? "1 " : "0 ") + Hex(chunk));
  }
  return l;
}

inline Bytes Repeat(const std::string &unit, size_t count) {
  Bytes b;
  while (b.size() < count) b.push_back(static_cast<uint8_t>(unit[b.size() % unit.size()]));
  return b;
}

}  // namespace recordsrig

#endif
