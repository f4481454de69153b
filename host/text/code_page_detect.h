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
constexpr size_t kLeastHighBytes = 12;
constexpr double kLeastConfidence = 0.9;

bool CodePageDetectionBuiltIn();
Detection DetectCodePage(std::string_view sample);

// The share of letters above 0x7F, in UTF-8 text, that stand in words whose
// letters are all of one script (Han, kana and Hangul count as one); an
// undefined character (U+FFFD, a C1 control) counts as such a letter that
// fits no word. 0 when the text has none.
double OneScriptShare(std::string_view utf8);

}  // namespace mdbhost

#endif
