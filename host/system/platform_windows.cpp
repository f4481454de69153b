// The host's system calls on Windows; code pages through the system's own
// conversion.
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "system/platform.h"

namespace mdbhost {
namespace platform {

int OpenForReading(const std::string &path) {
  return _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

int CreateNew(const std::string &path, unsigned mode) {
  // Windows keeps only the owner's write bit.
  int pmode = _S_IREAD | ((mode & 0200) != 0 ? _S_IWRITE : 0);
  return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, pmode);
}

int OpenForWriting(const std::string &path) {
  return _open(path.c_str(), _O_WRONLY | _O_TRUNC | _O_BINARY | _O_NOINHERIT);
}

int64_t WriteSome(int fd, const void *bytes, size_t count) {
  constexpr size_t kMostAtOnce = 1u << 30;
  return _write(fd, bytes, static_cast<unsigned>(count < kMostAtOnce ? count : kMostAtOnce));
}

int64_t ReadSomeAt(int fd, uint64_t position, void *dest, uint32_t count) {
  if (_lseeki64(fd, static_cast<__int64>(position), SEEK_SET) < 0) return -1;
  for (;;) {
    int n = _read(fd, dest, count);
    if (n >= 0 || errno != EINTR) return n;
  }
}

int64_t ReadSome(int fd, void *dest, uint32_t count) {
  return _read(fd, dest, count);
}

int Close(int fd) {
  return _close(fd);
}

bool IsTerminal(int fd) {
  return _isatty(fd) != 0;
}

bool RenameOver(const std::string &from, const std::string &to) {
  // The system's rename does not replace an existing file.
  std::remove(to.c_str());
  return std::rename(from.c_str(), to.c_str()) == 0;
}

void SetBinaryStandardOutput() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);  // a database may come on standard input
}

namespace {

FileFacts FactsOf(const struct _stat64 &st) {
  FileFacts f;
  f.kind = (st.st_mode & _S_IFMT) == _S_IFREG   ? FileFacts::Kind::kRegular
           : (st.st_mode & _S_IFMT) == _S_IFDIR ? FileFacts::Kind::kDirectory
                                                : FileFacts::Kind::kOther;
  f.mode = static_cast<unsigned>(st.st_mode & 0777);
  f.size = static_cast<uint64_t>(st.st_size);
  f.modifiedNs = static_cast<int64_t>(st.st_mtime) * 1000000000;
  return f;
}

// The volume and the file's index on it, which the C library's stat leaves
// out (its st_ino is 0).
void Identify(HANDLE file, FileFacts *f) {
  BY_HANDLE_FILE_INFORMATION info;
  if (file == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file, &info)) return;
  f->identified = true;
  f->device = info.dwVolumeSerialNumber;
  f->number = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

}  // namespace

bool FactsOfPath(const std::string &path, bool, FileFacts *facts) {
  struct _stat64 st;
  *facts = FileFacts();
  if (_stat64(path.c_str(), &st) != 0) return errno == ENOENT;
  *facts = FactsOf(st);
  HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  Identify(file, facts);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return true;
}

bool FactsOfFile(int fd, FileFacts *facts) {
  struct _stat64 st;
  *facts = FileFacts();
  if (_fstat64(fd, &st) != 0) return false;
  *facts = FactsOf(st);
  Identify(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), facts);
  return true;
}

std::string LinkTarget(const std::string &) {
  return std::string();
}

int OpenInPlace(const std::string &path) {
  return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
               _S_IREAD | _S_IWRITE);
}

void TakeModeAndOwner(int, const FileFacts &) {}

int Duplicate(int fd) {
  return _dup(fd);
}

int MemoryFileOf(std::string_view) {
  errno = ENOSYS;
  return -1;
}

bool RemoveFile(const std::string &path) {
  return _unlink(path.c_str()) == 0;
}

void RemoveFileFromSignal(const char *path) {
  _unlink(path);
}

std::string TemporaryDirectory() {
  char buffer[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof buffer, buffer);
  if (n == 0 || n > sizeof buffer) return ".";
  std::string dir(buffer, n);
  while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir;
}

bool ProcessRuns(unsigned pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  bool runs = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
  CloseHandle(process);
  return runs;
}

void OnInterrupt(void (*handler)(int)) {
  std::signal(SIGINT, handler);
  std::signal(SIGTERM, handler);
}

void ExitNow(int code) {
  _exit(code);
}

unsigned ProcessId() {
  return static_cast<unsigned>(_getpid());
}

std::string ExecutableDirectory() {
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return ".";
    if (n < buffer.size()) {
      std::string path(buffer.data(), n);
      size_t slash = path.find_last_of("\\/");
      return slash == std::string::npos ? "." : path.substr(0, slash);
    }
    buffer.resize(buffer.size() * 2);
  }
}

const char *FilterLibraryFileName() {
  return "mdbfilter.dll";
}

char PathSeparator() {
  return '\\';
}

void *OpenLibrary(const std::string &path) {
  return reinterpret_cast<void *>(LoadLibraryA(path.c_str()));
}

void *FindSymbol(void *library, const char *name) {
  return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void *library) {
  FreeLibrary(static_cast<HMODULE>(library));
}

std::string LoaderError() {
  return "error " + std::to_string(GetLastError());
}

// ---- Code pages ----------------------------------------------------------------

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr size_t kReplacementLength = sizeof kReplacement - 1;

// The system's number for a code page name: windows-1252, cp932, 1253, and
// the common names of the double-byte code pages.
unsigned WindowsCodePageOf(const std::string &name) {
  struct Alias {
    const char *name;
    unsigned number;
  };
  static const Alias kAliases[] = {
      {"shift_jis", 932}, {"ms932", 932}, {"sjis", 932},    {"gbk", 936},    {"gb2312", 936},
      {"uhc", 949},       {"big5", 950},  {"utf-8", 65001}, {"utf8", 65001},
  };
  for (const Alias &a : kAliases) {
    if (_stricmp(name.c_str(), a.name) == 0) return a.number;
  }
  std::string digits = name;
  for (const char *prefix : {"windows-", "cp"}) {
    size_t n = std::strlen(prefix);
    if (digits.size() > n && _strnicmp(digits.c_str(), prefix, n) == 0) {
      digits = digits.substr(n);
      break;
    }
  }
  char *end = nullptr;
  unsigned long v = std::strtoul(digits.c_str(), &end, 10);
  return !digits.empty() && *end == '\0' ? static_cast<unsigned>(v) : 0;
}

void AppendUtf8(std::string &out, const wchar_t *wide, int count) {
  size_t start = out.size();
  out.resize(start + static_cast<size_t>(count) * 3);
  int u = WideCharToMultiByte(CP_UTF8, 0, wide, count, &out[start], count * 3, nullptr, nullptr);
  out.resize(start + (u > 0 ? static_cast<size_t>(u) : 0));
}

}  // namespace

struct CodePageConverter {
  unsigned codePage = 0;
  unsigned maxCharBytes = 1;  // the longest character of the code page
  std::wstring wide;
};

CodePageConverter *OpenCodePage(const std::string &name) {
  unsigned codePage = WindowsCodePageOf(name);
  CPINFO info;
  if (codePage == 0 || !IsValidCodePage(codePage) || !GetCPInfo(codePage, &info)) return nullptr;
  CodePageConverter *c = new CodePageConverter;
  c->codePage = codePage;
  c->maxCharBytes = info.MaxCharSize > 0 ? info.MaxCharSize : 1;
  return c;
}

void CloseCodePage(CodePageConverter *converter) {
  delete converter;
}

// The system converts a value whole when every byte of it is a character of
// the code page. Otherwise the value is taken one character at a time (the
// shortest run of bytes the system accepts as one): a byte that begins no
// character, or a lead byte without its trail, becomes one replacement
// character and the reading goes on with the next byte, as with iconv. (The
// system alone would drop such bytes or turn them into '?'.)
void ConvertToUtf8(CodePageConverter *c, std::string &out, std::string_view bytes) {
  int n = static_cast<int>(bytes.size());
  c->wide.resize(bytes.size());
  int w = MultiByteToWideChar(c->codePage, MB_ERR_INVALID_CHARS, bytes.data(), n, &c->wide[0], n);
  if (w <= 0 && GetLastError() == ERROR_INVALID_FLAGS) {
    // A code page that cannot report bytes it does not define (the
    // ISO-2022 family, UTF-7): the system's own conversion as it is.
    w = MultiByteToWideChar(c->codePage, 0, bytes.data(), n, &c->wide[0], n);
  }
  if (w > 0) {
    AppendUtf8(out, c->wide.data(), w);
    return;
  }
  size_t i = 0;
  while (i < bytes.size()) {
    wchar_t one[4];
    int got = 0;
    size_t length = 1;
    for (; length <= c->maxCharBytes && i + length <= bytes.size(); ++length) {
      got = MultiByteToWideChar(c->codePage, MB_ERR_INVALID_CHARS, bytes.data() + i,
                                static_cast<int>(length), one, 4);
      if (got > 0) break;
    }
    if (got > 0) {
      AppendUtf8(out, one, got);
      i += length;
    } else {
      out.append(kReplacement, kReplacementLength);
      ++i;
    }
  }
}

const char *CodePageNameHint() {
  return "such as windows-1252, windows-1253, CP932";
}

namespace {

// The text mapped to upper or lower case by the system; false when it fails.
bool MapCase(DWORD flags, const std::wstring &in, std::wstring *out) {
  int n = static_cast<int>(in.size());
  int l =
      LCMapStringEx(LOCALE_NAME_INVARIANT, flags, in.data(), n, nullptr, 0, nullptr, nullptr, 0);
  if (l <= 0) return false;
  out->assign(static_cast<size_t>(l), L'\0');
  return LCMapStringEx(LOCALE_NAME_INVARIANT, flags, in.data(), n, &(*out)[0], l, nullptr, nullptr,
                       0) > 0;
}

}  // namespace

std::string FoldCase(std::string_view utf8) {
  int n = static_cast<int>(utf8.size());
  if (n == 0) return std::string();
  int w = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), n, nullptr, 0);
  if (w <= 0) return std::string(utf8);
  std::wstring wide(static_cast<size_t>(w), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), n, &wide[0], w);
  // Upper case first, so that letters with two lower forms (final and other
  // sigma) meet, then lower.
  std::wstring upper, lower;
  if (!MapCase(LCMAP_UPPERCASE, wide, &upper) || !MapCase(LCMAP_LOWERCASE, upper, &lower)) {
    return std::string(utf8);
  }
  std::string out;
  AppendUtf8(out, lower.data(), static_cast<int>(lower.size()));
  return out;
}

}  // namespace platform
}  // namespace mdbhost
