#pragma once
// Whether standard error is a terminal: progress lines are drawn only there.

namespace harvester {

bool StandardErrorIsTerminal();

}  // namespace harvester
