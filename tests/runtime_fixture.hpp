#pragma once
// A run-time record on a fake host, as StartRuntime leaves it, for tests of
// the channel operations.

#include <gtest/gtest.h>

#include <cstddef>
#include <span>

#include "fake_host.hpp"
#include "runtime/run_time.hpp"

namespace tabrix::testing {

struct RuntimeFixture {
  FakeHost host;
  runtime::RunTime rt{};
  std::byte programData[16]{};

  RuntimeFixture() { runtime::StartRuntime(rt, host, programData); }

  runtime::Str255 Text(std::string_view s) { return runtime::MakeStr255(s); }
};

// Runs f, which must end the process, and returns the exit status; -1 and a
// failure when it returns instead.
template <class F>
int EndStatus(F&& f) {
  try {
    f();
  } catch (const ProcessEnded& e) {
    return e.status;
  }
  ADD_FAILURE() << "the process did not end";
  return -1;
}

}  // namespace tabrix::testing
