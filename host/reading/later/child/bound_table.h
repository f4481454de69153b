// One table as the library reads it: its definition, and, when its values
// are wanted, each column bound to a buffer that the library fills with the
// value of the record just fetched, as text.
//
// The library converts text and memos to UTF-8 into those buffers and cuts a
// value at the room it is told of (its bind size) without saying so. Text
// values lie within a page, so a fixed room holds any of them; a memo's room
// must be known before the table is read, so a record whose memo would not
// fit makes its reader read the table again with more room (ReadAgain).
#ifndef MDBFILTER_HOST_READING_LATER_CHILD_BOUND_TABLE_H
#define MDBFILTER_HOST_READING_LATER_CHILD_BOUND_TABLE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "reading/later/child/libmdb.h"

namespace mdbhost {
namespace later {

// Room for any value but a memo: three UTF-8 bytes for each byte of a page.
// The library's bind size is never less, so that no text is cut.
constexpr size_t kValueRoom = 16 * 1024;
// The memo room to begin with. A test build begins with less, so that the
// shared databases' memos are read again with more.
#ifdef MDBFILTER_TEST_FIRST_MEMO_ROOM
constexpr size_t kFirstMemoRoom = MDBFILTER_TEST_FIRST_MEMO_ROOM;
#else
constexpr size_t kFirstMemoRoom = 64 * 1024;
#endif

class BoundTable {
 public:
  // Reads the definition, with `memoRoom` bytes for each memo once bound.
  // ok() is false when the library cannot read it.
  explicit BoundTable(MdbCatalogEntry *entry, size_t memoRoom = kFirstMemoRoom);
  ~BoundTable();
  BoundTable(const BoundTable &) = delete;
  BoundTable &operator=(const BoundTable &) = delete;

  bool ok() const { return table_ != nullptr; }
  MdbTableDef *table() const { return table_; }
  MdbHandle *mdb() const { return entry_->mdb; }
  size_t columns() const { return columns_; }
  MdbColumn *column(size_t i) const;
  size_t memoRoom() const { return memoRoom_; }
  uint64_t fetched() const { return fetched_; }

  // The table's indexes as the library reads them from its definition
  // (null when it reads none); the table is read from its first record
  // again.
  const GPtrArray *ReadIndexes();
  // Binds every column, for the values of the records fetched from now on.
  void Bind();
  // The next record; false after the last.
  bool Fetch();
  // The library's text of a bound column's value in the record just fetched
  // (empty for a null, and for a Yes/No column "1" or "0").
  std::string_view text(size_t i) const {
    return std::string_view(buffers_[i].get(), static_cast<size_t>(lengths_[i]));
  }
  // Reads the table again with `memoRoom`, bound, up to the record fetched
  // last, which is fetched again; false when the library does not give it
  // again.
  bool ReadAgain(size_t memoRoom);

 private:
  bool Open(size_t memoRoom);
  void Close();

  MdbCatalogEntry *entry_;
  MdbTableDef *table_ = nullptr;
  size_t columns_ = 0;
  size_t memoRoom_ = 0;
  uint64_t fetched_ = 0;
  std::vector<std::unique_ptr<char[]>> buffers_;
  std::vector<int> lengths_;
};

}  // namespace later
}  // namespace mdbhost

#endif
