#pragma once
// A text converted to UTF-8 once, so that several searches can share one conversion, with the
// way back from the UTF-8 form to the original bytes. The text is in code page 936 unless told
// otherwise (kCodePageBig5 or kCodePageUtf8).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "text/codepage.h"
#include "text/gbk_text.h"

namespace harvester {

class ConvertedText {
 public:
  // Takes the text up to its first zero byte; moving a large text in costs no copy.
  explicit ConvertedText(Text text, int codePage = kCodePageGbk);

  const Text& Original() const { return original_; }
  // As the code page's decoder gives it (GbkToUtf8 for code page 936): an invalid byte sequence
  // is U+FFFD. Always well-formed UTF-8, so a matcher need not check it again.
  const std::string& Utf8() const { return way_ == Way::kSame ? original_ : utf8_; }

  // Utf8()[begin, end), both on character boundaries, in the text's code page: the original
  // bytes when every character of the text converts both ways unchanged, else the characters
  // converted back (WideToGbk for code page 936, WideToText for the others).
  Text OriginalOf(std::size_t begin, std::size_t end) const;
  // The UTF-8 form of OriginalOf(begin, end) (as GbkToUtf8 gives it for code page 936): a slice
  // of Utf8() when the text converts both ways unchanged, with no way back and forth.
  std::string Utf8Of(std::size_t begin, std::size_t end) const;
  // The number of UTF-16 units of Utf8()[0, end).
  std::size_t Utf16Length(std::size_t end) const;

 private:
  // How an offset in the UTF-8 form leads to the original bytes.
  enum class Way {
    kConvert,     // it does not: slices are converted back
    kSame,        // valid UTF-8, kept once as the original: the same offset
    kGbkLengths,  // code page 936 that converts both ways: the UTF-8 offset less the number of
                  // three-byte characters before it (one- and two-byte characters keep their
                  // length); threeByteCounts_[k] is that number before byte k * kBlock
  };

  std::size_t OriginalOffset(std::size_t utf8Offset) const;
  void CountThreeByteCharacters() const;

  Text original_;
  int codePage_;
  std::string utf8_;
  Way way_ = Way::kConvert;
  // Counted on the first way back: a caller that reads only UTF-8 slices never needs them.
  mutable std::once_flag threeByteCountsReady_;
  mutable std::atomic<bool> threeByteCountsCounted_{false};
  mutable std::vector<std::uint32_t> threeByteCounts_;
};

}  // namespace harvester
