// The host's own look at a file before the filter opens it: a database of a
// later Access layout, or a file that cannot be one of the 2048-byte-page
// layout, is refused with a line that says which, instead of the filter's
// bare "not this type" or "no user tables".
#ifndef MDBFILTER_HOST_IDENTIFY_H
#define MDBFILTER_HOST_IDENTIFY_H

#include <cstdint>
#include <string>

namespace mdbhost {

class FileStream;

struct Identification {
  enum class Kind {
    kOlderLayout,  // worth handing to the filter
    kLaterLayout,  // "Standard Jet DB" / "Standard ACE DB": a later layout
    kNotDatabase,  // too short, or no catalog pages where this layout has them
    kIncomplete,   // its catalogs begin on pages beyond the file's end: cut off
  };
  Kind kind = Kind::kNotDatabase;
  std::string reason;  // for the refusal line
};

Identification Identify(FileStream &stream);

// A database of a later layout as its users know it, from the signature at
// the start of its first page and the version byte after it: the Access
// versions that write it and the format's name.
//   "Standard Jet DB", version 0   Access 95/97, Jet 3
//   "Standard Jet DB", version 1   Access 2000-2003, Jet 4
//   "Standard ACE DB", version 2+  Access 2007 and later, ACE
// Another version is named as one of that signature's format.
struct LaterLayoutName {
  const char *product;
  const char *format;
};
LaterLayoutName NameOfLaterLayout(const char *signature, uint8_t version);
// "a database of a later Access layout: Access 95/97, the Jet 3 format
// ("Standard Jet DB", version byte 0)".
std::string LaterLayoutDescription(const char *signature, uint8_t version);

// Throws HostError with a line naming the file unless the file looks like a
// database of the older layout: kIncomplete for one that is cut off before
// its catalogs, kNotThisFormat for anything else.
void RequireOlderLayout(FileStream &stream);
// The same with the file's identification made.
void RequireOlderLayout(FileStream &stream, const Identification &id);

}  // namespace mdbhost

#endif
