/*
 * Decodes one row of the object catalog straight from the page buffer, checking every position
 * before its byte counts. ReadTableRowName has to come first: it tests the row's shape and fills
 * the facts, whose name position and length IsSystemTableName then uses, and whose end and
 * variable count FindPropertyReference uses. ReadDefinitionPage adds the definition page to the
 * same facts. A failed test gives a result the caller can act on, not a damage report.
 */
#include "catalog/catalog_row.h"

#include "base/proc_data.h"

namespace {

constexpr int32_t kRowLengthOffset = 0;
constexpr int32_t kColumnCountOffset = 2;
constexpr int32_t kVarCountOffset = 3;
constexpr int32_t kDefinitionPageOffset = 4;
constexpr int32_t kZeroByteOffset = 7;
constexpr int32_t kOneByteOffset = 8;
constexpr uint8_t kCatalogRowColumns = 9;
// Entry i of the variable table lies at E - 3 - i; the name runs from entry 1
// (E - 4) to entry 2 (E - 5).
constexpr int32_t kVarTableFromEnd = 3;
constexpr int32_t kNameStartFromEnd = 4;
constexpr int32_t kNameEndFromEnd = 5;

constexpr char kSystemTablePrefix[] = "MSys";
// sizeof counts the closing NUL as well, so the length compared is 5 - 1 = 4.
constexpr int32_t kSystemTablePrefixLength = sizeof kSystemTablePrefix - 1;

constexpr int32_t kReferenceRowOffset = 4;
constexpr int32_t kReferencePageOffset = 5;
constexpr int32_t kReferenceLastByte = 6;
// The two lengths a reference has.
constexpr int32_t kReferenceLength = 12;
constexpr int32_t kRealReferenceLength = 14;

// Entry i of the row's variable table.
bool VarEntry(ByteSpan page, int32_t e, int32_t i, uint8_t *out) {
  return SpanU8(page, e - kVarTableFromEnd - i, out);
}

}  // namespace

bool CatalogRowName(ByteSpan page, int32_t s, int32_t *end, int32_t *nameStart,
                    int32_t *nameLength) {
  uint16_t length = 0;
  if (!SpanU16(page, s + kRowLengthOffset, &length)) return false;
  if (length >= kPageSize || s - kNameEndFromEnd + length >= kPageSize) return false;
  // With s = 100 and a length of 80, e is 180; the name entries are then bytes 176 and 175, and
  // values 30 and 38 there give a name of 8 bytes at 130.
  const int32_t e = s + length;
  uint8_t first = 0;
  uint8_t after = 0;
  if (!SpanU8(page, e - kNameStartFromEnd, &first)) return false;
  if (!SpanU8(page, e - kNameEndFromEnd, &after)) return false;
  if (s + first >= kPageSize) return false;
  *end = e;
  *nameStart = s + first;
  *nameLength = after > first ? after - first : 0;
  return true;
}

bool ReadTableRowName(ByteSpan page, int32_t s, TableRowFacts *facts) {
  if (s + kZeroByteOffset >= kPageSize) return false;
  if (!SpanByteIs(page, s + kColumnCountOffset, kCatalogRowColumns)) return false;
  if (!SpanByteIs(page, s + kOneByteOffset, 1)) return false;
  if (!SpanByteIs(page, s + kZeroByteOffset, 0)) return false;
  // Filled apart from the caller's facts, so that a test failing further down leaves those
  // untouched.
  TableRowFacts f{};
  if (!CatalogRowName(page, s, &f.end, &f.nameStart, &f.nameLength)) return false;
  // Cut before the span test, so only the characters kept have to lie in the page.
  if (f.nameLength > kTableNameMax) f.nameLength = kTableNameMax;
  if (!SpanHas(page, f.nameStart, f.nameLength)) return false;
  if (!SpanU8(page, s + kVarCountOffset, &f.variableCount)) return false;
  *facts = f;
  return true;
}

bool IsSystemTableName(ByteSpan page, const TableRowFacts &facts) {
  // As the name compares once copied: a NUL among its first four bytes ends it.
  return facts.nameLength >= kSystemTablePrefixLength &&
         SpanEquals(page, facts.nameStart, kSystemTablePrefix, kSystemTablePrefixLength);
}

bool ReadDefinitionPage(ByteSpan page, int32_t s, int16_t lowest, TableRowFacts *facts) {
  uint16_t word = 0;
  if (!SpanU16(page, s + kDefinitionPageOffset, &word)) return false;
  // Signed on purpose: a word of 0x8000 or more turns negative and fails the test against lowest.
  const int16_t definitionPage = static_cast<int16_t>(word);
  if (definitionPage < lowest) return false;
  facts->definitionPage = definitionPage;
  return true;
}

ReferenceSearch FindPropertyReference(ByteSpan page, int32_t s, const TableRowFacts &facts,
                                      PropertyReference *reference) {
  const int32_t e = facts.end;
  const int32_t k = facts.variableCount;
  bool candidate = false;
  int32_t value = 0;
  int32_t length = 0;
  // Example with K = 3 and entries 1 to 4 holding 30, 38, 38, 50: entries 2 and 3 match, the inner
  // loop stops at i = 3, and the candidate is the 12 bytes at s + 38.
  for (int32_t i = 0; i < k; ++i) {
    uint8_t here = 0;
    uint8_t after = 0;
    if (!VarEntry(page, e, i, &here) || !VarEntry(page, e, i + 1, &after)) {
      return ReferenceSearch::kOutside;
    }
    if (here != after) continue;
    // The run never goes past entry K.
    while (i < k) {
      // Advances the outer loop's own index, so the search resumes after the value just found.
      ++i;
      if (!VarEntry(page, e, i, &here) || !VarEntry(page, e, i + 1, &after)) {
        return ReferenceSearch::kOutside;
      }
      if (here != after) break;
    }
    // A later run replaces this candidate even when the earlier one had a fitting length.
    candidate = true;
    value = s + here;
    length = static_cast<uint8_t>(after - here);
  }
  if (!candidate || (length != kReferenceLength && length != kRealReferenceLength)) {
    return ReferenceSearch::kNone;
  }
  if (value + kReferenceLastByte >= kPageSize) return ReferenceSearch::kOutside;
  uint8_t row = 0;
  uint16_t refPage = 0;
  if (!SpanU8(page, value + kReferenceRowOffset, &row) ||
      !SpanU16(page, value + kReferencePageOffset, &refPage)) {
    return ReferenceSearch::kOutside;
  }
  reference->row = row;
  reference->page = refPage;
  return ReferenceSearch::kFound;
}
