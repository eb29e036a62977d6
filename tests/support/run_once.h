#pragma once

// A change a test asks for at one moment of the code under test: made the first time that
// moment comes, and forgotten before it runs, so that what it does may ask for the next one.

#include <functional>
#include <utility>

namespace recall::testing_support {

inline void run_once(std::function<void()>& change) {
  if (!change) return;
  const std::function<void()> now = std::move(change);
  change = nullptr;
  now();
}

}  // namespace recall::testing_support
