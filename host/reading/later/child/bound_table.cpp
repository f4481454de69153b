#include "reading/later/child/bound_table.h"

#include <algorithm>

#include "reading/later/protocol.h"

namespace mdbhost {
namespace later {

BoundTable::BoundTable(MdbCatalogEntry *entry, size_t memoRoom) : entry_(entry) {
  Open(memoRoom);
}

BoundTable::~BoundTable() {
  Close();
}

void BoundTable::Close() {
  if (table_ != nullptr) mdb_free_tabledef(table_);
  table_ = nullptr;
  buffers_.clear();
  lengths_.clear();
}

MdbColumn *BoundTable::column(size_t i) const {
  return static_cast<MdbColumn *>(g_ptr_array_index(table_->columns, i));
}

bool BoundTable::Open(size_t memoRoom) {
  // The bind size is the library's for the whole file; it takes a new one
  // only for a table read after it is set.
  mdb_set_bind_size(mdb(), std::max(memoRoom, kValueRoom));
  table_ = mdb_read_table(entry_);
  if (table_ == nullptr) return false;
  if (mdb_read_columns(table_) == nullptr || table_->columns == nullptr ||
      table_->columns->len != table_->num_cols || table_->num_cols > kMaxColumns) {
    Close();
    return false;
  }
  columns_ = table_->num_cols;
  memoRoom_ = memoRoom;
  fetched_ = 0;
  mdb_rewind_table(table_);
  return true;
}

const GPtrArray *BoundTable::ReadIndexes() {
  if (table_ == nullptr) return nullptr;
  // It answers null whether or not it read them: they are the table's.
  mdb_read_indices(table_);
  mdb_rewind_table(table_);
  fetched_ = 0;
  return table_->indices;
}

void BoundTable::Bind() {
  if (table_ == nullptr || !buffers_.empty()) return;
  lengths_.assign(columns_, 0);
  for (size_t i = 0; i < columns_; ++i) {
    // Left uninitialised: the library writes each value's text with its
    // terminating NUL, and most of a memo's room is never touched.
    const size_t room =
        column(i)->col_type == MDB_MEMO ? std::max(memoRoom_, kValueRoom) : kValueRoom;
    buffers_.emplace_back(new char[room]);
    buffers_.back()[0] = '\0';
    mdb_bind_column(table_, static_cast<int>(i + 1), buffers_.back().get(), &lengths_[i]);
  }
}

bool BoundTable::Fetch() {
  if (table_ == nullptr || !mdb_fetch_row(table_)) return false;
  ++fetched_;
  return true;
}

bool BoundTable::ReadAgain(size_t memoRoom) {
  const uint64_t wanted = fetched_;
  Close();
  if (!Open(memoRoom)) return false;
  Bind();
  while (fetched_ < wanted) {
    if (!Fetch()) return false;
  }
  return true;
}

}  // namespace later
}  // namespace mdbhost
