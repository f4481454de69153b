/*
 * The host utility library as the filter sees it: one option query.
 *
 * The filter imports UTGetGlobalOption from the host's utility library
 * (libhostutil.so / hostutil.dll). The library built with this project is a
 * stand-in for hosts that have none: it answers the options a host (or a
 * test) has set with UTSetGlobalOption and fails for every other option.
 */
#ifndef MDBFILTER_HOSTUTIL_H
#define MDBFILTER_HOSTUTIL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#ifdef HOSTUTIL_BUILDING
#define HOSTUTIL_API __declspec(dllexport)
#else
#define HOSTUTIL_API __declspec(dllimport)
#endif
#else
#define HOSTUTIL_API __attribute__((visibility("default")))
#endif

/* Copies the option's value into answer (at most *size bytes, *size is set to
 * the bytes copied) and answers 0; answers non-zero when the option is not
 * known. */
HOSTUTIL_API int32_t UTGetGlobalOption(uint32_t option, void *answer, uint32_t *size);

/* Stand-in only: sets (size > 0) or forgets (size 0) an option's value, at
 * most 16 bytes. */
HOSTUTIL_API void UTSetGlobalOption(uint32_t option, const void *value, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif
