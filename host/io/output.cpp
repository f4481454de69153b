/*
 * Buffers output bytes and carries finished content to its final name. ResolveOutput settles where
 * a path leads; PendingPath then reserves a temporary file, and its Commit renames that file or
 * copies it into a device or FIFO. OutputFile joins an Output to such a reservation, or writes
 * straight to the target when that is not a regular file, and its owner must call Commit for the
 * file to appear. PendingPath objects and the signal handler share one fixed list of temporary
 * paths, which is why entries are swapped atomically and the order of listing, creating and
 * removing matters.
 */
#include "io/output.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "system/host_error.h"
#include "system/platform.h"
#include "text/terminal.h"

namespace mdbhost {

namespace {

constexpr const char *kPartialMark = ".partial-";
// The temporary file of an output written in place lies in the system's
// temporary folder under this name.
constexpr const char *kInPlaceBase = "mdbfilter-output";
constexpr int kMostLinks = 40;
constexpr size_t kCopyChunk = 64 * 1024;

std::atomic<unsigned> g_pendingCounter{0};

// The temporary paths of outputs not yet complete, for the signal handler:
// slots that hold a path (allocated with strdup) or null.
constexpr size_t kPendingSlots = 512;
std::atomic<char *> g_pendingPaths[kPendingSlots];

// Answers the slot taken, or -1 when there is no memory or no free slot. The handler gets its own
// copy of the path, independent of the caller's string.
int TakeSlot(const std::string &path) {
  char *copy = strdup(path.c_str());
  if (copy == nullptr) return -1;
  for (size_t i = 0; i < kPendingSlots; ++i) {
    // A failed exchange writes the value it found into expected, so it has to be null again for
    // each slot.
    char *expected = nullptr;
    if (g_pendingPaths[i].compare_exchange_strong(expected, copy)) return static_cast<int>(i);
  }
  std::free(copy);
  return -1;  // the list is full: this one is left to the destructor alone
}

void ReleaseSlot(int slot) {
  if (slot < 0) return;
  // The pointer leaves the list before it is freed, so a handler that starts afterwards finds
  // null.
  std::free(g_pendingPaths[slot].exchange(nullptr));
}

// While deferring, the first signal is only noted here.
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");
std::atomic<bool> g_deferring{false};
std::atomic<int> g_requested{0};

void OnSignal(int signal) {
  // The exchange answers the earlier value: 0 for the first signal, which is noted and returns,
  // and that signal's number for a second one, which goes on to remove and exit.
  if (g_deferring.load() && g_requested.exchange(signal) == 0) return;
  RemovePendingAndExit(signal);
}

// The slash stays on, so folder and name can simply be joined: data/out.csv gives data/, and
// out.csv gives an empty string.
std::string FolderOf(const std::string &path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseOf(const std::string &path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// For data/out.csv in process 4321 the first name is data/.out.csv.partial-4321-0. It shares the
// final file's folder because a rename does not work across file systems. RemoveStaleTemporaries
// parses this form, so the two must change together.
std::string TemporaryNameFor(const OutputTarget &target) {
  std::string dir = target.inPlace ? platform::TemporaryDirectory() + "/" : FolderOf(target.file);
  std::string base = target.inPlace ? std::string(kInPlaceBase) : BaseOf(target.file);
  return dir + "." + base + kPartialMark + std::to_string(platform::ProcessId()) + "-" +
         std::to_string(g_pendingCounter.fetch_add(1));
}

// /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N name a descriptor
// of this process: written through it, as the shell would.
}  // namespace

int DescriptorNamed(const std::string &path) {
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const char *prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    size_t n = std::strlen(prefix);
    if (path.compare(0, n, prefix) != 0 || path.size() == n) continue;
    char *end = nullptr;
    long fd = std::strtol(path.c_str() + n, &end, 10);
    // The whole rest must be a number: /dev/fd/3 gives 3, /dev/fd/3x is no descriptor. The upper
    // bound also turns away the value strtol answers on overflow, before the cast to int.
    if (*end == '\0' && fd >= 0 && fd < 1 << 20) return static_cast<int>(fd);
  }
  return -1;
}

namespace {

[[noreturn]] void CannotWrite(const std::string &path, const std::string &why) {
  throw HostError(ExitCode::kFailure, "cannot write " + path + ": " + why);
}

int OpenTargetInPlace(const OutputTarget &target) {
  // A duplicate is used so that closing it after the write leaves the process's own descriptor
  // open.
  int fd = target.descriptor >= 0 ? platform::Duplicate(target.descriptor)
                                  : platform::OpenInPlace(target.file);
  if (fd < 0) CannotWrite(target.path, std::strerror(errno));
  return fd;
}

}  // namespace

OutputTarget ResolveOutput(const std::string &path, Links links) {
  OutputTarget target;
  target.path = path;
  target.file = path;
  target.links = links;
  // With Links::kReplace a descriptor name gets no special meaning and is looked up like any other
  // path.
  target.descriptor = links == Links::kFollow ? DescriptorNamed(path) : -1;
  if (target.descriptor >= 0) {
    target.inPlace = true;
    return target;
  }
  std::string at = path;
  // Each round looks at one name without following it. A chain of 40 links still reaches its end;
  // 41, or links that form a circle, run out of rounds and are refused.
  for (int followed = 0; followed <= kMostLinks; ++followed) {
    platform::FileFacts facts;
    if (!platform::FactsOfPath(at, false, &facts)) CannotWrite(path, std::strerror(errno));
    switch (facts.kind) {
      case platform::FileFacts::Kind::kSymbolicLink: {
        if (links == Links::kReplace) {
          target.link = true;
          return target;
        }
        std::string next = platform::LinkTarget(at);
        if (next.empty()) CannotWrite(path, std::strerror(errno));
        // A relative link counts from the folder the link lies in: a/l pointing to ../b becomes
        // a/../b.
        at = next[0] == '/' ? next : FolderOf(at) + next;
        continue;
      }
      // This is also where a dangling link ends: the file is made at the place the link points to.
      case platform::FileFacts::Kind::kMissing:
        target.file = at;
        return target;
      case platform::FileFacts::Kind::kRegular:
        target.file = at;
        target.replaces = true;
        target.facts = facts;
        return target;
      case platform::FileFacts::Kind::kDirectory:
        CannotWrite(path, "is a directory");
      case platform::FileFacts::Kind::kOther:
        target.file = at;
        target.inPlace = true;
        return target;
    }
  }
  CannotWrite(path, "too many symbolic links");
}

Output::Output(int fd, std::string name)
    : fd_(fd),
      name_(std::move(name)),
      buffer_(new char[kBufferSize]),
      terminal_(platform::IsTerminal(fd)) {}

Output::Output(std::string *sink, std::string name)
    : fd_(-1), sink_(sink), name_(std::move(name)), buffer_(new char[kBufferSize]) {}

// Does not flush, so bytes still in the buffer are dropped; whoever wants them must call Flush
// before.
Output::~Output() = default;

void Output::WriteAll(const char *p, size_t n) {
  if (sink_ != nullptr) {
    sink_->append(p, n);
    return;
  }
  if (terminal_) {
    shown_.clear();
    // afterC1Lead_ lives in the object because the bytes arrive in pieces, and what ended one
    // piece can matter to the start of the next.
    AppendForTerminal(shown_, std::string_view(p, n), &afterC1Lead_);
    p = shown_.data();
    n = shown_.size();
  }
  // The system may take only part of the bytes, so the rest is offered again; a call interrupted
  // by a signal is simply repeated.
  while (n > 0) {
    int64_t w = platform::WriteSome(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      throw HostError(ExitCode::kFailure, "cannot write " + name_ + ": " + std::strerror(errno));
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

void Output::Flush() {
  if (used_ == 0) return;
  size_t n = used_;
  // Cleared before writing, so that after a throw a later Flush does not send the same bytes
  // twice.
  used_ = 0;
  WriteAll(buffer_.get(), n);
}

void Output::WriteLarge(std::string_view bytes) {
  // The older bytes go first to keep the order. With 60000 buffered and 10000 to add, the 60000
  // are written and the 10000 start the empty buffer; a piece of 65536 or more skips the buffer.
  Flush();
  if (bytes.size() >= kBufferSize) {
    WriteAll(bytes.data(), bytes.size());
  } else {
    std::memcpy(buffer_.get(), bytes.data(), bytes.size());
    used_ = bytes.size();
  }
}

namespace {

// Whether a file (or, for Links::kReplace, a link) stands at the name now.
bool NameTaken(const OutputTarget &target) {
  platform::FileFacts facts;
  // A name that cannot be looked up counts as taken, so that a Commit without overwrite does not
  // replace something it could not see.
  if (!platform::FactsOfPath(target.path, target.links == Links::kFollow, &facts)) return true;
  return facts.kind != platform::FileFacts::Kind::kMissing;
}

}  // namespace

PendingPath::PendingPath(const std::string &finalPath, Links links)
    : target_(ResolveOutput(finalPath, links)) {
  RemoveStaleTemporaries(target_);
  for (int attempt = 0;; ++attempt) {
    temporary_ = TemporaryNameFor(target_);
    // The name is listed for the signal handler before the file exists, so
    // that a signal at any moment after its creation removes it. A name taken
    // already holds this process's number: removing it then takes only a
    // file left by a dead process of the same number.
    slot_ = TakeSlot(temporary_);
    int fd = platform::CreateNew(temporary_, 0666);
    if (fd >= 0) {
      // Mode and owner are set while the file is still empty, and the rename later carries them to
      // the final name.
      if (target_.replaces) platform::TakeModeAndOwner(fd, target_.facts);
      platform::Close(fd);
      return;
    }
    // Saved at once, because releasing the slot may change errno.
    const int error = errno;
    ReleaseSlot(slot_);
    slot_ = -1;
    // Only a name already taken is worth another try, and the next round gets a new number from
    // the counter.
    if (error != EEXIST || attempt > 100) CannotWrite(finalPath, std::strerror(error));
  }
}

PendingPath::~PendingPath() {
  if (committed_) return;
  // The file goes before its slot, so a signal between the two still finds the path listed.
  platform::RemoveFile(temporary_);
  ReleaseSlot(slot_);
}

void PendingPath::Commit(bool overwrite) {
  if (!overwrite && NameTaken(target_)) {
    throw HostError(ExitCode::kOutputExists, target_.path + " exists (use --force to replace it)");
  }
  if (target_.inPlace) {
    // The content goes into the device or FIFO as it is.
    int from = platform::OpenForReading(temporary_);
    if (from < 0) CannotWrite(target_.path, std::strerror(errno));
    int to = OpenTargetInPlace(target_);
    Output out(to, target_.path);
    std::unique_ptr<char[]> chunk(new char[kCopyChunk]);
    uint64_t at = 0;
    // The two descriptors are bare numbers, so an error has to close them here. committed_ is
    // still false then, and the destructor removes the temporary file.
    try {
      for (;;) {
        int64_t n = platform::ReadAt(from, at, chunk.get(), kCopyChunk);
        if (n < 0) CannotWrite(target_.path, std::strerror(errno));
        if (n == 0) break;
        out.Write(std::string_view(chunk.get(), static_cast<size_t>(n)));
        at += static_cast<uint64_t>(n);
      }
      out.Flush();
    } catch (...) {
      platform::Close(from);
      platform::Close(to);
      throw;
    }
    platform::Close(from);
    // Some write errors show only when the descriptor is closed, so this result decides whether
    // the output counts as written.
    if (platform::Close(to) != 0) CannotWrite(target_.path, std::strerror(errno));
    platform::RemoveFile(temporary_);
  } else if (!platform::RenameOver(temporary_, target_.file)) {
    throw HostError(ExitCode::kFailure, "cannot rename " + temporary_ + " to " + target_.file +
                                            ": " + std::strerror(errno));
  }
  // Released only once the temporary name is gone; a signal just before this merely tries to
  // remove a name that no longer exists.
  ReleaseSlot(slot_);
  committed_ = true;
}

OutputFile::OutputFile(const std::string &path, Links links) : path_(path) {
  OutputTarget target = ResolveOutput(path, links);
  if (target.inPlace) {
    fd_ = OpenTargetInPlace(target);
  } else {
    // Resolves the path again for itself. If the open below fails, this member is destroyed and
    // takes the empty temporary file with it.
    pending_ = std::make_unique<PendingPath>(path, links);
    fd_ = platform::OpenForWriting(pending_->temporary());
    if (fd_ < 0) CannotWrite(path, std::strerror(errno));
  }
  out_.reset(new Output(fd_, path));
}

OutputFile::~OutputFile() {
  // The Output goes before the descriptor it writes to. pending_ is destroyed after this body, so
  // an uncommitted file is closed before it is removed.
  out_.reset();
  if (fd_ >= 0) platform::Close(fd_);
}

void OutputFile::Commit() {
  out_->Flush();
  int fd = fd_;
  // Forgotten before the close, so that the destructor does not close the same number again if
  // this throws.
  fd_ = -1;
  if (platform::Close(fd) != 0) CannotWrite(path_, std::strerror(errno));
  // Comes last, so that the final name receives the content only after every byte was flushed and
  // the close succeeded.
  if (pending_) pending_->Commit();
}

// Only reads the slots and frees nothing, since free must not be called from a signal handler. The
// status for SIGINT, signal 2, is 130.
void RemovePendingAndExit(int signal) {
  for (std::atomic<char *> &slot : g_pendingPaths) {
    char *path = slot.load();
    if (path != nullptr) platform::RemoveFileFromSignal(path);
  }
  platform::ExitNow(128 + signal);
}

void RemovePendingOnInterrupt() {
  platform::OnInterrupt(&OnSignal);
}

void DeferInterrupts() {
  g_deferring.store(true);
}

int InterruptRequested() {
  return g_requested.load(std::memory_order_relaxed);
}

int RemoveStaleTemporaries(const OutputTarget &target) {
  // The same folder and name as TemporaryNameFor makes.
  std::string folder =
      target.inPlace ? platform::TemporaryDirectory() + "/" : FolderOf(target.file);
  std::string prefix =
      "." + (target.inPlace ? std::string(kInPlaceBase) : BaseOf(target.file)) + kPartialMark;
  int removed = 0;
  std::error_code ec;
  // A folder that cannot be opened sets ec and gives an empty range, so the answer is 0.
  for (const auto &entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, ec)) {
    std::string name = entry.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    // .NAME.partial-PID-N, nothing after N (the temporary file of another
    // output may begin alike: .NAME.partial-5-1.csv.partial-PID-N)
    char *end = nullptr;
    unsigned long pid = std::strtoul(name.c_str() + prefix.size(), &end, 10);
    if (end == name.c_str() + prefix.size() || *end != '-') continue;
    const char *n = end + 1;
    if (*n == '\0' || std::strspn(n, "0123456789") != std::strlen(n)) continue;
    // This process's own number is skipped because its other outputs may still be in the making.
    if (pid == platform::ProcessId() || platform::ProcessRuns(static_cast<unsigned>(pid))) continue;
    if (platform::RemoveFile(folder + name)) ++removed;
  }
  return removed;
}

}  // namespace mdbhost
