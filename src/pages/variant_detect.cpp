#include "pages/variant_detect.h"
uint16_t DetectDbFormat(VwProcData *) {
  return kDbFormatOlder;
}
