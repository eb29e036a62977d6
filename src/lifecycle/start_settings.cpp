#include <cassert>
#include <cfenv>

#include "lifecycle/lifecycle.h"

namespace recall {

void assert_start_settings() {
  assert(std::fegetround() == FE_TONEAREST);
#if defined(__GLIBC__)
  assert(fegetexcept() == 0);  // every floating-point exception masked
#endif
}

}  // namespace recall
