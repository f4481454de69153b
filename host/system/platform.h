// What the host asks of the operating system, in one place: files by
// descriptor, the process, the loaded filter library, and code page
// conversion. platform_posix.cpp answers on POSIX systems (with iconv),
// platform_windows.cpp on Windows (with the system's code page conversion);
// case folding of UTF-8 text comes from ICU on POSIX systems and from the
// system on Windows; nothing else in the host looks at which system it runs on.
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

// Never waits: a FIFO without a writer opens at once (and is then refused
// by its kind).
int OpenForReading(const std::string &path);
// Creates a file that must not exist yet, with the given permission bits.
int CreateNew(const std::string &path, unsigned mode);
// Opens an existing file for writing and empties it.
int OpenForWriting(const std::string &path);
// Writes some of the bytes; answers how many, or -1.
int64_t WriteSome(int fd, const void *bytes, size_t count);
// Reads some bytes at a file position (EINTR retried): the count read, 0 at
// the end of the file, or -1.
int64_t ReadSomeAt(int fd, uint64_t position, void *dest, uint32_t count);
// Reads at a file position until count bytes or the end of the file; answers
// the count read, or -1.
inline int64_t ReadAt(int fd, uint64_t position, void *dest, uint32_t count) {
  uint8_t *out = static_cast<uint8_t *>(dest);
  uint32_t done = 0;
  while (done < count) {
    int64_t n = ReadSomeAt(fd, position + done, out + done, count - done);
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}
// Reads on from the descriptor's position (EINTR retried): the count read,
// 0 at the end, or -1.
int64_t ReadSome(int fd, void *dest, uint32_t count);
int Close(int fd);
bool IsTerminal(int fd);
// Renames a file over another, replacing it (where the system's rename does
// not replace, the old file is removed first).
bool RenameOver(const std::string &from, const std::string &to);
// Standard output (and input) carry bytes as they are: no newline becomes
// CR LF.
void SetBinaryStandardOutput();

// What a path (or an open file) is.
struct FileFacts {
  enum class Kind { kMissing, kRegular, kDirectory, kSymbolicLink, kOther };
  Kind kind = Kind::kMissing;
  unsigned mode = 0;  // permission bits
  uint64_t size = 0;
  int64_t modifiedNs = 0;  // modification time
  unsigned owner = 0;
  unsigned group = 0;
  // Which file it is: the same device and file number is the same file,
  // whatever name or link leads to it (identified false: not told).
  bool identified = false;
  uint64_t device = 0;
  uint64_t number = 0;
};
inline bool SameFile(const FileFacts &a, const FileFacts &b) {
  return a.identified && b.identified && a.device == b.device && a.number == b.number;
}
// Looks at the path itself (a symbolic link is reported as one) or, with
// follow, at what it leads to. A path that does not exist is kMissing and
// answers true; false when the path cannot be looked at.
bool FactsOfPath(const std::string &path, bool follow, FileFacts *facts);
bool FactsOfFile(int fd, FileFacts *facts);
// The target of a symbolic link, as stored ("" on failure).
std::string LinkTarget(const std::string &path);
// Opens an existing file (a device, a FIFO) or a new one for writing, as a
// shell redirection does.
int OpenInPlace(const std::string &path);
// Gives an open file the permission bits (and, when the process may, the
// owner) of the file it replaces; failures are not reported.
void TakeModeAndOwner(int fd, const FileFacts &of);
int Duplicate(int fd);
// A file in memory only, holding the bytes, open for reading from its start
// and not inherited; -1 where the system has none.
int MemoryFileOf(std::string_view bytes);
bool RemoveFile(const std::string &path);
// For a signal handler: removes the file and reports nothing.
void RemoveFileFromSignal(const char *path);
// The folder for temporary files of the system.
std::string TemporaryDirectory();

// ---- The process -------------------------------------------------------------

unsigned ProcessId();
// Whether a process of that id runs (true when it cannot be told).
bool ProcessRuns(unsigned pid);
// Calls handler(signal number) on SIGINT and SIGTERM, once; the handler must
// be signal-safe.
void OnInterrupt(void (*handler)(int));
// Ends the process at once, running nothing.
[[noreturn]] void ExitNow(int code);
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

// UTF-8 text with every letter folded to one case, for comparing names
// without regard to case in any script (Unicode case folding; on Windows
// the system's lower case of its upper case). Bytes that are not UTF-8 stay
// as they are.
std::string FoldCase(std::string_view utf8);

}  // namespace platform
}  // namespace mdbhost

#endif
