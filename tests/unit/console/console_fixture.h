#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/fake_console.h"

namespace recall {

// Every case starts from a fresh process: no console yet, nothing redirected, no input.
class ConsoleTest : public testing::Test {
 protected:
  void SetUp() override { fake::reset(); }

  // The first `count` lines of the buffer, trailing blanks removed.
  static std::vector<std::string> top_lines(std::size_t count) {
    std::vector<std::string> lines = fake::screen_lines();
    lines.resize(count);
    return lines;
  }

  fake::FakeConsole& console = fake::console();
};

// What read_line gives: a line's bytes, or nothing for the end-of-input mark.
inline std::optional<std::string> line_of(std::string bytes) {
  return bytes;
}
inline const std::optional<std::string> no_line;

}  // namespace recall
