#pragma once
// Where the start-up checks' stand-in services answer: the visit counter and the version note.

#include <string>

namespace harvester::testing {

inline const std::string kCounterPath = "/count/count.asp";
inline const std::string kNotePath = "/yws/public/note/abc";

}  // namespace harvester::testing
