// Choosing the code page of a database from a sample of its text: the bytes
// of its names and of some of its text and memo values, read with charSet 0
// (every byte handed over as it is). The detector (uchardet) names an
// encoding; the encoding's script gives the Windows code page
// (WindowsCodePageOf). The detector tells only its best guess, so the host
// weighs the guess itself: the sample read in that code page must be words
// of one script each. A sample with too few bytes above 0x7F, or a guess that
// reads as a mixture of scripts, stays windows-1252, which is what a file
// read without detection gets.
//
// Built only where uchardet is (MDBFILTER_HOST_DETECT); elsewhere detection
// is not built in and every file keeps the default.
#ifndef MDBFILTER_HOST_CODE_PAGE_DETECT_H
#define MDBFILTER_HOST_CODE_PAGE_DETECT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mdbhost {

struct Detection {
  std::string encoding;      // the detector's answer; empty when it had none
  double confidence = 0.0;   // 0 to 1: the share of letters above 0x7F in words of one script
  size_t sampled = 0;        // bytes in the sample
  size_t highBytes = 0;      // of them above 0x7F
  std::string codePage;      // the code page chosen
  uint32_t charSet = 0;      // the charSet word that goes with it
  bool leftDefault = false;  // codePage is not windows-1252
};

// Fewest bytes above 0x7F, and least confidence, that leave windows-1252.
// The floor of bytes is there for a few accented Western letters; a
// double-byte answer (Shift_JIS, Big5, GB18030, EUC-KR) counts below it
// when the bytes above 0x7F are all parts of valid double-byte characters,
// at least kLeastDoubleByteCharacters of them.
constexpr size_t kLeastHighBytes = 12;
constexpr size_t kLeastDoubleByteCharacters = 4;
constexpr double kLeastConfidence = 0.9;

// Sizes of the sample, in bytes, at which a detector fed piece by piece is
// asked for its answer (then at each double of the last), and the fewest
// bytes above 0x7F an answer that settles the choice rests on.
constexpr size_t kFirstAnswerAt = 1024;
constexpr size_t kSettledHighBytes = 64;

bool CodePageDetectionBuiltIn();

// Detection that goes along with the sample pass. The detector reads the
// sample as it grows and is asked for its answer at kFirstAnswerAt bytes,
// at twice that, and so on; once it has named the same code page at two
// sizes in a row, from at least kSettledHighBytes above 0x7F, more of the
// file would not change the choice, and Feed says so: the pass ends there
// (the detector is the dearest part of a small export).
class CodePageDetector {
 public:
  CodePageDetector();
  ~CodePageDetector();
  CodePageDetector(const CodePageDetector &) = delete;
  CodePageDetector &operator=(const CodePageDetector &) = delete;

  // Adds bytes of the sample; true when the choice has settled.
  bool Feed(std::string_view bytes);
  // The choice for the sample fed (`sample`: those bytes). The confidence is
  // worked out where it decides (a guess other than windows-1252), and with
  // `details` also where it does not.
  Detection Finish(std::string_view sample, bool details);

 private:
  struct State;
  State *state_;
};

// The choice for a whole sample, with its confidence.
Detection DetectCodePage(std::string_view sample);

// The share of letters above 0x7F, in UTF-8 text, that stand in words whose
// letters are all of one script (Han, kana and Hangul count as one); an
// undefined character (U+FFFD, a C1 control) counts as such a letter that
// fits no word. 0 when the text has none.
double OneScriptShare(std::string_view utf8);

// The double-byte characters that the sample's bytes above 0x7F form in the
// code page, each of two bytes and defined there; 0 when any of those bytes
// is no part of one.
size_t DoubleByteCharacters(std::string_view sample, const std::string &codePage);

}  // namespace mdbhost

#endif
