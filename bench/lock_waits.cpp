// A lock profiler to preload: counts the calls of pthread_mutex_lock, and
// for each place that had to wait for a mutex held by another thread, the
// waits and the time waited; at exit it prints one line per place (the
// library and offset of the caller, and the nearest exported name) on
// standard error:
//
//   LD_PRELOAD=build-bench/bin/libmdbbench_lock_waits.so
//       build-bench/bin/mdbfilter convert F1.mdb ... --jobs 8 --quiet
//
// (one command line)
//
// A lock is first tried; only a lock that is taken already is timed, so an
// uncontended lock costs one try more than it does without the profiler.
#include <dlfcn.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <cstdio>

namespace {

constexpr unsigned kPlaces = 4096;

struct Place {
  std::atomic<void *> caller{nullptr};
  std::atomic<long> waits{0};
  std::atomic<long> nanoseconds{0};
};

Place g_places[kPlaces];
std::atomic<long> g_calls{0};
std::atomic<long> g_unplaced{0};

using LockFunction = int (*)(pthread_mutex_t *);

LockFunction RealLock() {
  static LockFunction real = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  return real;
}

long Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000L + t.tv_nsec;
}

void Note(void *caller, long waited) {
  unsigned h = static_cast<unsigned>((reinterpret_cast<uintptr_t>(caller) >> 4) % kPlaces);
  for (unsigned i = 0; i < kPlaces; ++i, h = (h + 1) % kPlaces) {
    void *expected = nullptr;
    if (g_places[h].caller.load() == caller ||
        g_places[h].caller.compare_exchange_strong(expected, caller) || expected == caller) {
      g_places[h].waits += 1;
      g_places[h].nanoseconds += waited;
      return;
    }
  }
  g_unplaced += 1;
}

__attribute__((destructor)) void Report() {
  std::fprintf(stderr, "lock waits: %ld calls of pthread_mutex_lock\n", g_calls.load());
  for (const Place &p : g_places) {
    void *caller = p.caller.load();
    if (!caller) continue;
    Dl_info info{};
    dladdr(caller, &info);
    std::fprintf(stderr, "lock waits: %9ld waits %10.3f ms at %s+0x%lx %s\n", p.waits.load(),
                 static_cast<double>(p.nanoseconds.load()) / 1e6,
                 info.dli_fname ? info.dli_fname : "?",
                 static_cast<unsigned long>(static_cast<char *>(caller) -
                                            static_cast<char *>(info.dli_fbase)),
                 info.dli_sname ? info.dli_sname : "");
  }
  if (g_unplaced > 0) std::fprintf(stderr, "lock waits: %ld not placed\n", g_unplaced.load());
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int pthread_mutex_lock(pthread_mutex_t *m) {
  g_calls += 1;
  if (pthread_mutex_trylock(m) == 0) return 0;
  void *caller = __builtin_return_address(0);
  long start = Now();
  int result = RealLock()(m);
  Note(caller, Now() - start);
  return result;
}
