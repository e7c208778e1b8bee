// The write-everything loop over a scripted single write: each step says
// what one call takes, fails with, or asks for, and whether the interrupt
// key has come by the time it returns.

#include "host/write_all.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tabrix::host {
namespace {

struct Step {
  std::size_t taken = 0;
  std::uint16_t error = 0;
  bool again = false;
  bool keyCame = false;  // the interrupt key, by the time the call returns
};

struct Script {
  std::vector<Step> steps;
  std::size_t next = 0;
  bool key = false;
  std::vector<std::size_t> handed;  // the count of each call
  std::vector<std::size_t> offsets;

  static WriteStep Once(void* context, const std::uint8_t* data, std::size_t count) {
    auto& s = *static_cast<Script*>(context);
    s.handed.push_back(count);
    s.offsets.push_back(static_cast<std::size_t>(data - kBytes));
    if (s.next == s.steps.size()) return {0, 0, false};  // a script run out takes nothing
    const Step& step = s.steps[s.next++];
    if (step.keyCame) s.key = true;
    return {step.taken, step.error, step.again};
  }
  static bool Interrupted(void* context) { return static_cast<Script*>(context)->key; }

  static inline const std::uint8_t kBytes[10] = {};
};

TEST(WriteAll, ContinuesShortCountsAndStopsWhereTheContractSays) {
  struct Case {
    const char* name;
    std::size_t count;
    std::vector<Step> steps;
    bool check;  // the host gives an interrupt check
    std::uint16_t result;
    std::size_t written;
    std::vector<std::size_t> handed;
  };
  const Case cases[] = {
      {"all at once", 10, {{10}}, true, 0, 10, {10}},
      {"short counts continued with the rest", 10, {{3}, {3}, {4}}, true, 0, 10, {10, 7, 4}},
      {"asked again", 10, {{0, 0, true}, {10}}, true, 0, 10, {10, 10}},
      {"nothing more taken", 10, {{3}, {0}}, true, 0, 3, {10, 7}},
      {"an error after a part", 10, {{4}, {0, 101}}, true, 101, 4, {10, 6}},
      {"the key reported by the single write",
       10,
       {{0, kInterruptedCall}},
       true,
       kInterruptedCall,
       0,
       {10}},
      {"the key after a short count",
       10,
       {{4, 0, false, true}, {6}},
       true,
       kInterruptedCall,
       4,
       {10}},
      {"the key after an again", 10, {{0, 0, true, true}, {10}}, true, kInterruptedCall, 0, {10}},
      {"the key as the last bytes go: left to the caller",
       10,
       {{4}, {6, 0, false, true}},
       true,
       0,
       10,
       {10, 6}},
      {"no interrupt check: the key changes nothing",
       10,
       {{4, 0, false, true}, {6}},
       false,
       0,
       10,
       {10, 6}},
      {"nothing handed over once", 0, {{0}}, true, 0, 0, {0}},
  };
  for (const Case& c : cases) {
    Script script;
    script.steps = c.steps;
    SingleWrite once{&script, Script::Once, c.check ? Script::Interrupted : nullptr};
    std::size_t written = 99;
    std::uint16_t result = WriteAll(once, Script::kBytes, c.count, written);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(written, c.written) << c.name;
    EXPECT_EQ(script.handed, c.handed) << c.name;
    // Each call starts where the bytes taken so far end.
    std::size_t at = 0;
    for (std::size_t i = 0; i < script.offsets.size(); ++i) {
      EXPECT_EQ(script.offsets[i], at) << c.name << ", call " << i;
      at += c.steps[i].taken;
    }
  }
}

}  // namespace
}  // namespace tabrix::host
