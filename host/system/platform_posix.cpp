// The host's system calls on POSIX systems; code pages through iconv.
#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "system/platform.h"
#include "system/unicode_calls.h"

namespace mdbhost {
namespace platform {

int OpenForReading(const std::string &path) {
  return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

int CreateNew(const std::string &path, unsigned mode) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
}

int OpenForWriting(const std::string &path) {
  return open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
}

int64_t WriteSome(int fd, const void *bytes, size_t count) {
  return write(fd, bytes, count);
}

int64_t ReadSomeAt(int fd, uint64_t position, void *dest, uint32_t count) {
  for (;;) {
    ssize_t n = pread(fd, dest, count, static_cast<off_t>(position));
    if (n >= 0 || errno != EINTR) return n;
  }
}

int64_t ReadSome(int fd, void *dest, uint32_t count) {
  for (;;) {
    ssize_t n = read(fd, dest, count);
    if (n >= 0 || errno != EINTR) return n;
  }
}

int Close(int fd) {
  return close(fd);
}

bool IsTerminal(int fd) {
  return isatty(fd) != 0;
}

bool RenameOver(const std::string &from, const std::string &to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

void SetBinaryStandardOutput() {}

namespace {

FileFacts FactsOf(const struct stat &st) {
  FileFacts f;
  switch (st.st_mode & S_IFMT) {
    case S_IFREG:
      f.kind = FileFacts::Kind::kRegular;
      break;
    case S_IFDIR:
      f.kind = FileFacts::Kind::kDirectory;
      break;
    case S_IFLNK:
      f.kind = FileFacts::Kind::kSymbolicLink;
      break;
    default:
      f.kind = FileFacts::Kind::kOther;
  }
  f.mode = static_cast<unsigned>(st.st_mode & 07777);
  f.size = static_cast<uint64_t>(st.st_size);
  f.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  f.owner = st.st_uid;
  f.group = st.st_gid;
  f.identified = true;
  f.device = static_cast<uint64_t>(st.st_dev);
  f.number = static_cast<uint64_t>(st.st_ino);
  return f;
}

}  // namespace

bool FactsOfPath(const std::string &path, bool follow, FileFacts *facts) {
  struct stat st;
  int r = follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
  if (r != 0) {
    *facts = FileFacts();
    return errno == ENOENT;
  }
  *facts = FactsOf(st);
  return true;
}

bool FactsOfFile(int fd, FileFacts *facts) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  *facts = FactsOf(st);
  return true;
}

std::string LinkTarget(const std::string &path) {
  std::vector<char> buffer(4096);
  ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return std::string();
  return std::string(buffer.data(), static_cast<size_t>(n));
}

int OpenInPlace(const std::string &path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

void TakeModeAndOwner(int fd, const FileFacts &of) {
  // The results are not needed: a file that keeps the new owner or mode is
  // still the right content.
  if (geteuid() == 0) {
    int owned = fchown(fd, of.owner, of.group);
    (void)owned;
  }
  int moded = fchmod(fd, static_cast<mode_t>(of.mode));
  (void)moded;
}

int Duplicate(int fd) {
  return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

int MemoryFileOf(std::string_view bytes) {
#ifdef MFD_CLOEXEC
  int fd = memfd_create("mdbfilter-input", MFD_CLOEXEC);
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return fd;
#else
  (void)bytes;
  errno = ENOSYS;
  return -1;
#endif
}

bool RemoveFile(const std::string &path) {
  return unlink(path.c_str()) == 0;
}

void RemoveFileFromSignal(const char *path) {
  unlink(path);
}

std::string TemporaryDirectory() {
  const char *dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

bool ProcessRuns(unsigned pid) {
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

void OnInterrupt(void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void ExitNow(int code) {
  _exit(code);
}

unsigned ProcessId() {
  return static_cast<unsigned>(getpid());
}

std::string ExecutableDirectory() {
  std::vector<char> buffer(4096);
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return ".";
  std::string path(buffer.data(), static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

const char *FilterLibraryFileName() {
#if defined(MDBFILTER_LIBRARY_FILE_NAME)
  return MDBFILTER_LIBRARY_FILE_NAME;  // the build's SONAME: libmdbfilter.so.MAJOR
#elif defined(__APPLE__)
  return "libmdbfilter.dylib";
#else
  return "libmdbfilter.so";
#endif
}

char PathSeparator() {
  return '/';
}

void *OpenLibrary(const std::string &path) {
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void *FindSymbol(void *library, const char *name) {
  return dlsym(library, name);
}

void CloseLibrary(void *library) {
  dlclose(library);
}

std::string LoaderError() {
  const char *e = dlerror();
  return e != nullptr ? e : "unknown error";
}

// ---- Code pages ----------------------------------------------------------------

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr size_t kReplacementLength = sizeof kReplacement - 1;
// UTF-8 needs at most this many bytes per byte of any supported code page.
constexpr size_t kGrowth = 4;
constexpr size_t kSlack = 16;

// windows-1252, the default code page, is converted here: opening iconv's
// module for it costs more than a small file's whole read. The same as
// iconv's conversion (a test compares every byte): 0xA0 to 0xFF are U+00A0
// to U+00FF, five bytes of 0x80 to 0x9F are not defined.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
const iconv_t kBuiltInWindows1252 = reinterpret_cast<iconv_t>(-1);

bool NamesWindows1252(const std::string &name) {
  return strcasecmp(name.c_str(), "windows-1252") == 0 || strcasecmp(name.c_str(), "cp1252") == 0;
}

void Windows1252ToUtf8(std::string &out, std::string_view bytes) {
  for (char byte : bytes) {
    unsigned char b = static_cast<unsigned char>(byte);
    char32_t c = b < 0x80 ? b : b >= 0xA0 ? b : kWindows1252High[b - 0x80];
    if (c == 0 && b != 0) {
      out.append(kReplacement, kReplacementLength);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

}  // namespace

struct CodePageConverter {
  iconv_t cd;  // kBuiltInWindows1252 for the one converted here
};

// iconv_open and iconv_close load and release the C library's conversion
// modules under its own locks, which the thread sanitizer does not see, so
// that two threads opening and closing at once (convert's workers, each
// file with its own converter) are reported as a race. They run one at a
// time here: a few times for each file read, nothing beside the
// conversions themselves, which need no lock.
std::mutex &ConverterLifetimeLock() {
  static std::mutex lock;
  return lock;
}

CodePageConverter *OpenCodePage(const std::string &name) {
  if (NamesWindows1252(name)) return new CodePageConverter{kBuiltInWindows1252};
  iconv_t cd;
  {
    std::lock_guard<std::mutex> hold(ConverterLifetimeLock());
    cd = iconv_open("UTF-8", name.c_str());
  }
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return new CodePageConverter{cd};
}

void CloseCodePage(CodePageConverter *converter) {
  if (converter == nullptr) return;
  if (converter->cd != kBuiltInWindows1252) {
    std::lock_guard<std::mutex> hold(ConverterLifetimeLock());
    iconv_close(converter->cd);
  }
  delete converter;
}

void ConvertToUtf8(CodePageConverter *converter, std::string &out, std::string_view bytes) {
  iconv_t cd = converter->cd;
  if (cd == kBuiltInWindows1252) {
    Windows1252ToUtf8(out, bytes);
    return;
  }
  size_t start = out.size();
  size_t capacity = bytes.size() * kGrowth + kSlack;
  out.resize(start + capacity);
  char *in = const_cast<char *>(bytes.data());
  size_t inLeft = bytes.size();
  size_t written = 0;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  for (;;) {
    char *o = &out[start + written];
    size_t oLeft = capacity - written;
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    int error = errno;
    written = static_cast<size_t>(o - &out[start]);
    if (r != static_cast<size_t>(-1)) {
      if (inLeft == 0) break;
      continue;
    }
    if (error == E2BIG || capacity - written < kReplacementLength) {
      capacity *= 2;
      out.resize(start + capacity);
      continue;
    }
    if (error == EILSEQ || error == EINVAL) {
      // A byte the code page does not define, or a lead byte without its
      // trail at the end of the value: one replacement character, and on.
      out.replace(start + written, kReplacementLength, kReplacement, kReplacementLength);
      written += kReplacementLength;
      ++in;
      --inLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (inLeft == 0) break;
      continue;
    }
    break;
  }
  out.resize(start + written);
}

const char *CodePageNameHint() {
  return "any name that iconv knows, such as windows-1252, windows-1253, CP932";
}

namespace {

// Folds text of the first 256 code points (ASCII and well-formed two-byte
// sequences of U+0080 to U+00FF) as Unicode's full case folding does,
// without ICU: A to Z and U+00C0 to U+00DE but U+00D7 add 0x20, U+00B5 is
// U+03BC and U+00DF "ss"; the rest stays. False, with out undefined, for
// any other text.
bool FoldLatin1(std::string_view utf8, std::string *out) {
  out->clear();
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      *out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
      continue;
    }
    if ((c != 0xC2 && c != 0xC3) || i + 1 == utf8.size()) return false;
    unsigned char trail = static_cast<unsigned char>(utf8[++i]);
    if (trail < 0x80 || trail > 0xBF) return false;
    unsigned code = ((c & 0x1Fu) << 6) | (trail & 0x3Fu);
    if (code == 0xB5) {
      *out += "\xCE\xBC";  // U+03BC
    } else if (code == 0xDF) {
      *out += "ss";
    } else {
      if (code >= 0xC0 && code <= 0xDE && code != 0xD7) code += 0x20;
      *out += static_cast<char>(0xC0 | (code >> 6));
      *out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return true;
}

}  // namespace

std::string FoldCase(std::string_view utf8) {
  std::string latin1;
  if (FoldLatin1(utf8, &latin1)) return latin1;
  const UnicodeCallTable &icu = UnicodeCalls();
  UErrorCode status = U_ZERO_ERROR;
  UCaseMap *folding = icu.ucasemap_open("", U_FOLD_CASE_DEFAULT, &status);
  std::string out;
  int32_t n = 0;
  auto fold = [&](size_t room) {
    out.assign(room, '\0');
    status = U_ZERO_ERROR;
    n = icu.ucasemap_utf8FoldCase(folding, &out[0], static_cast<int32_t>(room), utf8.data(),
                                  static_cast<int32_t>(utf8.size()), &status);
  };
  if (U_SUCCESS(status)) {
    fold(utf8.size() + 8);
    if (status == U_BUFFER_OVERFLOW_ERROR) fold(static_cast<size_t>(n));
  }
  if (folding != nullptr) icu.ucasemap_close(folding);
  if (U_FAILURE(status)) return std::string(utf8);
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace platform
}  // namespace mdbhost
