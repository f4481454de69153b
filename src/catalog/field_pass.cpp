#include "catalog/field_pass.h"
void DescribeFields(VwProcData *) {}
extern "C" int32_t VwStreamSection(HostStream *stream, VwProcData *proc) {
  proc->stream = stream;
  return 0;
}
