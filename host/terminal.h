// Text from the file on its way to a terminal or an error line: names may
// hold any byte, and a newline or an escape sequence in a name must not
// end a line or drive the terminal. Printable shows every control character
// (C0, DEL and the C1 controls) escaped: \n, \r, \t, \xHH, \u0085.
#ifndef MDBFILTER_HOST_TERMINAL_H
#define MDBFILTER_HOST_TERMINAL_H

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

// One line on standard error, "mdbfilter: " and the line.
void Warn(const std::string &line);

}  // namespace mdbhost

#endif
