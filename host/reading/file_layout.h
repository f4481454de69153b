// What the host reads of a database file itself, beside the filter: the
// identification before the open (the signature of a later layout, the two
// catalogs' first pages), a table's whole name from its object catalog row,
// the user tables of the object catalog and their data pages (what a salvage
// lost), and the page the filter's variant test reads while it opens the
// file.
//
// The filter reads the same layout on its own side: the page envelope in
// src/pages/page_read.h, the catalog pages in src/pages/open.cpp, the variant
// test in src/pages/variant_detect.cpp, where a catalog row's name lies in
// src/catalog/catalog_row.cpp. A change to one side is a change to both.
#ifndef MDBFILTER_HOST_FILE_LAYOUT_H
#define MDBFILTER_HOST_FILE_LAYOUT_H

#include <cstddef>
#include <cstdint>

#include "mdbfilter/mdbfilter.h"

namespace mdbhost {
namespace layout {

constexpr uint32_t kPageSize = MDB_PAGE_SIZE;
// Page numbers are 16-bit and signed: a database has at most 32768 pages.
constexpr uint32_t kLargestPageCount = 32768;
// Pages 0 to 4 are the header and the catalogs' definitions.
constexpr uint64_t kMinimumPages = 5;

// A later layout names itself at the start of its first page.
// Offset | Size | Field
//      4 |   15 | "Standard Jet DB" or "Standard ACE DB"
//     20 |    1 | version of the later layout (0: 4096-byte pages of the
//               |   first later layout; 1 and up: the layouts after it)
constexpr size_t kSignatureOffset = 4;
constexpr size_t kSignatureLength = 15;
constexpr size_t kLaterVersionOffset = 20;
inline constexpr const char *kLaterSignatures[] = {"Standard Jet DB", "Standard ACE DB"};

// Pages 3 and 4 are the definition pages of the two system catalogs; bytes
// 12..13 of each name the first page of the catalog's rows. A row page has
// its row count at bytes 8..9, its row offset table from byte 20.
constexpr uint32_t kObjectCatalogDefinition = 3;
constexpr uint32_t kColumnCatalogDefinition = 4;
constexpr size_t kFirstRowPageOffset = 12;
constexpr size_t kRowCountOffset = 8;
constexpr size_t kRowTableOffset = 20;
constexpr uint32_t kMaxRowsOnPage = (kPageSize - kRowTableOffset) / 2;

// An object catalog row, from its start S; L is its length, E = S + L its
// end. The name is variable value 1 of the row: the row's variable table
// lies just before its two-byte null mask, its entry i at E - 3 - i.
// Position | Size | Field
//        0 |    2 | L
//    E - 4 |    1 | entry 1: where the name begins, counted from S
//    E - 5 |    1 | entry 2: where the value after the name begins
constexpr uint32_t kCatalogRowLength = 0;
constexpr uint32_t kNameStartFromEnd = 4;
constexpr uint32_t kNameEndFromEnd = 5;

// A salvage names what it lost by walking the object catalog itself, as the
// filter's catalog walk does (src/catalog/catalog_walk.cpp and
// catalog_row.cpp): from the catalog's first row page along each page's next
// page; an entry of the row offset table holds a row when one of its four
// high bits is set, its position in the low twelve. A row is a table's when
// it has 9 columns, byte 7 is 0 and byte 8 is 1; a user table's when its
// name does not begin with "MSys" and its definition page is 10 or more.
// Position | Size | Field
//        2 |    1 | the row's column count, 9
//        4 |    2 | the definition page (16-bit signed)
//        7 |    1 | 0
//        8 |    1 | 1
// A definition page's bytes 12..13 name the table's first data page, and
// each data page names the next there (0 ends the chain). Its bytes 36..39
// hold the table's count of rows (32-bit); files that keep no count hold 0.
constexpr size_t kNextPageOffset = 12;
constexpr size_t kDefinitionRowCountOffset = 36;
constexpr uint16_t kRowFlagsMask = 0xF000;
constexpr uint16_t kRowPositionMask = 0x0FFF;
constexpr size_t kCatalogRowColumnCount = 2;
constexpr size_t kCatalogRowDefinitionPage = 4;
constexpr size_t kCatalogRowZeroByte = 7;
constexpr size_t kCatalogRowOneByte = 8;
constexpr uint8_t kCatalogRowColumns = 9;
constexpr int16_t kFirstTableDefinitionPage = 10;
inline constexpr const char kSystemTablePrefix[] = "MSys";

// The variant test reads page 23 while the filter opens the file; a sound
// database of fewer pages has none.
constexpr uint32_t kVariantTestPage = 23;

}  // namespace layout
}  // namespace mdbhost

#endif
