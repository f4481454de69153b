#include "entry/build_info.h"

// The compiler's own stamps have exactly the forms the host expects.
static_assert(sizeof(__DATE__) == 12, "Mmm dd yyyy");
static_assert(sizeof(__TIME__) == 9, "hh:mm:ss");

const char *BuildDate() {
  return __DATE__;
}
const char *BuildTime() {
  return __TIME__;
}
