// The library of the later layouts, as its header is included here: GLib
// first, since the library's header includes it inside its own extern "C".
#ifndef MDBFILTER_HOST_READING_LATER_CHILD_LIBMDB_H
#define MDBFILTER_HOST_READING_LATER_CHILD_LIBMDB_H

#include <glib.h>

#include <mdbtools.h>

#endif
