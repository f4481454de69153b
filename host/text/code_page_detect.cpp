#include "text/code_page_detect.h"

#include "text/code_page.h"

#ifdef MDBFILTER_HOST_DETECT
#include <uchardet.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <memory>
#endif

namespace mdbhost {

#ifndef MDBFILTER_HOST_DETECT

bool CodePageDetectionBuiltIn() {
  return false;
}

Detection DetectCodePage(std::string_view sample) {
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
  void operator()(uchardet *d) const { uchardet_delete(d); }
};

}  // namespace

bool CodePageDetectionBuiltIn() {
  return true;
}

double OneScriptShare(std::string_view utf8) {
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
    if (c < 0 || c == 0xFFFD || (c >= 0x80 && c < 0xA0) || u_charType(c) == U_UNASSIGNED) {
      // A byte the code page does not define, or a C1 control: a letter
      // that fits no word.
      endWord();
      ++high;
      continue;
    }
    if (!u_isalpha(c) && u_charType(c) != U_NON_SPACING_MARK) {
      endWord();
      continue;
    }
    if (c >= 0x80) ++wordHigh;
    UErrorCode error = U_ZERO_ERROR;
    UScriptCode script = ScriptGroup(uscript_getScript(c, &error));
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

Detection DetectCodePage(std::string_view sample) {
  Detection d;
  d.sampled = sample.size();
  for (char c : sample) d.highBytes += static_cast<unsigned char>(c) >= 0x80;
  d.codePage = DefaultCodePage(0);
  if (d.highBytes == 0) return d;  // ASCII: nothing to detect

  std::unique_ptr<uchardet, DetectorDeleter> detector(uchardet_new());
  if (!detector || uchardet_handle_data(detector.get(), sample.data(), sample.size()) != 0) {
    return d;
  }
  uchardet_data_end(detector.get());
  d.encoding = uchardet_get_charset(detector.get());
  WindowsCodePage guess = WindowsCodePageOf(d.encoding);
  TextDecoder decoder(guess.name);
  d.confidence = OneScriptShare(decoder.Decode(sample));
  if (guess.name == d.codePage || d.highBytes < kLeastHighBytes ||
      d.confidence < kLeastConfidence) {
    return d;
  }
  d.codePage = guess.name;
  d.charSet = guess.charSet;
  d.leftDefault = true;
  return d;
}

#endif

}  // namespace mdbhost
