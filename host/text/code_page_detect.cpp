#include "text/code_page_detect.h"

#include "text/code_page.h"

#ifdef MDBFILTER_HOST_DETECT
#include <unicode/utf8.h>

#include <cstring>
#include <memory>

#include "system/detector_calls.h"
#include "system/unicode_calls.h"
#endif

namespace mdbhost {

#ifndef MDBFILTER_HOST_DETECT

bool CodePageDetectionBuiltIn() {
  return false;
}

struct CodePageDetector::State {};

CodePageDetector::CodePageDetector() : state_(nullptr) {}
CodePageDetector::~CodePageDetector() = default;

bool CodePageDetector::Feed(std::string_view) {
  return false;
}

Detection CodePageDetector::Finish(std::string_view sample, bool) {
  Detection d;
  d.sampled = sample.size();
  d.codePage = DefaultCodePage(0);
  return d;
}

#else

namespace {

// The scripts that one word may mix: Japanese writes Han and kana in one
// word, Korean Han and Hangul.
UScriptCode ScriptGroup(UScriptCode script) {
  switch (script) {
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_HANGUL:
    case USCRIPT_BOPOMOFO:
      return USCRIPT_HAN;
    default:
      return script;
  }
}

struct DetectorDeleter {
  void operator()(uchardet *d) const { DetectorCalls().uchardet_delete(d); }
};

}  // namespace

bool CodePageDetectionBuiltIn() {
  return true;
}

double OneScriptShare(std::string_view utf8) {
  const UnicodeCallTable &icu = UnicodeCalls();
  const auto *s = reinterpret_cast<const uint8_t *>(utf8.data());
  const int32_t length = static_cast<int32_t>(utf8.size());
  size_t high = 0, oneScript = 0;
  // The word being read: its letters above 0x7F and whether its letters
  // keep to one script so far.
  size_t wordHigh = 0;
  bool wordOneScript = true;
  UScriptCode wordScript = USCRIPT_COMMON;
  auto endWord = [&] {
    high += wordHigh;
    if (wordOneScript) oneScript += wordHigh;
    wordHigh = 0;
    wordOneScript = true;
    wordScript = USCRIPT_COMMON;
  };
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0 || c == 0xFFFD || (c >= 0x80 && c < 0xA0) || icu.u_charType(c) == U_UNASSIGNED) {
      // A byte the code page does not define, or a C1 control: a letter
      // that fits no word.
      endWord();
      ++high;
      continue;
    }
    if (!icu.u_isalpha(c) && icu.u_charType(c) != U_NON_SPACING_MARK) {
      endWord();
      continue;
    }
    if (c >= 0x80) ++wordHigh;
    UErrorCode error = U_ZERO_ERROR;
    UScriptCode script = ScriptGroup(icu.uscript_getScript(c, &error));
    if (U_FAILURE(error) || script == USCRIPT_COMMON || script == USCRIPT_INHERITED) continue;
    if (wordScript == USCRIPT_COMMON) {
      wordScript = script;
    } else if (script != wordScript) {
      wordOneScript = false;
    }
  }
  endWord();
  return high == 0 ? 0.0 : static_cast<double>(oneScript) / static_cast<double>(high);
}

namespace {

// Whether the UTF-8 text is one character above ASCII that the code page
// defines.
bool OneDefinedCharacter(const std::string &utf8) {
  const auto *s = reinterpret_cast<const uint8_t *>(utf8.data());
  const int32_t length = static_cast<int32_t>(utf8.size());
  int32_t i = 0;
  UChar32 c;
  U8_NEXT(s, i, length, c);
  return i == length && c >= 0x80 && c != 0xFFFD && UnicodeCalls().u_charType(c) != U_UNASSIGNED;
}

}  // namespace

size_t DoubleByteCharacters(std::string_view sample, const std::string &codePage) {
  TextDecoder decoder(codePage);
  size_t characters = 0;
  for (size_t i = 0; i < sample.size(); ++i) {
    if (static_cast<unsigned char>(sample[i]) < 0x80) continue;
    if (i + 1 >= sample.size() || !OneDefinedCharacter(decoder.Decode(sample.substr(i, 2)))) {
      return 0;
    }
    ++characters;
    ++i;
  }
  return characters;
}

struct CodePageDetector::State {
  std::unique_ptr<uchardet, DetectorDeleter> detector;
  bool failed = false;   // the detector refused the data: no answer
  size_t fed = 0;        // bytes of the sample
  size_t highBytes = 0;  // of them above 0x7F
  size_t nextAnswerAt = kFirstAnswerAt;
  const char *lastGuess = nullptr;  // the code page of the last answer asked for
};

CodePageDetector::CodePageDetector() : state_(new State) {}

CodePageDetector::~CodePageDetector() {
  delete state_;
}

bool CodePageDetector::Feed(std::string_view bytes) {
  State &s = *state_;
  for (char c : bytes) s.highBytes += static_cast<unsigned char>(c) >= 0x80;
  s.fed += bytes.size();
  if (s.failed || s.highBytes == 0) return false;  // ASCII: nothing to ask yet
  const DetectorCallTable &detect = DetectorCalls();
  if (!s.detector) s.detector.reset(detect.uchardet_new());
  if (!s.detector ||
      detect.uchardet_handle_data(s.detector.get(), bytes.data(), bytes.size()) != 0) {
    s.failed = true;
    return false;
  }
  if (s.fed < s.nextAnswerAt) return false;
  while (s.nextAnswerAt <= s.fed) s.nextAnswerAt *= 2;
  // The answer so far; the detector reads on after it.
  detect.uchardet_data_end(s.detector.get());
  const char *guess = WindowsCodePageOf(detect.uchardet_get_charset(s.detector.get())).name;
  bool settled = s.lastGuess != nullptr && std::strcmp(guess, s.lastGuess) == 0 &&
                 s.highBytes >= kSettledHighBytes;
  s.lastGuess = guess;
  return settled;
}

Detection CodePageDetector::Finish(std::string_view sample, bool details) {
  State &s = *state_;
  Detection d;
  d.sampled = sample.size();
  d.highBytes = s.highBytes;
  d.codePage = DefaultCodePage(0);
  if (s.highBytes == 0 || s.failed || !s.detector) return d;  // ASCII: nothing to detect
  const DetectorCallTable &detect = DetectorCalls();
  detect.uchardet_data_end(s.detector.get());
  d.encoding = detect.uchardet_get_charset(s.detector.get());
  WindowsCodePage guess = WindowsCodePageOf(d.encoding);
  // How well the sample reads in the guess: it decides only for a guess
  // other than the default.
  if (guess.name == d.codePage && !details) return d;
  TextDecoder decoder(guess.name);
  d.confidence = OneScriptShare(decoder.Decode(sample));
  const bool enough = d.highBytes >= kLeastHighBytes ||
                      (guess.charSet != 0 &&
                       DoubleByteCharacters(sample, guess.name) >= kLeastDoubleByteCharacters);
  if (guess.name == d.codePage || !enough || d.confidence < kLeastConfidence) return d;
  d.codePage = guess.name;
  d.charSet = guess.charSet;
  d.leftDefault = true;
  return d;
}

#endif

Detection DetectCodePage(std::string_view sample) {
  CodePageDetector detector;
  detector.Feed(sample);
  return detector.Finish(sample, true);
}

}  // namespace mdbhost
