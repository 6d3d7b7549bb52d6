#pragma once
// The quick way through code page 936 for text that converts both ways unchanged: ASCII and the
// two-byte characters that ICU's windows-936-2000 maps to one character and back to the same two
// bytes. The table is read out of ICU once, so the result is exactly ICU's; text holding anything
// else (invalid bytes, a single byte of 0x80 or more, a one-way mapping) is left to ICU.

#include <string>
#include <string_view>

namespace harvester {

// Appends the UTF-8 (or UTF-16) form of gbk and returns true when every character of gbk
// converts both ways unchanged; otherwise returns false and leaves out as it was.
bool AppendRoundTripGbk(std::string_view gbk, std::string& out);
bool AppendRoundTripGbk(std::string_view gbk, std::u16string& out);

}  // namespace harvester
