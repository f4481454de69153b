// What the host asks of the operating system, in one place: files by
// descriptor, the process, the loaded filter library, and code page
// conversion. platform_posix.cpp answers on POSIX systems (with iconv),
// platform_windows.cpp on Windows (with the system's code page conversion);
// nothing else in the host looks at which system it runs on.
//
// Calls that fail answer -1 (or null, or false) and leave errno set, so that
// the caller words the error line.
#ifndef MDBFILTER_HOST_PLATFORM_H
#define MDBFILTER_HOST_PLATFORM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mdbhost {
namespace platform {

// ---- Files ------------------------------------------------------------------
// Every descriptor is opened in binary mode and is not inherited by children.

int OpenForReading(const std::string &path);
// Creates a file that must not exist yet, with the given permission bits.
int CreateNew(const std::string &path, unsigned mode);
// Opens an existing file for writing and empties it.
int OpenForWriting(const std::string &path);
// Writes some of the bytes; answers how many, or -1.
int64_t WriteSome(int fd, const void *bytes, size_t count);
// Reads at a file position until count bytes or the end of the file (EINTR
// retried); answers the count read, or -1.
int64_t ReadAt(int fd, uint64_t position, void *dest, uint32_t count);
int Close(int fd);
bool IsTerminal(int fd);
// Renames a file over another, replacing it (where the system's rename does
// not replace, the old file is removed first).
bool RenameOver(const std::string &from, const std::string &to);
// Standard output carries bytes as they are: no newline becomes CR LF.
void SetBinaryStandardOutput();

// ---- The process -------------------------------------------------------------

unsigned ProcessId();
// The folder of the running executable ("." when it cannot be found).
std::string ExecutableDirectory();

// ---- The filter library -------------------------------------------------------

// The library's file name (libmdbfilter.so, mdbfilter.dll, ...) and the
// separator that joins it to a folder.
const char *FilterLibraryFileName();
char PathSeparator();
void *OpenLibrary(const std::string &path);  // null on failure, see LoaderError
void *FindSymbol(void *library, const char *name);
void CloseLibrary(void *library);
std::string LoaderError();

// ---- Code pages ----------------------------------------------------------------

// A conversion from one code page to UTF-8.
struct CodePageConverter;
// Null when the system does not know the code page.
CodePageConverter *OpenCodePage(const std::string &name);
void CloseCodePage(CodePageConverter *converter);
// Appends the bytes converted to UTF-8; a byte sequence the code page does
// not define becomes one U+FFFD per byte where it starts, and the conversion
// goes on with the next byte.
void ConvertToUtf8(CodePageConverter *converter, std::string &out, std::string_view bytes);
// Examples of code page names the system knows, for an error line.
const char *CodePageNameHint();

}  // namespace platform
}  // namespace mdbhost

#endif
