// Text from the file on its way to a terminal or an error line: names may
// hold any byte, and a newline or an escape sequence in a name must not
// end a line or drive the terminal. Printable shows every control character
// (C0, DEL and the C1 controls) escaped: \n, \r, \t, \xHH, \u0085.
#ifndef MDBFILTER_HOST_TERMINAL_H
#define MDBFILTER_HOST_TERMINAL_H

#include <chrono>
#include <string>
#include <string_view>

namespace mdbhost {

std::string Printable(std::string_view text);
// Whether Printable would change the text.
bool HasControlCharacters(std::string_view text);

// Output bytes on their way to a terminal (an export or a schema written to
// standard output): lines and tabs stay as they are, every other control
// character is shown escaped as Printable shows it, so that no value or name
// drives the terminal. The bytes come in pieces; *afterC1Lead carries
// whether the last piece ended on the first byte of a C1 control.
void AppendForTerminal(std::string &out, std::string_view bytes, bool *afterC1Lead);

// One line on standard error as it is, and one that is "mdbfilter: " and
// the line; a progress line shown there is erased first.
void SayLine(const std::string &line);
void Warn(const std::string &line);
// The progress line on standard error, drawn over the one before (its
// control characters escaped), until a line is said or it is erased. For a
// caller that knows standard error is a terminal.
void DrawProgress(const std::string &line);
void EraseProgress();

// A line of progress on standard error, drawn over itself: only when shown
// (the caller asks platform::IsTerminal), at most five times a second, and
// erased by Warn and at the end. For one thread; it draws through
// DrawProgress.
class ProgressLine {
 public:
  explicit ProgressLine(bool shown) : shown_(shown) {}
  ~ProgressLine();
  ProgressLine(const ProgressLine &) = delete;
  ProgressLine &operator=(const ProgressLine &) = delete;

  // Whether a new line is due: shown, and none drawn in the last interval
  // (a clock read when shown: ask every few hundred rows, not every row).
  bool Due();
  void Draw(const std::string &line);
  void Erase();

 private:
  static constexpr std::chrono::milliseconds kInterval{200};
  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace mdbhost

#endif
