#pragma once

// The bridge between the façade's opaque handles and the Windows HANDLE they stand for.

#include <windows.h>

#include "platform/platform.h"

namespace recall::platform {

inline HANDLE native(Handle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// A null handle (what GetStdHandle gives a process that has no such stream) is as unusable as
// INVALID_HANDLE_VALUE, so both become invalid_handle.
inline Handle from_native(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return invalid_handle;
  return reinterpret_cast<Handle>(handle);
}

}  // namespace recall::platform
