// Whole table names. The filter announces a table's name cut to its first 16
// bytes (SoSectionName, and tableName of the section block), and two tables
// whose names begin alike come out with one name. The object catalog row in
// which the filter found the table holds the whole name; the section block
// says where that row lies (catalogRowPos: the catalog page x 2048 + the
// row's start in it). The host reads that page from the file itself and
// takes the row's name when it begins with the bytes the filter announced;
// any other answer (a row that does not lie within its page, a name that
// does not begin so, a page the file does not hold) keeps the announced name.
// The page is read with the stream's own positioned read, which leaves the
// handle the filter reads through as it is.
#ifndef MDBFILTER_HOST_TABLE_NAMES_H
#define MDBFILTER_HOST_TABLE_NAMES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "span.h"

namespace mdbhost {

class FileStream;

// The most bytes of a name the filter announces.
constexpr size_t kAnnouncedNameLimit = 16;

// The name of the catalog row that starts at `rowStart` of the page, up to
// its first NUL; false when the row or its name does not lie within the
// page.
bool CatalogRowName(Span<const uint8_t> page, uint32_t rowStart, std::string_view *name);

// Reads the catalog pages the section blocks name, keeping the last one.
class TableNames {
 public:
  explicit TableNames(FileStream &stream) : stream_(stream) {}

  // The table's whole name, in the file's bytes: the name of the catalog row
  // at catalogRowPos when the announced name fills its 16 bytes and the row's
  // name is longer and begins with them; otherwise the announced name.
  std::string Whole(uint32_t catalogRowPos, std::string_view announced);

 private:
  // Brings the page into page_; false when the file does not hold it whole.
  bool Load(uint32_t pageNumber);

  FileStream &stream_;
  std::vector<uint8_t> page_;
  int64_t pageNumber_ = -1;
};

}  // namespace mdbhost

#endif
