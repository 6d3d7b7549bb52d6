#pragma once
// The frame every fault matrix shares: one parameterised test run once per network fault or page
// content of a FaultServer (tests/common/fault_server.h). A matrix names its own Outcome (what
// the code under test must give back) and builds its own page for each Content; the frame names
// and prints the cases and holds the checks every matrix makes: how long a case may take and how
// much memory it may need.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "tests/common/fault_server.h"
#include "tests/common/sanitizer_time.h"

namespace harvester::testing {

// The page a kPage case serves, in the matrix's own shape; the transport faults serve kPlain.
enum class Content {
  kPlain,
  kInvalidBytes,       // bytes no character of the page's encoding takes
  kLoneLeadByteAtEnd,  // the first byte of a two-byte character, and then the page ends
  kZeroBytes,          // zero bytes inside the page
  kTwentyMegabytes,    // the page behind or around 20 MiB of filler
};

template <typename Outcome>
struct FaultCase {
  std::string name;  // the case's name in the test's name
  Fault fault;
  Outcome outcome;
  std::chrono::seconds bound;  // the case ends within this time (stretched under a sanitizer)
  Content content = Content::kPlain;
};

template <typename Outcome>
void PrintTo(const FaultCase<Outcome>& c, std::ostream* out) {
  *out << c.name;
}

// For INSTANTIATE_TEST_SUITE_P: each case's test is named after the case.
struct FaultCaseName {
  template <typename Outcome>
  std::string operator()(const ::testing::TestParamInfo<FaultCase<Outcome>>& info) const {
    return info.param.name;
  }
};

template <typename Outcome>
class FaultCaseTest : public ::testing::TestWithParam<FaultCase<Outcome>> {
 protected:
  void ExpectWithinTheBound(std::chrono::steady_clock::duration took) const {
    EXPECT_LT(took, Scaled(this->GetParam().bound));
  }

  // Whatever the server sends, the code under test costs at most a few body caps at its peak.
  static void ExpectWithinTheCap(long peakGrowthBytes) {
    EXPECT_LT(peakGrowthBytes, kPeakMemoryAllowance);
  }
};

}  // namespace harvester::testing
