#include "table_names.h"

#include <cstring>

#include "file_stream.h"
#include "mdbfilter/mdbfilter.h"

namespace mdbhost {

namespace {

// An object catalog row, positions from its start S; L its length and
// E = S + L its end. The row ends with its two-byte null mask; before it, the
// variable table runs backwards from its count byte at E - 3.
// Offset  | Size | Content
//       0 |    2 | L
//   E - 4 |    1 | entry 1: where the name begins (from S)
//   E - 5 |    1 | entry 2: where the value after the name begins (from S)
constexpr uint32_t kPageSize = MDB_PAGE_SIZE;
constexpr uint32_t kRowLengthOffset = 0;
constexpr uint32_t kNameStartFromEnd = 4;
constexpr uint32_t kNameEndFromEnd = 5;

}  // namespace

bool CatalogRowName(Span<const uint8_t> page, uint32_t rowStart, std::string_view *name) {
  if (page.size() < kPageSize || rowStart >= kPageSize - 1) return false;
  const uint8_t *row = page.data() + rowStart;
  const uint32_t length = row[kRowLengthOffset] | (row[kRowLengthOffset + 1] << 8);
  const uint32_t end = rowStart + length;
  // The row's last bytes are read where the filter reads them, which a row
  // running up to three bytes past its page still has within it.
  if (length < kNameEndFromEnd || end - kNameStartFromEnd >= kPageSize) return false;
  const uint32_t first = page[end - kNameStartFromEnd];
  const uint32_t after = page[end - kNameEndFromEnd];
  if (after <= first) {
    *name = std::string_view();
    return true;
  }
  if (rowStart + after > kPageSize) return false;
  const char *bytes = reinterpret_cast<const char *>(page.data() + rowStart + first);
  size_t size = after - first;
  const void *nul = std::memchr(bytes, 0, size);
  if (nul != nullptr) size = static_cast<size_t>(static_cast<const char *>(nul) - bytes);
  *name = std::string_view(bytes, size);
  return true;
}

bool TableNames::Load(uint32_t pageNumber) {
  if (pageNumber_ == static_cast<int64_t>(pageNumber)) return true;
  pageNumber_ = -1;
  page_.resize(kPageSize);
  int64_t n =
      stream_.ReadAt(static_cast<uint64_t>(pageNumber) * kPageSize, page_.data(), kPageSize);
  if (n != static_cast<int64_t>(kPageSize)) return false;
  pageNumber_ = pageNumber;
  return true;
}

std::string TableNames::Whole(uint32_t catalogRowPos, std::string_view announced) {
  std::string fallback(announced);
  // A name shorter than the limit reached the host whole.
  if (announced.size() < kAnnouncedNameLimit) return fallback;
  if (!Load(catalogRowPos / kPageSize)) return fallback;
  std::string_view name;
  if (!CatalogRowName(Span<const uint8_t>(page_.data(), page_.size()), catalogRowPos % kPageSize,
                      &name)) {
    return fallback;
  }
  if (name.size() <= announced.size() || name.substr(0, announced.size()) != announced) {
    return fallback;
  }
  return std::string(name);
}

}  // namespace mdbhost
