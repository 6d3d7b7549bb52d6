#include "support/regex_object.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "text/codepage.h"
#include "text/large_buffer.h"

namespace harvester {

namespace {

// A global search reserves room for one match per this many bytes of the text: a list page's
// items are longer, and a denser list grows past it.
constexpr std::size_t kBytesPerMatchGuess = 32;

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct CompileContextDeleter {
  void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};
struct MatchContextDeleter {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};

using CodePtr = std::unique_ptr<pcre2_code, CodeDeleter>;
using MatchDataPtr = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;
using MatchContextPtr = std::unique_ptr<pcre2_match_context, MatchContextDeleter>;

// Every match runs under the limits declared in the header; null when out of memory.
MatchContextPtr LimitedMatchContext() {
  MatchContextPtr context(pcre2_match_context_create(nullptr));
  if (!context) return nullptr;
  pcre2_set_match_limit(context.get(), kRegexMatchLimit);
  pcre2_set_depth_limit(context.get(), kRegexDepthLimit);
  pcre2_set_heap_limit(context.get(), kRegexHeapLimitKiB);
  return context;
}

bool IsLimitError(int rc) {
  return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
         rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT;
}

std::string PcreMessage(int code) {
  std::string buffer(256, '\0');
  const int length =
      pcre2_get_error_message(code, reinterpret_cast<PCRE2_UCHAR*>(buffer.data()), buffer.size());
  if (length < 0) return "error " + std::to_string(code);
  buffer.resize(static_cast<std::size_t>(length));
  return buffer;
}

PCRE2_SPTR AsPcre(std::string_view utf8) {
  return reinterpret_cast<PCRE2_SPTR>(utf8.data());
}

// Where to look next after an empty match at offset: one character further on.
std::size_t StepOneCharacter(std::string_view subject, std::size_t offset) {
  ++offset;
  while (offset < subject.size() && (static_cast<unsigned char>(subject[offset]) & 0xC0) == 0x80)
    ++offset;
  return offset;
}

CodePtr Compile(std::string_view pattern, bool ignoreCase, bool multiline, int& errorCode,
                PCRE2_SIZE& errorOffset) {
  std::unique_ptr<pcre2_compile_context, CompileContextDeleter> context(
      pcre2_compile_context_create(nullptr));
  if (!context) return nullptr;
  // Only a line feed ends a line, so a dot still matches a carriage return.
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
  // ALT_BSUX reads \uhhhh and \xhh as ECMAScript does; DOLLAR_ENDONLY keeps a single-line $
  // from matching before a final line feed (it has no effect in multiline mode).
  // NEVER_BACKSLASH_C: \C matches one byte, leaving the next match inside a character (and
  // invalid UTF-8 in every output).
  std::uint32_t options =
      PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C;
  if (ignoreCase) options |= PCRE2_CASELESS;
  if (multiline) options |= PCRE2_MULTILINE;
  CodePtr code(pcre2_compile(AsPcre(pattern), pattern.size(), options, &errorCode, &errorOffset,
                             context.get()));
  // Without JIT support the interpreter serves just the same.
  if (code) pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
  return code;
}

std::atomic<std::chrono::milliseconds::rep> runTimeForTesting{0};

}  // namespace

void SetRegexRunTimeForTesting(std::chrono::milliseconds time) {
  runTimeForTesting = time.count() > 0 ? time.count() : 0;
}

SearchBudget SearchBudget::ForRun(std::stop_token stop, std::size_t maxMatches) {
  const std::chrono::milliseconds::rep testing = runTimeForTesting;
  const std::chrono::milliseconds time =
      testing > 0 ? std::chrono::milliseconds(testing) : kRegexRunTime;
  return {std::chrono::steady_clock::now() + time, std::move(stop), maxMatches};
}

struct RegexObject::Engine {
  Text pattern;
  bool ignoreCase = true;
  bool global = true;
  CodePtr code;  // null when the pattern did not compile
};

struct RegexObject::MatchList {
  std::size_t groupCount = 0;
  // Per match, (groupCount + 1) start/end pairs; PCRE2_UNSET marks a group that took no part.
  std::vector<PCRE2_SIZE> offsets;

  std::size_t Count() const { return offsets.size() / ((groupCount + 1) * 2); }
  const PCRE2_SIZE* Match(std::size_t index) const {
    return offsets.data() + index * (groupCount + 1) * 2;
  }
};

namespace {

int RunMatch(const pcre2_code* code, std::string_view subject, std::size_t start,
             std::uint32_t options, pcre2_match_data* data, pcre2_match_context* limits) {
  int rc = pcre2_match(code, AsPcre(subject), subject.size(), start, options, data, limits);
  // The JIT stack is small; the interpreter keeps its backtracking on the heap.
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
    rc = pcre2_match(code, AsPcre(subject), subject.size(), start, options | PCRE2_NO_JIT, data,
                     limits);
  }
  return rc;
}

}  // namespace

RegexObject::RegexObject() = default;
RegexObject::RegexObject(int codePage) : codePage_(codePage) {}
RegexObject::~RegexObject() = default;
RegexObject::RegexObject(const RegexObject& other) = default;
RegexObject& RegexObject::operator=(const RegexObject& other) = default;
RegexObject::RegexObject(RegexObject&& other) noexcept = default;
RegexObject& RegexObject::operator=(RegexObject&& other) noexcept = default;

bool RegexObject::Search(std::string_view pattern, std::string_view text,
                         std::optional<bool> caseSensitive, std::optional<bool> multiline,
                         std::optional<bool> global) {
  return SearchConverted(pattern,
                         std::make_shared<const ConvertedText>(Text(AsText(text)), codePage_),
                         caseSensitive, multiline, global);
}

bool RegexObject::SearchConverted(std::string_view pattern,
                                  std::shared_ptr<const ConvertedText> text,
                                  std::optional<bool> caseSensitive, std::optional<bool> multiline,
                                  std::optional<bool> global) {
  pattern = AsText(pattern);
  if (!text) text = std::make_shared<const ConvertedText>(Text(), codePage_);

  auto engine = std::make_shared<Engine>();
  engine->pattern = Text(pattern);
  engine->ignoreCase = !caseSensitive.value_or(false);
  engine->global = global.value_or(true);
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  const std::string utf8Pattern = ToUtf8(pattern);
  engine->code =
      Compile(utf8Pattern, engine->ignoreCase, multiline.value_or(true), errorCode, errorOffset);
  engine_ = engine;
  searched_ = std::move(text);
  failure_ = RegexFailure::None;
  failureText_.clear();
  failureOffset_ = 0;
  truncated_ = false;
  if (!engine->code) {
    failure_ = errorCode != 0 ? RegexFailure::BadPattern : RegexFailure::Engine;
    if (errorCode != 0) failureText_ = PcreMessage(errorCode);
    // In characters, as UTF-16 counts them, rather than UTF-8 bytes.
    failureOffset_ = ConvertedText(Text(utf8Pattern), kCodePageUtf8).Utf16Length(errorOffset);
  }

  std::shared_ptr<MatchList> list;
  if (engine->code) {
    list = std::make_shared<MatchList>();
    std::uint32_t captures = 0;
    pcre2_pattern_info(engine->code.get(), PCRE2_INFO_CAPTURECOUNT, &captures);
    list->groupCount = captures;
    MatchDataPtr data(pcre2_match_data_create_from_pattern(engine->code.get(), nullptr));
    const MatchContextPtr limits = LimitedMatchContext();
    if (!data || !limits) {
      list.reset();
      failure_ = RegexFailure::Engine;
    }

    // A converted text is well-formed UTF-8 by construction: PCRE2 need not check it.
    const std::string_view subject = searched_->Utf8();
    if (list && engine->global) {
      // Room for the matches at once, in address space only: pages are touched as matches
      // arrive, and a long list grows without copies.
      std::size_t room = subject.size() / kBytesPerMatchGuess + 1;
      if (budget_.maxMatches > 0) room = std::min(room, budget_.maxMatches);
      list->offsets.reserve(room * (list->groupCount + 1) * 2);
      PreferHugePages(list->offsets.data(), list->offsets.capacity() * sizeof(PCRE2_SIZE));
    }
    std::size_t start = 0;
    const std::uint32_t options = PCRE2_NO_UTF_CHECK;
    while (list && start <= subject.size()) {
      // Between two calls, as one call is bounded by the match limits.
      if (budget_.stop.stop_requested()) {
        list.reset();
        failure_ = RegexFailure::Cancelled;
        break;
      }
      if (budget_.deadline != std::chrono::steady_clock::time_point::max() &&
          std::chrono::steady_clock::now() >= budget_.deadline) {
        list.reset();
        failure_ = RegexFailure::Limit;
        failureText_ = "the run's time for matching is used up";
        break;
      }
      if (budget_.maxMatches > 0 && list->Count() >= budget_.maxMatches) {
        truncated_ = true;
        break;
      }
      const int rc =
          RunMatch(engine->code.get(), subject, start, options, data.get(), limits.get());
      if (rc == PCRE2_ERROR_NOMATCH) break;
      if (rc < 0) {
        list.reset();  // an engine failure (a limit hit) leaves no match list
        failure_ = IsLimitError(rc) ? RegexFailure::Limit : RegexFailure::Engine;
        failureText_ = PcreMessage(rc);
        break;
      }
      const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data.get());
      for (std::size_t k = 0; k <= list->groupCount; ++k) {
        const bool taken = static_cast<int>(k) < rc && vector[2 * k] != PCRE2_UNSET;
        list->offsets.push_back(taken ? vector[2 * k] : PCRE2_UNSET);
        list->offsets.push_back(taken ? vector[2 * k + 1] : PCRE2_UNSET);
      }
      if (!engine->global) break;
      const std::size_t begin = vector[0];
      const std::size_t end = vector[1];
      start = end > begin ? end : StepOneCharacter(subject, begin);
    }
  }
  matches_ = std::move(list);
  return matches_ != nullptr;
}

Text RegexObject::GetPattern() const {
  return engine_ ? engine_->pattern : Text();
}

Text RegexObject::Replace(std::string_view replacement) const {
  if (!engine_ || !engine_->code || !searched_) return {};
  const std::string_view subject = searched_->Utf8();
  const std::string with = ToUtf8(AsText(replacement));
  std::uint32_t options = PCRE2_SUBSTITUTE_OVERFLOW_LENGTH;
  if (engine_->global) options |= PCRE2_SUBSTITUTE_GLOBAL;

  std::string output(subject.size() + with.size() + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    PCRE2_SIZE length = output.size();
    const int rc = pcre2_substitute(engine_->code.get(), AsPcre(subject), subject.size(), 0,
                                    options, nullptr, nullptr, AsPcre(with), with.size(),
                                    reinterpret_cast<PCRE2_UCHAR*>(output.data()), &length);
    if (rc >= 0) {
      output.resize(length);
      return FromUtf8(output);
    }
    // On overflow, length holds the size needed; the second try then fits.
    if (rc != PCRE2_ERROR_NOMEMORY) return {};
    output.assign(length, '\0');
  }
  return {};
}

int RegexObject::MatchCount() const {
  return matches_ ? static_cast<int>(matches_->Count()) : 0;
}

int RegexObject::GroupCount() const {
  return matches_ && matches_->Count() > 0 ? static_cast<int>(matches_->groupCount) : 0;
}

Text RegexObject::MatchText(int i, int* position) const {
  return Piece(i, 0, position);
}

Text RegexObject::GroupText(int i, int j, int* position) const {
  if (j < 1) return ResultWithPosition({}, 0, position);
  return Piece(i, j, position);
}

const std::size_t* RegexObject::MatchOffsets(int i, int j) const {
  if (!matches_ || i < 1 || j < 0 || static_cast<std::size_t>(i) > matches_->Count() ||
      static_cast<std::size_t>(j) > matches_->groupCount) {
    return nullptr;
  }
  return matches_->Match(static_cast<std::size_t>(i) - 1);
}

std::string RegexObject::GroupUtf8(int i, int j) const {
  const PCRE2_SIZE* match = j >= 1 ? MatchOffsets(i, j) : nullptr;
  if (match == nullptr) return {};
  const PCRE2_SIZE begin = match[2 * j];
  const PCRE2_SIZE end = match[2 * j + 1];
  if (begin == PCRE2_UNSET || end <= begin) return {};
  return searched_->Utf8Of(begin, end);
}

Text RegexObject::Piece(int i, int j, int* position) const {
  const PCRE2_SIZE* match = MatchOffsets(i, j);
  if (match == nullptr) return ResultWithPosition({}, 0, position);
  const PCRE2_SIZE begin = match[2 * j];
  const PCRE2_SIZE end = match[2 * j + 1];
  Text result;
  if (begin != PCRE2_UNSET && end > begin) result = searched_->OriginalOf(begin, end);
  // The match's start in UTF-16 units, as the engine this object stands in for counts it.
  return ResultWithPosition(std::move(result),
                            position != nullptr ? searched_->Utf16Length(match[0]) : 0, position);
}

Text RegexObject::ResultWithPosition(Text result, std::size_t firstIndex, int* position) const {
  if (position == nullptr) return result;
  // The match's start in UTF-16 units serves as a 1-based byte start for the text search.
  const int start = firstIndex < 1 ? 1 : static_cast<int>(firstIndex);
  const std::string_view searchedText = searched_ ? searched_->Original() : std::string_view();
  int found = kNotFound;
  if (result.empty()) {
    // An empty text is found at the first position of any text that is not empty.
    if (!searchedText.empty()) found = 1;
  } else {
    found = SearchText(searchedText, result, start, engine_ && engine_->ignoreCase);
  }
  *position = found - 1;
  return result;
}

std::string RegexObject::ToUtf8(std::string_view text) const {
  if (codePage_ == kCodePageGbk) return GbkToUtf8(text);
  return WideToText(TextToWide(text, codePage_), kCodePageUtf8);
}

Text RegexObject::FromUtf8(std::string_view utf8) const {
  const WideText wide = Utf8ToWide(utf8);
  return codePage_ == kCodePageGbk ? WideToGbk(wide) : WideToText(wide, codePage_);
}

}  // namespace harvester
