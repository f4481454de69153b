#include "records/row_reader.h"
int32_t ReadOneRecord(HostStream *, uint32_t, VwProcData *) {
  return 0;
}
extern "C" int32_t VwStreamRead(HostStream *, VwProcData *) {
  return 0;
}
extern "C" int32_t VwStreamReadRecord(HostStream *, uint32_t, VwProcData *) {
  return 0;
}
