// The host's own look at a file before the filter opens it: a database of a
// later Access layout, or a file that cannot be one of the 2048-byte-page
// layout, is refused with a line that says which, instead of the filter's
// bare "not this type" or "no user tables".
#ifndef MDBFILTER_HOST_IDENTIFY_H
#define MDBFILTER_HOST_IDENTIFY_H

#include <string>

namespace mdbhost {

class FileStream;

struct Identification {
  enum class Kind {
    kOlderLayout,  // worth handing to the filter
    kLaterLayout,  // "Standard Jet DB" / "Standard ACE DB": a later layout
    kNotDatabase,  // too short, or no catalog pages where this layout has them
  };
  Kind kind = Kind::kNotDatabase;
  std::string reason;  // for the refusal line
};

Identification Identify(FileStream &stream);

// Throws HostError (kNotThisFormat) with a line naming the file unless the
// file looks like a database of the older layout.
void RequireOlderLayout(FileStream &stream);

}  // namespace mdbhost

#endif
