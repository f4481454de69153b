// Stand-in for the host's utility library: a small table of options that a
// host or a test sets, answered by UTGetGlobalOption.
#include <cstring>

#include "mdbfilter/hostutil.h"

namespace {

constexpr int kMaxOptions = 8;
constexpr uint32_t kMaxValue = 16;

struct Option {
  uint32_t number;
  uint32_t size;  // 0: slot free
  unsigned char value[kMaxValue];
};

Option g_options[kMaxOptions];

Option *Find(uint32_t number) {
  for (Option &o : g_options) {
    if (o.size != 0 && o.number == number) return &o;
  }
  return nullptr;
}

}  // namespace

extern "C" int32_t UTGetGlobalOption(uint32_t option, void *answer, uint32_t *size) {
  const Option *o = Find(option);
  if (o == nullptr || answer == nullptr || size == nullptr) return 1;
  uint32_t n = o->size < *size ? o->size : *size;
  std::memcpy(answer, o->value, n);
  *size = n;
  return 0;
}

extern "C" void UTSetGlobalOption(uint32_t option, const void *value, uint32_t size) {
  Option *o = Find(option);
  if (size == 0) {
    if (o != nullptr) o->size = 0;
    return;
  }
  if (o == nullptr) {
    for (Option &free : g_options) {
      if (free.size == 0) {
        o = &free;
        break;
      }
    }
    if (o == nullptr) return;
  }
  o->number = option;
  o->size = size < kMaxValue ? size : kMaxValue;
  std::memcpy(o->value, value, o->size);
}
