/*
 * Starts programs and measures them, either directly or through a forked helper. RunChild writes a
 * request to one pipe and blocks until the ChildRun comes back on the other; in the helper,
 * ServeRequests reads the request and calls Spawn. Since each request waits for its answer, the
 * two pipes need no message numbers. If StartSpawner was not called or failed, RunChild calls
 * Spawn in its own process.
 */
#include "child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern char **environ;

namespace bench {
namespace {

const char *OrNull(const std::string &path) {
  return path.empty() ? "/dev/null" : path.c_str();
}

double Seconds(const timeval &t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

// A program that cannot be started or waited for gives the default ChildRun, with ok false and
// status -1. argv must hold at least the program's name, which is looked up in PATH when it has no
// slash.
ChildRun Spawn(const std::vector<std::string> &argv, const ChildIo &io) {
  ChildRun run;
  std::vector<char *> args;
  for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, OrNull(io.stdinPath), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, OrNull(io.stdoutPath), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, OrNull(io.stderrPath), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);

  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return run;
  int status = 0;
  rusage usage{};
  // Waits for this child alone, and collects its exit status and resource usage in one step.
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  auto end = std::chrono::steady_clock::now();

  run.seconds = std::chrono::duration<double>(end - start).count();
  run.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  run.peakKb = usage.ru_maxrss;
  // A child ended by a signal has no exit status; it gets -1, which also makes ok false.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.ok = run.status == 0;
  return run;
}

// ---- The spawner and its pipes ---------------------------------------------
// A request is a count of strings and the strings (each a length and its
// bytes): the program's arguments, then the three paths. The answer is a
// ChildRun as it lies in memory.

int g_toSpawner = -1;
int g_fromSpawner = -1;

// A pipe may take only part of the bytes, so the loop goes on from where the last write stopped.
bool WriteAll(int fd, const void *bytes, size_t n) {
  const char *p = static_cast<const char *>(bytes);
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool ReadAll(int fd, void *bytes, size_t n) {
  char *p = static_cast<char *>(bytes);
  while (n > 0) {
    ssize_t r = read(fd, p, n);
    // End of file counts as failure too, which is how either side notices that the other has
    // closed its end.
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool WriteString(int fd, const std::string &s) {
  uint32_t n = static_cast<uint32_t>(s.size());
  return WriteAll(fd, &n, sizeof n) && WriteAll(fd, s.data(), n);
}

bool ReadString(int fd, std::string *s) {
  uint32_t n = 0;
  if (!ReadAll(fd, &n, sizeof n)) return false;
  s->assign(n, '\0');
  return ReadAll(fd, &(*s)[0], n);
}

[[noreturn]] void ServeRequests(int in, int out) {
  for (;;) {
    uint32_t count = 0;
    // The request pipe ends when the parent is gone, and the helper then leaves. _exit skips the
    // exit handlers and stdio buffers copied from the parent.
    if (!ReadAll(in, &count, sizeof count)) _exit(0);
    std::vector<std::string> strings(count);
    for (std::string &s : strings) {
      if (!ReadString(in, &s)) _exit(0);
    }
    if (count < 4) _exit(1);
    // The last three strings are the paths. A program with one argument sends count 5: strings 2,
    // 3 and 4 are stdin, stdout and stderr, and the resize leaves 0 and 1 as argv.
    ChildIo io{strings[count - 3], strings[count - 2], strings[count - 1]};
    strings.resize(count - 3);
    ChildRun run = Spawn(strings, io);
    if (!WriteAll(out, &run, sizeof run)) _exit(0);
  }
}

}  // namespace

void StartSpawner() {
  int request[2], answer[2];
  if (pipe(request) != 0) return;
  if (pipe(answer) != 0) {
    close(request[0]);
    close(request[1]);
    return;
  }
  pid_t pid = fork();
  if (pid == 0) {
    // The helper must drop its own copy of the write end, or its read would never see the end of
    // the request pipe.
    close(request[1]);
    close(answer[0]);
    ServeRequests(request[0], answer[1]);
  }
  close(request[0]);
  close(answer[1]);
  // The globals stay -1 when the fork fails, which sends RunChild down the direct path.
  if (pid < 0) {
    close(request[1]);
    close(answer[0]);
    return;
  }
  g_toSpawner = request[1];
  g_fromSpawner = answer[0];
}

ChildRun RunChild(const std::vector<std::string> &argv, const ChildIo &io) {
  if (g_toSpawner < 0) return Spawn(argv, io);
  ChildRun run;
  uint32_t count = static_cast<uint32_t>(argv.size() + 3);
  bool sent = WriteAll(g_toSpawner, &count, sizeof count);
  for (const std::string &a : argv) sent = sent && WriteString(g_toSpawner, a);
  sent = sent && WriteString(g_toSpawner, io.stdinPath) &&
         WriteString(g_toSpawner, io.stdoutPath) && WriteString(g_toSpawner, io.stderrPath);
  // A failed read may have filled part of run, so a fresh default is returned instead.
  if (!sent || !ReadAll(g_fromSpawner, &run, sizeof run)) return ChildRun();
  return run;
}

}  // namespace bench
