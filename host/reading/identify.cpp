/*
 * Decides from a few pages whether a file can go on to the filter, and words the refusal if not.
 * Identify tests the first page for a later signature, then the length, then both catalogs; the
 * first test that settles the matter fixes the kind and the reason. Read failures are thrown as
 * HostError rather than becoming a kind. RequireOlderLayout turns each kind but kOlderLayout into
 * a HostError whose text starts with the path.
 */
#include "reading/identify.h"

#include <cstdint>
#include <cstring>

#include "io/file_stream.h"
#include "reading/file_layout.h"
#include "system/host_error.h"

namespace mdbhost {

namespace {

using namespace layout;

static_assert(FileStream::kLargestDatabase == uint64_t{kLargestPageCount} * kPageSize,
              "the stream claims the largest length of this layout");

// Low byte first, whatever the host's byte order: bytes 0x34 0x12 give 0x1234. The caller keeps
// offset + 1 inside the page.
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
  // Taken out before the second read, which reuses the same buffer.
  uint32_t first = U16(page, kFirstRowPageOffset);
  // Must come before the comparison with pageCount: a number out of the layout's range would
  // otherwise pass for a sign of a cut-off file.
  if (first < kMinimumPages || first >= kLargestPageCount) return CatalogLook::kNot;
  if (first >= pageCount) return CatalogLook::kBeyondEnd;
  if (!stream.ReadWholePage(first, page)) return CatalogLook::kNot;
  uint32_t rows = U16(page, kRowCountOffset);
  return rows >= minimumRows && rows <= kMaxRowsOnPage ? CatalogLook::kSound : CatalogLook::kNot;
}

}  // namespace

Identification Identify(FileStream &stream) {
  Identification id;
  // Zeroed because a short file fills only part of it; the length check below covers the signature
  // but not the version byte after it, which then reads as 0.
  uint8_t first[kPageSize] = {};
  int64_t got = stream.ReadAt(0, first, kPageSize);
  if (got < 0) {
    throw HostError(ExitCode::kCannotRead, stream.path() + ": " + stream.readError());
  }
  if (static_cast<uint64_t>(got) >= kSignatureOffset + kSignatureLength) {
    for (const char *signature : kLaterSignatures) {
      if (std::memcmp(first + kSignatureOffset, signature, kSignatureLength) == 0) {
        id.kind = Identification::Kind::kLaterLayout;
        id.reason = LaterLayoutDescription(signature, first[kLaterVersionOffset]) +
                    "; mdbfilter reads only the older layout of Access 1.x and 2.0 (2048-byte "
                    "pages)";
        return id;
      }
    }
  }
  // The division drops a partial last page: 10239 bytes count as 4 pages and are refused, 10240 as
  // 5.
  uint64_t pageCount = stream.size() / kPageSize;
  if (pageCount < kMinimumPages) {
    id.reason = "not a database of the 2048-byte-page layout (" + std::to_string(stream.size()) +
                " bytes, shorter than five pages)";
    return id;
  }
  CatalogLook objects = LookAtCatalog(stream, kObjectCatalogDefinition, pageCount, 1);
  CatalogLook columns = LookAtCatalog(stream, kColumnCatalogDefinition, pageCount, 0);
  // LookAtCatalog answers kNot for a failed read too, so the stream's error is asked for before
  // the answers are judged; otherwise a disk error would be reported as a file of another format.
  if (!stream.readError().empty()) {
    throw HostError(ExitCode::kCannotRead, stream.path() + ": " + stream.readError());
  }
  // Tested before kBeyondEnd, so a file counts as cut off only if neither catalog is ruled out.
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

// Any signature other than the first is taken as ACE. Version 2 is thus "Access 2007 and later"
// under ACE but an unknown version under Jet.
LaterLayoutName NameOfLaterLayout(const char *signature, uint8_t version) {
  constexpr uint8_t kJet3 = 0, kJet4 = 1, kFirstAce = 2;
  if (std::strcmp(signature, kLaterSignatures[0]) == 0) {
    if (version == kJet3) return {"Access 95/97", "Jet 3"};
    if (version == kJet4) return {"Access 2000-2003", "Jet 4"};
    return {"an Access version mdbfilter does not know", "Jet"};
  }
  if (version >= kFirstAce) return {"Access 2007 and later", "ACE"};
  return {"an Access version mdbfilter does not know", "ACE"};
}

std::string LaterLayoutDescription(const char *signature, uint8_t version) {
  LaterLayoutName name = NameOfLaterLayout(signature, version);
  return std::string("a database of a later Access layout: ") + name.product + ", the " +
         name.format + " format (\"" + signature + "\", version byte " + std::to_string(version) +
         ")";
}

void RequireOlderLayout(FileStream &stream) {
  RequireOlderLayout(stream, Identify(stream));
}

void RequireOlderLayout(FileStream &stream, const Identification &id) {
  if (id.kind == Identification::Kind::kIncomplete) {
    throw HostError(ExitCode::kIncomplete, stream.path() + ": " + id.reason);
  }
  if (id.kind == Identification::Kind::kLaterLayout) {
    throw HostError(ExitCode::kNotThisFormat,
                    stream.path() + ": " + id.reason + ": this build has no later-layout reader");
  }
  if (id.kind != Identification::Kind::kOlderLayout) {
    throw HostError(ExitCode::kNotThisFormat, stream.path() + ": " + id.reason);
  }
}

}  // namespace mdbhost
