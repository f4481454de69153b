#include "catalog/catalog_row.h"

#include "base/proc_data.h"

namespace {

constexpr int32_t kRowLengthOffset = 0;
// Entry i of the variable table lies at E - 3 - i; the name runs from entry 1
// (E - 4) to entry 2 (E - 5).
constexpr int32_t kNameStartFromEnd = 4;
constexpr int32_t kNameEndFromEnd = 5;

}  // namespace

bool CatalogRowName(ByteSpan page, int32_t s, int32_t *end, int32_t *nameStart,
                    int32_t *nameLength) {
  uint16_t length = 0;
  if (!SpanU16(page, s + kRowLengthOffset, &length)) return false;
  if (length >= kPageSize || s - kNameEndFromEnd + length >= kPageSize) return false;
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
