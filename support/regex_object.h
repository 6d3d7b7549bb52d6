#pragma once
// The program's one matching tool: runs one regular expression over one code-page-936 text and
// answers questions about the matches. Matching runs on characters (PCRE2 in UTF mode, over the
// text converted to UTF-8), so a Chinese character is one character to a dot and a trail byte
// never matches an ASCII letter.
//
// Matching rules: a dot matches any character except a line feed (a carriage return included);
// `*?` is lazy; groups are numbered from 1 by their opening parentheses; escapes \uhhhh and \xhh
// read as in ECMAScript; \C (one byte of a character) is refused as a pattern that does not
// compile. Match and group indices are 1-based; 0, negative or too large indices, a pattern that
// does not compile, or no search yet all give the empty value (false, 0, ""). No operation throws.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "text/codepage.h"
#include "text/converted_text.h"
#include "text/gbk_text.h"

namespace harvester {

// The matching limits, one place for all (see support/README.md). Each pcre2_match call (one per
// match found) runs under them, so a pattern with catastrophic backtracking ends quickly with
// RegexFailure::Limit instead of holding its thread.
inline constexpr std::uint32_t kRegexMatchLimit = 10'000'000;  // PCRE2's own default
inline constexpr std::uint32_t kRegexDepthLimit = 100'000;
inline constexpr std::uint32_t kRegexHeapLimitKiB = 64 * 1024;
// The searches of one run together (a harvest's three patterns): a page of many items, each
// just under the limits above, would otherwise cost the items times the limit.
inline constexpr std::chrono::milliseconds kRegexRunTime{10'000};

// For tests only: SearchBudget::ForRun gives this much time instead of kRegexRunTime, so that a
// run's budget can be met without waiting for it; 0 or less puts kRegexRunTime back.
void SetRegexRunTimeForTesting(std::chrono::milliseconds time);

// What searches may spend, shared by the searches of one run. Each search checks it before
// every pcre2_match call: a requested stop ends it with RegexFailure::Cancelled, a passed
// deadline with RegexFailure::Limit; after maxMatches matches it stops looking (Truncated()).
struct SearchBudget {
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  std::stop_token stop;        // requested from any thread
  std::size_t maxMatches = 0;  // 0: no limit

  // A budget of kRegexRunTime from now.
  static SearchBudget ForRun(std::stop_token stop, std::size_t maxMatches);
};

// Why the last Search gave no match list.
enum class RegexFailure {
  None,        // a match list was obtained (or no search yet)
  BadPattern,  // the pattern did not compile: FailureText() and FailureOffset() say why
  Limit,       // a match hit the match, depth or heap limit, or the budget's deadline passed
  Cancelled,   // the budget's stop was requested
  Engine,      // any other failure of the engine (memory)
};

class RegexObject {
 public:
  RegexObject();
  // Texts (pattern, searched text and results) in codePage (kCodePageGbk, kCodePageBig5 or
  // kCodePageUtf8) instead of code page 936.
  explicit RegexObject(int codePage);
  virtual ~RegexObject();
  // A copy shares the compiled pattern and the match list, and keeps its own searched text;
  // a later Search on either object replaces only that object's state.
  RegexObject(const RegexObject& other);
  RegexObject& operator=(const RegexObject& other);
  RegexObject(RegexObject&& other) noexcept;
  RegexObject& operator=(RegexObject&& other) noexcept;

  // Later searches spend from budget (by default: no deadline, no stop, every match).
  void SetBudget(const SearchBudget& budget) { budget_ = budget; }

  // Compiles pattern and collects its matches in text, discarding the previous search. Options
  // left out: ignore case, multiline (^ and $ at every line feed) and global (every
  // non-overlapping match, an empty match moving the next try on by one character; otherwise at
  // most the first match). True when a match list was obtained, also when it holds no match.
  virtual bool Search(std::string_view pattern, std::string_view text,
                      std::optional<bool> caseSensitive = {}, std::optional<bool> multiline = {},
                      std::optional<bool> global = {});
  // As Search, over a text converted once and shared by other searches (in this object's code
  // page; a null text is empty): the same results without a conversion and a copy of the text
  // per search.
  bool SearchConverted(std::string_view pattern, std::shared_ptr<const ConvertedText> text,
                       std::optional<bool> caseSensitive = {}, std::optional<bool> multiline = {},
                       std::optional<bool> global = {});
  // The pattern of the last Search (kept even when it did not compile); empty before.
  virtual Text GetPattern() const;
  // The searched text with the matches of the last pattern replaced, under the last search's
  // options. The replacement follows PCRE2's substitution syntax: $n or ${n} for group n, $$ for
  // a dollar sign; a reference to a missing group makes the result empty. Empty before any
  // search and after a pattern that did not compile.
  virtual Text Replace(std::string_view replacement) const;
  virtual int MatchCount() const;
  // The whole text of match i. With position, also a 0-based byte offset of the returned text in
  // the searched text: the first occurrence at or after the match's start counted in UTF-16
  // units, used as a 1-based byte position (so it can lie before the match itself); for an empty
  // result 0, or -2 when the searched text is empty.
  virtual Text MatchText(int i, int* position = nullptr) const;
  // The text of capture group j of match i; a group that took no part reads as empty. position
  // as for MatchText, searched from the start of the whole match.
  virtual Text GroupText(int i, int j, int* position = nullptr) const;
  // GroupText(i, j) in UTF-8 (as GbkToUtf8 gives it for code page 936), for a caller that keeps
  // UTF-8: for text that converts both ways unchanged, a slice of the converted text with no
  // conversion back and forth.
  std::string GroupUtf8(int i, int j) const;
  // The number of capture groups of the pattern when there is at least one match, else 0.
  virtual int GroupCount() const;

  // The last search stopped at the budget's maxMatches: the text may hold more matches.
  bool Truncated() const { return truncated_; }

  // Why the last Search returned false; None after a search that gave a match list.
  RegexFailure Failure() const { return failure_; }
  // PCRE2's message for BadPattern or Limit; empty otherwise.
  const std::string& FailureText() const { return failureText_; }
  // For BadPattern: where in the pattern (in characters, from 0) the compiler stopped.
  std::size_t FailureOffset() const { return failureOffset_; }

 private:
  struct Engine;
  struct MatchList;

  // Piece j of match i, where piece 0 is the whole match and j >= 0.
  Text Piece(int i, int j, int* position) const;
  // The start/end offset pairs of match i (1-based) in the UTF-8 form, piece j among them; null
  // when there is no such match or piece.
  const std::size_t* MatchOffsets(int i, int j) const;
  Text ResultWithPosition(Text result, std::size_t firstIndex, int* position) const;

  std::shared_ptr<const Engine> engine_;
  std::shared_ptr<const MatchList> matches_;
  std::shared_ptr<const ConvertedText> searched_;  // null: empty
  int codePage_ = kCodePageGbk;
  RegexFailure failure_ = RegexFailure::None;
  std::string failureText_;
  std::size_t failureOffset_ = 0;
  SearchBudget budget_;
  bool truncated_ = false;

  // A text of this object's code page as UTF-8, and back.
  std::string ToUtf8(std::string_view text) const;
  Text FromUtf8(std::string_view utf8) const;
};

}  // namespace harvester
