// trace: every output call of the reader, one line each, exactly as the
// trace format has it. The file goes to the reader as it is: no check of the
// host's own comes first.
#include <cstdio>

#include "commands/command_args.h"
#include "commands/commands.h"
#include "formats/trace_format.h"
#include "io/file_stream.h"
#include "io/output.h"
#include "reading/filter_session.h"
#include "text/code_page.h"

namespace mdbhost {

namespace {

// Passes each reader event to the TraceWriter unchanged; the writer alone decides how a line
// looks. An event added to FilterEvents needs an override here to show up in the trace.
class TraceEvents : public FilterEvents {
 public:
  // The lambda keeps a reference to out, so the Output must outlive this object. The line break is
  // added here, one for each line the writer hands over.
  explicit TraceEvents(Output &out)
      : writer_([&out](std::string_view line) {
          out.Write(line);
          out.Put('\n');
        }) {}

  // For the lines that answer no reader event: RunTrace writes the open result and the end line
  // through it.
  mdbtrace::TraceWriter &writer() { return writer_; }

  void SectionType(int32_t kind, int32_t a, int32_t b) override { writer_.SectionType(kind, a, b); }
  void CharSet(uint32_t charSet) override { writer_.CharSet(charSet); }
  void SectionName(const char *name) override { writer_.SectionName(name); }
  void FieldInfoBegin() override { writer_.FieldInfoBegin(); }
  void FieldInfo(const FieldInfoRecord &info) override { writer_.FieldInfo(info); }
  void FieldInfoEnd() override { writer_.FieldInfoEnd(); }
  void DateBase(int32_t a, int32_t j, int32_t c, int32_t d) override {
    writer_.DateBase(a, j, c, d);
  }
  void Field(const void *value) override { writer_.Field(value); }
  void TextBegin() override { writer_.TextBegin(); }
  void Char(uint32_t c) override { writer_.Char(c); }
  void Special(int32_t code) override { writer_.Special(code); }
  void VarField(const void *p, uint32_t n, uint32_t more) override { writer_.VarField(p, n, more); }
  void VarFieldMore(const void *p, uint32_t n, uint32_t more) override {
    writer_.VarFieldMore(p, n, more);
  }
  void Break(int32_t kind, uint32_t word) override { writer_.Break(kind, word); }
  void Bail(int32_t code) override { writer_.Bail(code); }

 private:
  mdbtrace::TraceWriter writer_;
};

}  // namespace

ExitCode RunTrace(const Args &args) {
  ParsedArgs parsed;
  std::vector<OptionDef> optionDefs = {
      {"help", 'h', false},       {"filter", 0, true},         {"charset", 0, true},
      {"break-answer", 0, true},  {"keep-controls", 0, false}, {"binary-values", 0, false},
      {"whole-values", 0, false}, {"system-tables", 0, false},
  };
  if (ParseCommand(args, optionDefs, "trace", &parsed)) return ExitCode::kOk;
  std::string file = OneFile(parsed, "trace");
  uint32_t charSet = parsed.Has("charset") ? ParseCharSet(parsed.Get("charset")) : 0;
  uint32_t breakAnswer = parsed.GetNumber("break-answer", 0);
  auto library = LoadFilter(parsed);
  // Both option calls come after the library is loaded and before the session opens the stream, so
  // that the reader has its settings when it starts on the file.
  SetReaderOptions(parsed.Has("keep-controls"), parsed.Has("binary-values"),
                   parsed.Has("whole-values"));
  SetSystemTablesOption(parsed.Has("system-tables"));

  FileStream stream(file);
  stream.ClaimLargestLength();
  Output out(1, "standard output");
  TraceEvents events(out);
  // The session refers to events, and events to out, so the three are declared in that order: they
  // are destroyed in reverse, the session first.
  FilterSession session(*library, events);
  session.set_recordBreakAnswer(breakAnswer);

  int32_t opened = session.Open(stream, charSet);
  // The result is written whether or not the open succeeded. A refused file therefore gives a
  // trace with its open line and the exit code kOk, since the trace itself could be printed.
  events.writer().Open(opened);
  ExitCode code = ExitCode::kOk;
  if (opened == MDB_OPEN_OK) {
    // Two outcomes are handled: a finished run gets its end line, and a run that used up its reads
    // counts as a failure. With another outcome nothing is added after the events already written,
    // and the code stays kOk.
    FilterSession::Outcome outcome = session.Run(FilterSession::kDefaultReadLimit);
    if (outcome == FilterSession::Outcome::kFinished) {
      events.writer().End();
    } else if (outcome == FilterSession::Outcome::kReadLimit) {
      // Flushed before the message so that, where both streams go to one place, the trace lines
      // stand before the line that says the trace stopped.
      out.Flush();
      std::fprintf(stderr, "mdbfilter: %s: the trace stopped after %ld reads\n", file.c_str(),
                   FilterSession::kDefaultReadLimit);
      code = ExitCode::kFailure;
    }
  }
  out.Flush();
  return code;
}

}  // namespace mdbhost
