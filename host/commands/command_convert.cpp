// convert: one SQLite database per input file, several files at a time.
//
// Each worker takes the next file, reads it through an instance record of
// its own, and writes its SQLite database under a temporary name that is
// renamed when the database is complete. A file that fails is reported at
// once and the others go on. On a terminal a progress line is kept up to
// date on standard error. SIGINT or SIGTERM stops every job at its next
// table or record: each removes its temporary file, the workers are joined,
// and the run ends with 128 + the signal.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "commands/command_args.h"
#include "commands/commands.h"
#include "commands/structure_args.h"
#include "formats/sql_dialect.h"
#include "io/file_stream.h"
#include "io/input_files.h"
#include "io/output.h"
#include "reading/structure_reader.h"
#include "system/platform.h"
#include "text/names.h"
#include "text/terminal.h"
#ifdef MDBFILTER_HOST_SQLITE
#include "formats/sqlite_writer.h"
#include "system/sqlite_calls.h"
#endif

namespace mdbhost {

namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(200);
constexpr const char *kOutputExtension = ".sqlite";
// How long the workers have to stop after a signal before the run ends
// without them (one blocked in a read of standard input, say).
constexpr auto kStopGrace = std::chrono::seconds(1);
constexpr auto kWorkerLook = std::chrono::milliseconds(20);

// A job stops where it is when the run was asked to stop.
struct Interrupted {};

struct Job {
  std::string input;
  std::string output;
  // -o names a path that is followed as a redirection follows it; names
  // that convert makes (DIR/NAME.sqlite, NAME.sqlite beside the input)
  // never lead out of their folder.
  Links links = Links::kReplace;
  ExitCode result = ExitCode::kOk;
  ReadProgress progress;
  std::atomic<bool> running{false};
  std::atomic<bool> done{false};
  // What the output holds, once written.
  bool written = false;
  bool partial = false;
  int tables = 0;
  uint64_t rows = 0;
};

// The output a shell names standard output by; written in place.
constexpr const char *kStandardOutputPath = "/dev/stdout";

// Where each input's database goes: -o for one input, DIR/NAME.sqlite, or
// NAME.sqlite beside the input; two inputs of one name get NAME, NAME_2.
std::vector<std::string> OutputPaths(const std::vector<std::string> &inputs,
                                     const ParsedArgs &parsed) {
  if (parsed.Has("output")) {
    // -o - is standard output, as for export (refused on a terminal).
    std::string output = parsed.Get("output");
    return {output == "-" ? std::string(kStandardOutputPath) : output};
  }
  namespace fs = std::filesystem;
  std::string directory = parsed.Get("output-dir");
  UniqueNames taken;
  std::vector<std::string> outputs;
  for (const std::string &input : inputs) {
    fs::path in(input);
    fs::path dir = directory.empty() ? in.parent_path() : fs::path(directory);
    std::string stem = in.stem().string();
    // Names are unique per directory; compare whole paths.
    std::string unique = taken.Take((dir / stem).string());
    fs::path out = fs::path(unique + kOutputExtension);
    if (out == in) out = fs::path(input + kOutputExtension);
    outputs.push_back(out.string());
  }
  return outputs;
}

class Progress {
 public:
  Progress(std::vector<Job> &jobs, bool shown) : jobs_(jobs), shown_(shown) {
    if (shown_) thread_ = std::thread([this] { Loop(); });
  }
  ~Progress() { Stop(); }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopped_) return;
      stopped_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (shown_) Clear();
  }

  // A line for the user, printed above the progress line.
  void Say(const std::string &line) {
    std::lock_guard<std::mutex> lock(mutex_);
    SayLine(Printable(line));
    if (shown_ && !stopped_) Draw();
  }

 private:
  void Clear() { EraseProgress(); }

  void Draw() {
    size_t done = 0;
    uint64_t total = 0, reached = 0;
    std::string current;
    for (Job &job : jobs_) {
      if (job.done.load()) {
        ++done;
        continue;
      }
      if (job.running.load()) {
        uint64_t size = job.progress.size.load();
        total += size;
        reached += std::min(job.progress.reached.load(), size);
        if (current.empty()) current = std::filesystem::path(job.input).filename().string();
      }
    }
    int percent = total > 0 ? static_cast<int>(reached * 100 / total) : 0;
    std::string line =
        "converting: " + std::to_string(done) + " of " + std::to_string(jobs_.size()) + " done";
    if (!current.empty()) line += ", " + current + " " + std::to_string(percent) + "%";
    DrawProgress(line);
  }

  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopped_) {
      Draw();
      wake_.wait_for(lock, kProgressInterval);
    }
  }

  std::vector<Job> &jobs_;
  bool shown_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopped_ = false;
  std::thread thread_;
};

struct ConvertSettings {
  const FilterLibrary *library;
  ReadOptions options;
  bool force;
  bool quiet;
  uint64_t rowsPerTable = UINT64_MAX;  // --limit
  StructureOptions structure;          // what the file keeps of it
  bool system = false;                 // --system
};

#ifdef MDBFILTER_HOST_SQLITE
void StopIfInterrupted() {
  if (InterruptRequested() != 0) throw Interrupted();
}

std::string Counted(uint64_t n, const char *what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// Counts tables and rows for the line about a converted file.
class CountingSqlite : public TableConsumer {
 public:
  CountingSqlite(SqliteWriter &writer, const std::string &source, uint64_t rowsPerTable)
      : writer_(writer), source_(source), rowsPerTable_(rowsPerTable) {}
  bool BeginTable(const TableInfo &table) override {
    StopIfInterrupted();
    rowsOfTable_ = 0;
    written_ = writer_.BeginTable(table);
    if (!written_) Warn(NoColumnsLine(source_, table.outputName));
    return written_;
  }
  void Row(const TableInfo &table, Span<const Value> values) override {
    // Past the limit the rest is passed over; a reader that reads on anyway
    // has its rows dropped.
    if (rowsOfTable_ >= rowsPerTable_) return;
    StopIfInterrupted();
    ++rowsOfTable_;
    writer_.Row(table, values);
  }
  // A table left out (no columns) needs no records, nor one past the limit.
  bool PassOverRest(const TableInfo &) override {
    return !written_ || rowsOfTable_ >= rowsPerTable_;
  }
  void EndTable(const TableInfo &table) override {
    if (written_) {
      ++tables;
      rows += rowsOfTable_;
    }
    written_ = false;
    writer_.EndTable(table);
    if (writer_.currencyRounded() > 0) {
      Warn(RoundedCurrencyLine(source_, table.outputName, writer_.currencyRounded()));
    }
  }
  int tables = 0;
  uint64_t rows = 0;

 private:
  SqliteWriter &writer_;
  const std::string &source_;
  uint64_t rowsPerTable_;
  uint64_t rowsOfTable_ = 0;
  bool written_ = false;
};
#endif

#ifdef MDBFILTER_HOST_SQLITE
// The structure of a file, read before its rows; `options` then read with
// the code page it chose.
DatabaseStructure StructureOf(const ConvertSettings &settings, FileStream &stream,
                              const std::string &input, Progress &progress, ReadOptions *options) {
  ReadSummary first;
  DatabaseStructure structure = ReadStructure(
      *settings.library, stream, input, *options,
      [&progress](const std::string &line) { progress.Say("mdbfilter: " + Printable(line)); },
      &first);
  if (!first.codePage.empty()) *options = SameCodePage(*options, first);
  return structure;
}
#endif

void ConvertOne(Job &job, const ConvertSettings &settings, Progress &progress) {
  try {
#ifndef MDBFILTER_HOST_SQLITE
    (void)settings;
#else
    // A device or FIFO is written into whatever --force says.
    OutputTarget target = ResolveOutput(job.output, job.links);
    bool inPlace = target.inPlace;
    if (!settings.force && !inPlace && target.exists()) {
      throw HostError(ExitCode::kOutputExists, job.output + " exists (use --force to replace it)");
    }
    PendingPath pending(job.output, job.links);
    SqliteWriter writer(pending.temporary(), job.output);
    CountingSqlite consumer(writer, job.input, settings.rowsPerTable);
    ReadOptions options = settings.options;
    options.say = [&progress](const std::string &line) { progress.Say("mdbfilter: " + line); };
    job.running.store(true);
    FileStream stream(job.input);
    const DatabaseStructure structure =
        StructureOf(settings, stream, job.input, progress, &options);
    SqlStructure sql(structure, settings.structure, Dialect::kSqlite, settings.system);
    writer.set_structure(&sql);
    ReadSummary summary =
        ReadDatabase(*settings.library, stream, job.input, options, consumer, &job.progress);
    job.running.store(false);
    StopIfInterrupted();
    writer.Commit();
    pending.Commit(settings.force || inPlace);
    job.written = true;
    job.partial = !summary.partialTables.empty();
    job.tables = consumer.tables;
    job.rows = consumer.rows;
    if (!settings.quiet) {
      std::string partial;
      for (const std::string &t : summary.partialTables) {
        partial += (partial.empty() ? "; partial: " : ", ") + t;
      }
      progress.Say("converted " + job.input + " -> " + job.output + " (" +
                   Counted(static_cast<uint64_t>(consumer.tables), "table") + ", " +
                   Counted(consumer.rows, "row") + partial + ")");
    }
    if (summary.problem != ExitCode::kOk) {
      job.result = summary.problem;
      progress.Say("mdbfilter: " + summary.problemLine);
    }
#endif
  } catch (const Interrupted &) {
    // Its temporary file is gone with the pending path.
  } catch (const HostError &e) {
    job.result = e.code();
    progress.Say(std::string("mdbfilter: ") + e.what());
  } catch (const std::exception &e) {
    job.result = ExitCode::kFailure;
    progress.Say("mdbfilter: " + job.input + ": " + e.what());
  }
  job.running.store(false);
  job.done.store(true);
}

// "converted 5 files (1 in part), 1 failed: 12 tables, 3400 rows in 1.2 s"
std::string SummaryLine(const std::vector<Job> &jobs,
                        std::chrono::steady_clock::time_point started) {
  size_t written = 0, partial = 0;
  int tables = 0;
  uint64_t rows = 0;
  for (const Job &job : jobs) {
    if (!job.written) continue;
    ++written;
    partial += job.partial ? 1 : 0;
    tables += job.tables;
    rows += job.rows;
  }
  std::string line = "converted " + std::to_string(written) + (written == 1 ? " file" : " files");
  if (partial > 0) line += " (" + std::to_string(partial) + " in part)";
  line += ", " + std::to_string(jobs.size() - written) + " failed: ";
  line += std::to_string(tables) + (tables == 1 ? " table, " : " tables, ");
  line += std::to_string(rows) + (rows == 1 ? " row" : " rows");
  std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
  char time[32];
  std::snprintf(time, sizeof time, " in %.1f s", seconds.count());
  return line + time;
}

// The inputs and outputs convert was given, refused unless they go
// together.
void CheckInputsAndOutputs(const ParsedArgs &parsed) {
  const std::vector<std::string> &inputs = parsed.positional;
  if (inputs.empty()) {
    throw HostError(ExitCode::kUsage, "convert takes at least one FILE (mdbfilter convert --help)");
  }
  if (parsed.Has("output") && parsed.Has("output-dir")) {
    throw HostError(ExitCode::kUsage, "convert takes -o or --output-dir, not both");
  }
  if (!parsed.Has("output") && std::count(inputs.begin(), inputs.end(), "-") > 0) {
    throw HostError(ExitCode::kUsage, "convert reads standard input (-) only with -o OUT.sqlite");
  }
  if (parsed.Get("output") == "-" && platform::IsTerminal(1)) {
    throw HostError(ExitCode::kUsage,
                    "convert -o - writes a SQLite database to standard output, which is a "
                    "terminal here; redirect it or name a file");
  }
  if (parsed.Has("output") && inputs.size() != 1) {
    throw HostError(ExitCode::kUsage,
                    "convert -o names the output of one FILE; give --output-dir DIR for several");
  }
}

// What convert was asked for, from its command line.
struct ConvertRequest {
  std::chrono::steady_clock::time_point started;
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;  // one per input
  Links links = Links::kReplace;     // kFollow for -o
  uint32_t jobsWanted = 1;
  ConvertSettings settings;
  std::unique_ptr<FilterLibrary> library;
};

// Takes convert's options, each refused in the order the checks have
// always run, and makes the output directory; false when --help answered.
bool TakeConvertOptions(const Args &args, ConvertRequest *r) {
  ParsedArgs parsed;
  std::vector<OptionDef> optionDefs = WithReadingOptions({
      {"output", 'o', true},
      {"output-dir", 0, true},
      {"force", 0, false},
      {"jobs", 'j', true},
      {"quiet", 'q', false},
      {"blank-controls", 0, false},
      {"binary", 0, true},
      kLimitOption,
      kKeepGoingOption,
      kSystemOption,
  });
  optionDefs.insert(optionDefs.end(), kStructureOptions.begin(), kStructureOptions.end());
  if (ParseCommand(args, optionDefs, "convert", &parsed)) return false;
  r->started = std::chrono::steady_clock::now();
#ifndef MDBFILTER_HOST_SQLITE
  throw HostError(ExitCode::kFailure,
                  "convert needs SQLite, and this mdbfilter was built without it");
#else
  SqliteCalls();  // loaded before the workers start: one line if it cannot be
#endif
  CheckInputsAndOutputs(parsed);
  r->inputs = parsed.positional;
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  r->jobsWanted = parsed.GetNumber("jobs", cores);
  if (r->jobsWanted == 0) throw HostError(ExitCode::kUsage, "--jobs takes a number of 1 or more");
  ConvertSettings &settings = r->settings;
  settings.options = ReadOptionsOf(parsed);
  // Before any file is opened: the jobs open theirs on several threads.
  TakeValueOptions(parsed, &settings.options);
  settings.options.binary = BytesUnlessOmitted(settings.options.binary);  // BLOBs
  settings.force = parsed.Has("force");
  settings.quiet = parsed.Has("quiet");
  if (parsed.Has("limit")) settings.rowsPerTable = parsed.GetNumber("limit", 0);
  settings.structure = StructureOptionsOf(parsed);
  settings.system = parsed.Has("system");
  TakeSystemOption(parsed);
  r->library = LoadFilter(parsed);
  settings.library = r->library.get();
  if (parsed.Has("output-dir")) {
    std::error_code ec;
    std::filesystem::create_directories(parsed.Get("output-dir"), ec);
    if (ec) {
      throw HostError(ExitCode::kFailure,
                      "cannot make " + parsed.Get("output-dir") + ": " + ec.message());
    }
  }
  r->outputs = OutputPaths(r->inputs, parsed);
  r->links = parsed.Has("output") ? Links::kFollow : Links::kReplace;
  // No output may be any of the inputs, whatever --force says.
  InputFiles inputFiles(r->inputs);
  for (const std::string &output : r->outputs) inputFiles.RefuseAsOutput(output);
  return true;
}

// The workers of a run: each takes the next job until none is left or the
// run is asked to stop.
class Workers {
 public:
  Workers(size_t count, std::function<void()> work) : finished_(count) {
    for (size_t w = 0; w < count; ++w) {
      threads_.emplace_back([this, w, work] {
        work();
        std::lock_guard<std::mutex> lock(mutex_);
        finished_[w] = true;
        ++done_;
        changed_.notify_all();
      });
    }
  }
  // Joins them all. After a signal they stop at their next table or record;
  // when some have not within kStopGrace, those that have are joined and
  // the run ends at once, its temporary files removed.
  void Join() {
    std::unique_lock<std::mutex> lock(mutex_);
    auto asked = std::chrono::steady_clock::time_point::max();
    while (done_ < threads_.size()) {
      changed_.wait_for(lock, kWorkerLook);
      if (InterruptRequested() == 0 || done_ == threads_.size()) continue;
      auto now = std::chrono::steady_clock::now();
      if (asked == std::chrono::steady_clock::time_point::max()) asked = now;
      if (now - asked < kStopGrace) continue;
      for (size_t w = 0; w < threads_.size(); ++w) {
        if (finished_[w]) threads_[w].join();
      }
      RemovePendingAndExit(InterruptRequested());
    }
    lock.unlock();
    for (std::thread &t : threads_) t.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> finished_;
  size_t done_ = 0;
  std::vector<std::thread> threads_;
};

// Converts every input, on as many threads as asked (at most one a file);
// answers the jobs with their results.
std::vector<Job> ConvertAll(const ConvertRequest &r) {
  std::vector<Job> jobs(r.inputs.size());
  for (size_t i = 0; i < r.inputs.size(); ++i) {
    jobs[i].input = r.inputs[i];
    jobs[i].output = r.outputs[i];
    jobs[i].links = r.links;
  }
  Progress progress(jobs, !r.settings.quiet && platform::IsTerminal(2));
  std::atomic<size_t> next{0};
  Workers workers(std::min<size_t>(r.jobsWanted, jobs.size()), [&] {
    for (size_t i; InterruptRequested() == 0 && (i = next.fetch_add(1)) < jobs.size();)
      ConvertOne(jobs[i], r.settings, progress);
  });
  workers.Join();
  progress.Stop();
  return jobs;
}

}  // namespace

ExitCode RunConvert(const Args &args) {
  ConvertRequest r;
  if (!TakeConvertOptions(args, &r)) return ExitCode::kOk;
  // The workers stop themselves on a signal, and the run ends when they have.
  DeferInterrupts();
  std::vector<Job> jobs = ConvertAll(r);
  if (int signal = InterruptRequested(); signal != 0) return static_cast<ExitCode>(128 + signal);
  // One file has its line already; several end with a line for them all.
  if (!r.settings.quiet && jobs.size() > 1) {
    std::fprintf(stderr, "%s\n", SummaryLine(jobs, r.started).c_str());
  }
  for (const Job &job : jobs) {
    if (job.result != ExitCode::kOk) return job.result;
  }
  return ExitCode::kOk;
}

}  // namespace mdbhost
