/*
 * Turns control characters into visible escapes, and writes messages and a redrawn progress line
 * to standard error. Printable handles a whole text, AppendForTerminal a stream cut into pieces,
 * with a flag held by the caller carrying state across the cuts. SayLine, DrawProgress and
 * EraseProgress share one mutex and one record of whether a progress line is on screen, so a
 * message first clears that line. ProgressLine adds a throttle on top: ask Due, then call Draw.
 */
#include "text/terminal.h"

#include <chrono>
#include <cstdio>
#include <mutex>

namespace mdbhost {

namespace {

constexpr unsigned char kDelete = 0x7F;
// The C1 controls U+0080..U+009F in UTF-8: 0xC2 followed by 0x80..0x9F.
constexpr unsigned char kC1Lead = 0xC2;
constexpr unsigned char kC1First = 0x80;
constexpr unsigned char kC1Last = 0x9F;

// Guards g_progressShown and keeps an erase and the text after it together. It is not recursive,
// so code that holds it must not call SayLine or Warn.
std::mutex g_warnMutex;

bool IsC1At(std::string_view text, size_t i) {
  return static_cast<unsigned char>(text[i]) == kC1Lead && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) >= kC1First &&
         static_cast<unsigned char>(text[i + 1]) <= kC1Last;
}

}  // namespace

bool HasControlCharacters(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    // Plain char may be signed: without the cast, bytes from 0x80 up could be negative and pass
    // for controls below 0x20.
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == kDelete || IsC1At(text, i)) return true;
  }
  return false;
}

namespace {

const char kHex[] = "0123456789abcdef";

void AppendEscaped(std::string &out, const char *prefix, unsigned char code) {
  out += prefix;
  out += kHex[code >> 4];
  out += kHex[code & 0xF];
}

bool IsC1Second(unsigned char c) {
  return c >= kC1First && c <= kC1Last;
}

}  // namespace

void AppendForTerminal(std::string &out, std::string_view bytes, bool *afterC1Lead) {
  out.reserve(out.size() + bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (i == 0 && *afterC1Lead && IsC1Second(c)) {
      // Its lead byte went out with the piece before: this byte alone.
      AppendEscaped(out, "\\x", c);
      continue;
    }
    if (IsC1At(bytes, i)) {
      AppendEscaped(out, "\\u00", static_cast<unsigned char>(bytes[++i]));
      continue;
    }
    const bool lineEnd = c == '\n' || (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n');
    if ((c < 0x20 && c != '\t' && !lineEnd) || c == kDelete) {
      AppendEscaped(out, "\\x", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  *afterC1Lead = !bytes.empty() && static_cast<unsigned char>(bytes.back()) == kC1Lead;
}

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (IsC1At(text, i)) {
      AppendEscaped(out, "\\u00", static_cast<unsigned char>(text[++i]));
      continue;
    }
    switch (c) {
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == kDelete) {
      AppendEscaped(out, "\\x", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

namespace {

constexpr const char *kEraseLine = "\r\033[K";
bool g_progressShown = false;  // a progress line is on standard error

}  // namespace

void SayLine(const std::string &line) {
  std::lock_guard<std::mutex> lock(g_warnMutex);
  if (g_progressShown) std::fputs(kEraseLine, stderr);
  g_progressShown = false;
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

void Warn(const std::string &line) {
  SayLine("mdbfilter: " + line);
}

void DrawProgress(const std::string &line) {
  std::lock_guard<std::mutex> lock(g_warnMutex);
  std::fputs(kEraseLine, stderr);
  std::fputs(Printable(line).c_str(), stderr);
  std::fflush(stderr);
  g_progressShown = true;
}

void EraseProgress() {
  std::lock_guard<std::mutex> lock(g_warnMutex);
  if (g_progressShown) std::fputs(kEraseLine, stderr);
  std::fflush(stderr);
  g_progressShown = false;
}

ProgressLine::~ProgressLine() {
  Erase();
}

bool ProgressLine::Due() {
  if (!shown_) return false;
  auto now = std::chrono::steady_clock::now();
  // After Erase, drawn_ is false and the next line is due at once. The time is stamped here, not
  // in Draw, so a true answer uses up the interval even if nothing is drawn.
  if (drawn_ && now - last_ < kInterval) return false;
  last_ = now;
  return true;
}

void ProgressLine::Draw(const std::string &line) {
  DrawProgress(line);
  drawn_ = true;
}

void ProgressLine::Erase() {
  // drawn_ can still be true after SayLine wiped the line; EraseProgress then finds
  // g_progressShown false and only flushes.
  if (!drawn_) return;
  EraseProgress();
  drawn_ = false;
}

}  // namespace mdbhost
