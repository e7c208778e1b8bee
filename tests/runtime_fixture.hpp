#pragma once
// A run-time record on a fake host, as StartRuntime leaves it, for tests of
// the channel operations.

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

}  // namespace tabrix::testing
