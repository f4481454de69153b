// A view of contiguous elements (the host is C++17, which has no std::span).
#ifndef MDBFILTER_HOST_SPAN_H
#define MDBFILTER_HOST_SPAN_H

#include <cstddef>

namespace mdbhost {

template <typename T>
class Span {
 public:
  constexpr Span() = default;
  constexpr Span(T *data, size_t size) : data_(data), size_(size) {}
  template <typename Container>
  constexpr Span(Container &c) : data_(c.data()), size_(c.size()) {}  // NOLINT: implicit view

  constexpr T *data() const { return data_; }
  constexpr size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr T *begin() const { return data_; }
  constexpr T *end() const { return data_ + size_; }
  constexpr T &operator[](size_t i) const { return data_[i]; }

 private:
  T *data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace mdbhost

#endif
