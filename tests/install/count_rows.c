/*
 * A host in plain C built against the installed filter: it links the
 * library, drives it over a database file through a stdio stream and prints
 * each table's name and number of records, a tab between, as
 * `mdbfilter tables FILE --counts` does for names of at most 16 bytes.
 *
 *   count_rows FILE
 *
 * Exit status: 0 read to the end, 1 a failure, 2 bad arguments, 9 and 10
 * the filter's answers to the open, 11 the filter gave up (SoBail).
 */
#include <mdbfilter/hostutil.h>
#include <mdbfilter/mdbfilter.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

typedef struct Host {
  HostStreamIo io; /* first: the io pointer leads back to the host */
  HostStream stream;
  FILE *file;
  char table[MDB_TABLE_NAME_SIZE];
  long records;
  int lastBreak;
  jmp_buf bail;
} Host;

static int32_t Read(HostStreamIo *io, void *dest, uint32_t count, uint32_t *countRead) {
  Host *host = (Host *)io;
  size_t n = fread(dest, 1, count, host->file);
  *countRead = (uint32_t)n;
  return n < count && ferror(host->file) ? 1 : 0;
}

static int32_t Seek(HostStreamIo *io, int32_t origin, int32_t offset) {
  Host *host = (Host *)io;
  int whence = origin == MDB_SEEK_FROM_END       ? SEEK_END
               : origin == MDB_SEEK_FROM_CURRENT ? SEEK_CUR
                                                 : SEEK_SET;
  return fseek(host->file, offset, whence) == 0 ? 0 : 1;
}

static int32_t Tell(HostStreamIo *io, uint32_t *position) {
  long at = ftell(((Host *)io)->file);
  if (at < 0) return 1;
  *position = (uint32_t)at;
  return 0;
}

static void PrintTable(Host *host) {
  if (host->table[0] != '\0') printf("%s\t%ld\n", host->table, host->records);
}

static void SectionName(const char *name, uint64_t user1, uint64_t user2) {
  Host *host = (Host *)(uintptr_t)user1;
  (void)user2;
  strncpy(host->table, name, sizeof host->table - 1);
  host->records = 0;
}

static int32_t Break(int32_t kind, uint32_t breakWord, uint64_t user1, uint64_t user2) {
  Host *host = (Host *)(uintptr_t)user1;
  (void)breakWord;
  (void)user2;
  host->lastBreak = kind;
  if (kind == MDB_BREAK_RECORD) {
    ++host->records;
    return 0;
  }
  PrintTable(host);
  host->table[0] = '\0';
  return 1;
}

static void Bail(int32_t code, uint64_t user1, uint64_t user2) {
  (void)code;
  (void)user2;
  longjmp(((Host *)(uintptr_t)user1)->bail, 1);
}

static Host host;

/* Open, then per table a section and reads until a break is answered; the
 * file's end comes after the last table. The step count bounds a filter
 * that never sends it. */
static int Drive(VwProcData *proc) {
  OpenInfoRecord info;
  int32_t opened;
  long steps;

  if (setjmp(host.bail) != 0) return 11;
  memset(&info, 0, sizeof info);
  opened = VwStreamOpen(&host.stream, MDB_FILTER_TYPE, NULL, &info, proc);
  if (opened != MDB_OPEN_OK) return opened;
  for (steps = 0; host.lastBreak != MDB_BREAK_EOF; ++steps) {
    if (steps == 1000000) return 1;
    if (host.lastBreak == 0 || host.lastBreak == MDB_BREAK_SECTION) {
      host.lastBreak = MDB_BREAK_RECORD;
      VwStreamSection(&host.stream, proc);
    }
    VwStreamRead(&host.stream, proc);
  }
  return 0;
}

int main(int argc, char **argv) {
  VwProcData *proc;
  VwLocalData *local = NULL;
  uint64_t hostValue = 0;
  int status;

  if (argc != 2) {
    fprintf(stderr, "usage: count_rows FILE\n");
    return 2;
  }
  host.file = fopen(argv[1], "rb");
  if (host.file == NULL) {
    perror(argv[1]);
    return 1;
  }
  host.io.Read = Read;
  host.io.Seek = Seek;
  host.io.Tell = Tell;
  host.stream.io = &host.io;

  proc = VwAllocProc();
  if (proc == NULL) return 1;
  VwLocalUp(0, &local, proc);
  VwSetSoRtn(SO_SECTION_NAME, (SoRoutine)SectionName, proc);
  VwSetSoRtn(SO_BREAK, (SoRoutine)Break, proc);
  VwSetSoRtn(SO_BAIL, (SoRoutine)Bail, proc);
  VwSetUser((uint64_t)(uintptr_t)&host, 0, proc);
  status = Drive(proc);
  VwStreamClose();
  VwLocalDown(local, &hostValue);
  VwFreeProc(proc);
  fclose(host.file);
  return status;
}
