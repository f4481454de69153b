#include "reading/identify.h"

#include <cstdint>
#include <cstring>

#include "io/file_stream.h"
#include "system/host_error.h"

namespace mdbhost {

namespace {

constexpr uint32_t kPageSize = MDB_PAGE_SIZE;
constexpr uint64_t kMinimumPages = 5;

// A later layout names itself at the start of its first page.
// Offset | Size | Field
//      4 |   15 | "Standard Jet DB" or "Standard ACE DB"
//     20 |    1 | version of the later layout (0: 4096-byte pages of the
//               |   first later layout; 1 and up: the layouts after it)
constexpr size_t kSignatureOffset = 4;
constexpr size_t kSignatureLength = 15;
constexpr size_t kLaterVersionOffset = 20;
constexpr const char *kLaterSignatures[] = {"Standard Jet DB", "Standard ACE DB"};

// Pages 3 and 4 are the definition pages of the two system catalogs; bytes
// 12..13 of each name the first page of the catalog's rows. A row page has
// its row count at bytes 8..9, its row offset table from byte 20.
constexpr uint32_t kObjectCatalogDefinition = 3;
constexpr uint32_t kColumnCatalogDefinition = 4;
constexpr size_t kFirstRowPageOffset = 12;
constexpr size_t kRowCountOffset = 8;
constexpr size_t kRowTableOffset = 20;
constexpr uint32_t kMaxRowsOnPage = (kPageSize - kRowTableOffset) / 2;
// Page numbers of this layout are below 32768.
constexpr uint32_t kLargestPageCount = FileStream::kLargestDatabase / kPageSize;

uint16_t U16(const uint8_t *page, size_t offset) {
  return static_cast<uint16_t>(page[offset] | (page[offset + 1] << 8));
}

// What pages 3 and 4 say of the two catalogs.
enum class CatalogLook { kSound, kBeyondEnd, kNot };

// A catalog's definition page names a first row page past the fixed pages and
// inside the file, and that page has a row offset table that fits it. The
// object catalog lists at least its own system tables; the column catalog of
// a database without user tables may be empty. A first row page that a
// database of this layout could have but the file does not reach means the
// file was cut off.
CatalogLook LookAtCatalog(FileStream &stream, uint32_t definitionPage, uint64_t pageCount,
                          uint32_t minimumRows) {
  uint8_t page[kPageSize];
  if (!stream.ReadWholePage(definitionPage, page)) return CatalogLook::kNot;
  uint32_t first = U16(page, kFirstRowPageOffset);
  if (first < kMinimumPages || first >= kLargestPageCount) return CatalogLook::kNot;
  if (first >= pageCount) return CatalogLook::kBeyondEnd;
  if (!stream.ReadWholePage(first, page)) return CatalogLook::kNot;
  uint32_t rows = U16(page, kRowCountOffset);
  return rows >= minimumRows && rows <= kMaxRowsOnPage ? CatalogLook::kSound : CatalogLook::kNot;
}

}  // namespace

Identification Identify(FileStream &stream) {
  Identification id;
  uint8_t first[kPageSize] = {};
  int64_t got = stream.ReadAt(0, first, kPageSize);
  if (got < 0) {
    throw HostError(ExitCode::kCannotRead, stream.path() + ": " + stream.readError());
  }
  if (static_cast<uint64_t>(got) >= kSignatureOffset + kSignatureLength) {
    for (const char *signature : kLaterSignatures) {
      if (std::memcmp(first + kSignatureOffset, signature, kSignatureLength) == 0) {
        id.kind = Identification::Kind::kLaterLayout;
        id.reason = std::string("a database of a later Access layout (\"") + signature +
                    "\", version " + std::to_string(first[kLaterVersionOffset]) +
                    "); mdbfilter reads only the older layout of 2048-byte pages";
        return id;
      }
    }
  }
  uint64_t pageCount = stream.size() / kPageSize;
  if (pageCount < kMinimumPages) {
    id.reason = "not a database of the 2048-byte-page layout (" + std::to_string(stream.size()) +
                " bytes, shorter than five pages)";
    return id;
  }
  CatalogLook objects = LookAtCatalog(stream, kObjectCatalogDefinition, pageCount, 1);
  CatalogLook columns = LookAtCatalog(stream, kColumnCatalogDefinition, pageCount, 0);
  if (!stream.readError().empty()) {
    throw HostError(ExitCode::kCannotRead, stream.path() + ": " + stream.readError());
  }
  if (objects == CatalogLook::kNot || columns == CatalogLook::kNot) {
    id.reason =
        "not a database of the 2048-byte-page layout (pages 3 and 4 are not its catalog pages)";
    return id;
  }
  if (objects == CatalogLook::kBeyondEnd || columns == CatalogLook::kBeyondEnd) {
    id.kind = Identification::Kind::kIncomplete;
    id.reason = "incomplete: the file ends at byte " + std::to_string(stream.size()) +
                ", before the first pages of its catalogs";
    return id;
  }
  id.kind = Identification::Kind::kOlderLayout;
  return id;
}

void RequireOlderLayout(FileStream &stream) {
  Identification id = Identify(stream);
  if (id.kind == Identification::Kind::kIncomplete) {
    throw HostError(ExitCode::kIncomplete, stream.path() + ": " + id.reason);
  }
  if (id.kind != Identification::Kind::kOlderLayout) {
    throw HostError(ExitCode::kNotThisFormat, stream.path() + ": " + id.reason);
  }
}

}  // namespace mdbhost
