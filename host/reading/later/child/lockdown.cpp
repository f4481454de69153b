/*
 * Narrows what the calling process may do, with nothing here to undo it. LockDown first ties the
 * process to its parent's life, then sets the resource limits, and last gives up new privileges
 * and, through Landlock, changes to the file system.
 */
#include "reading/later/child/lockdown.h"

#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>

namespace mdbhost {
namespace later {

namespace {

constexpr int kParentGoneStatus = 3;
constexpr uint64_t kBaseAddressSpace = 512ull << 20;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

void Limit(int resource, rlim_t value) {
  rlimit limit{value, value};
  setrlimit(resource, &limit);
}

// Every right that changes the file system or runs a program, of those the
// kernel's Landlock knows; the ruleset grants none of them anywhere.
void GiveUpWriting() {
#ifdef SYS_landlock_create_ruleset
  // With no attributes and the version flag, the call makes no ruleset but returns the kernel's
  // Landlock ABI, or an error where there is none.
  long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 1) return;
  landlock_ruleset_attr attributes{};
  attributes.handled_access_fs =
      LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
      LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR |
      LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
      LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
#ifdef LANDLOCK_ACCESS_FS_REFER
  // A kernel refuses a ruleset that names a right it does not know, so this one waits for the ABI
  // that brought it.
  if (abi >= 2) attributes.handled_access_fs |= LANDLOCK_ACCESS_FS_REFER;
#endif
#ifdef LANDLOCK_ACCESS_FS_TRUNCATE
  if (abi >= 3) attributes.handled_access_fs |= LANDLOCK_ACCESS_FS_TRUNCATE;
#endif
  long ruleset = syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0);
  if (ruleset < 0) return;
  syscall(SYS_landlock_restrict_self, ruleset, 0);
  close(static_cast<int>(ruleset));
#endif
}

}  // namespace

void LockDown(pid_t parent, uint64_t inputSize) {
  // Asked for before the parent is checked: a parent already gone would send no signal, and the
  // check below catches that case.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(kParentGoneStatus);
  Limit(RLIMIT_FSIZE, 0);
  Limit(RLIMIT_CORE, 0);
  // An input of 100 MB gives 512 + 200 = 712 MB. Sanitizers reserve far more address space than
  // that for themselves.
  if (!kSanitized) Limit(RLIMIT_AS, kBaseAddressSpace + 2 * inputSize);
  // A write to a file fails instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  // Landlock takes an unprivileged process only once this is set, so it comes before
  // GiveUpWriting.
  prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  GiveUpWriting();
}

}  // namespace later
}  // namespace mdbhost
