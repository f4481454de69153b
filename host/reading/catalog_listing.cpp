/*
 * Walks chains of linked pages through the caller's PageSource, one page in memory at a time.
 * ListUserTables starts from the link in the catalog's definition page and tests each flagged row
 * of the pages it reaches; FirstUnreadDataPage only follows the links. Both stop at a zero link, a
 * page met before or a page that cannot be read.
 */
#include "reading/catalog_listing.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "reading/file_layout.h"

namespace mdbhost {

using namespace layout;

namespace {

// Little-endian: the bytes 34 12 give 0x1234.
uint16_t U16(const uint8_t *page, size_t offset) {
  return static_cast<uint16_t>(page[offset] | (page[offset + 1] << 8));
}

// The user table whose row begins at `start` of the page, if it is one.
bool UserTableRow(const uint8_t *page, uint32_t start, CatalogTable *table) {
  if (start + kCatalogRowOneByte >= kPageSize) return false;
  if (page[start + kCatalogRowColumnCount] != kCatalogRowColumns ||
      page[start + kCatalogRowZeroByte] != 0 || page[start + kCatalogRowOneByte] != 1) {
    return false;
  }
  uint32_t length = U16(page, start + kCatalogRowLength);
  uint32_t end = start + length;
  if (length < kNameEndFromEnd || end > kPageSize) return false;
  // Two single bytes near the row's end hold where the name starts and ends, counted from the
  // row's start. With start 1000 and bytes 20 and 32, the name is the 12 bytes from 1020 up to
  // 1032.
  uint32_t from = start + page[end - kNameStartFromEnd];
  uint32_t to = start + page[end - kNameEndFromEnd];
  if (to <= from || to > end) return false;
  std::string name(reinterpret_cast<const char *>(page) + from, to - from);
  // Without a NUL, find answers npos and min keeps the whole length.
  name.resize(std::min(name.size(), name.find('\0')));
  if (name.compare(0, std::strlen(kSystemTablePrefix), kSystemTablePrefix) == 0) return false;
  // Taken as signed, so 0x8000 and above turn negative before the comparison.
  auto definition = static_cast<int16_t>(U16(page, start + kCatalogRowDefinitionPage));
  if (definition < kFirstTableDefinitionPage) return false;
  table->rowPosition = start;
  table->definitionPage = static_cast<uint16_t>(definition);
  table->name = std::move(name);
  return true;
}

// Marks the page met; false when it was met before (a chain that leads back).
bool FirstMeeting(std::vector<bool> &met, uint32_t page) {
  if (page >= met.size() || met[page]) return false;
  met[page] = true;
  return true;
}

}  // namespace

CatalogListing ListUserTables(const PageSource &read) {
  CatalogListing listing;
  uint8_t page[kPageSize];
  if (!read(kObjectCatalogDefinition, page)) {
    listing.unreadPage = kObjectCatalogDefinition;
    return listing;
  }
  std::vector<bool> met(kLargestPageCount, false);
  for (uint32_t at = U16(page, kFirstRowPageOffset); at != 0 && FirstMeeting(met, at);
       at = U16(page, kNextPageOffset)) {
    if (!read(at, page)) {
      listing.unreadPage = at;
      break;
    }
    // The count comes from the file; the cap bounds how far a damaged one can lead into the row
    // table.
    uint32_t rows = std::min<uint32_t>(U16(page, kRowCountOffset), kMaxRowsOnPage);
    for (uint32_t i = 0; i < rows; ++i) {
      uint16_t entry = U16(page, kRowTableOffset + 2 * i);
      CatalogTable table;
      if ((entry & kRowFlagsMask) == 0 || !UserTableRow(page, entry & kRowPositionMask, &table)) {
        continue;
      }
      // Makes the position absolute, as WholeTableName takes it apart again: page 3, row start 100
      // gives 3 * 2048 + 100 = 6244.
      table.rowPosition += at * kPageSize;
      listing.tables.push_back(std::move(table));
    }
  }
  return listing;
}

uint32_t FirstUnreadDataPage(const PageSource &read, uint16_t definitionPage) {
  uint8_t page[kPageSize];
  std::vector<bool> met(kLargestPageCount, false);
  for (uint32_t at = definitionPage; at != 0 && FirstMeeting(met, at);
       at = U16(page, kNextPageOffset)) {
    if (!read(at, page)) return at;
  }
  return 0;
}

}  // namespace mdbhost
