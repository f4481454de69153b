/*
 * Reads a table's name from its catalog row and falls back to the announced bytes whenever a check
 * on the row or the name fails, so damage costs only the longer name.
 */
#include "reading/catalog_name.h"

#include <algorithm>

#include "reading/file_layout.h"

namespace mdbhost {

using namespace layout;

std::string WholeTableName(const PageSource &read, uint32_t rowPosition,
                           std::string_view announced) {
  std::string fallback(announced);
  uint8_t page[kPageSize];
  uint32_t start = rowPosition % kPageSize;
  if (!read(rowPosition / kPageSize, page)) return fallback;
  if (start + kCatalogRowLength + 1 >= kPageSize) return fallback;
  uint32_t length = uint32_t{page[start + kCatalogRowLength]} |
                    uint32_t{page[start + kCatalogRowLength + 1]} << 8;
  uint32_t end = start + length;
  // The row must reach back over both offset bytes, which are found from its end, and must end
  // within the page.
  if (length < kNameEndFromEnd || end > kPageSize) return fallback;
  uint32_t from = start + page[end - kNameStartFromEnd];
  uint32_t to = start + page[end - kNameEndFromEnd];
  if (to <= from || to > end) return fallback;
  std::string whole(reinterpret_cast<const char *>(page) + from, to - from);
  // A name ends at its first NUL, as the announced one does; the announced
  // bytes stop there or after 16 bytes.
  whole.resize(std::min(whole.size(), whole.find('\0')));
  // Only a longer name is of use: CustomerOrdersAr is replaced by CustomerOrdersArchive, but not
  // by CustomerOrders or CustomerInvoices.
  if (whole.size() <= announced.size() || whole.compare(0, announced.size(), announced) != 0) {
    return fallback;
  }
  return whole;
}

}  // namespace mdbhost
