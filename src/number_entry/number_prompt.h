#pragma once

#include <optional>
#include <string_view>

#include "value/value.h"

namespace recall {

// Writes `prompt`, reads a line, and asks again with a complaint until the line holds a single
// number, which it returns (whole or not; an infinity counts). Returns nothing when standard
// input has ended for good, so that no number will ever come.
std::optional<Value> ask_number(std::string_view prompt);

}  // namespace recall
