#include "reading/catalog_name.h"

#include <algorithm>

#include "mdbfilter/mdbfilter.h"

namespace mdbhost {

namespace {

constexpr uint32_t kPageSize = MDB_PAGE_SIZE;

// An object catalog row, from its start S; L is its length, E = S + L its
// end. The name is variable value 1 of the row: the row's variable table
// lies just before its two-byte null mask, its entry i at E - 3 - i.
// Position | Size | Field
//        0 |    2 | L
//    E - 4 |    1 | entry 1: where the name begins, counted from S
//    E - 5 |    1 | entry 2: where the value after the name begins
constexpr uint32_t kRowLength = 0;
constexpr uint32_t kNameStartFromEnd = 4;
constexpr uint32_t kNameEndFromEnd = 5;

}  // namespace

std::string WholeTableName(const PageSource &read, uint32_t rowPosition,
                           std::string_view announced) {
  std::string fallback(announced);
  uint8_t page[kPageSize];
  uint32_t start = rowPosition % kPageSize;
  if (!read(rowPosition / kPageSize, page)) return fallback;
  if (start + kRowLength + 1 >= kPageSize) return fallback;
  uint32_t length = page[start + kRowLength] | page[start + kRowLength + 1] << 8;
  uint32_t end = start + length;
  if (length < kNameEndFromEnd || end > kPageSize) return fallback;
  uint32_t from = start + page[end - kNameStartFromEnd];
  uint32_t to = start + page[end - kNameEndFromEnd];
  if (to <= from || to > end) return fallback;
  std::string whole(reinterpret_cast<const char *>(page) + from, to - from);
  // A name ends at its first NUL, as the announced one does; the announced
  // bytes stop there or after 16 bytes.
  whole.resize(std::min(whole.size(), whole.find('\0')));
  if (whole.size() <= announced.size() || whole.compare(0, announced.size(), announced) != 0) {
    return fallback;
  }
  return whole;
}

}  // namespace mdbhost
