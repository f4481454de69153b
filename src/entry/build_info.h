// When the library was built, as VwGetInfo codes 8 and 9 give it.
#ifndef MDBFILTER_ENTRY_BUILD_INFO_H
#define MDBFILTER_ENTRY_BUILD_INFO_H

// "Mmm dd yyyy" and a NUL (12 bytes; a blank before a one-digit day).
const char *BuildDate();
// "hh:mm:ss" and a NUL (9 bytes).
const char *BuildTime();

#endif
