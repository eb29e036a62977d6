// The two clocks that seed the random source, and sleeping.

#include <windows.h>

#include "platform/platform.h"

namespace recall::platform {

std::uint32_t tick_count() {
  return GetTickCount();
}

LocalTime local_time() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  LocalTime time;
  time.year = now.wYear;
  time.month = now.wMonth;
  time.day = now.wDay;
  time.hour = now.wHour;
  time.minute = now.wMinute;
  time.second = now.wSecond;
  time.milliseconds = now.wMilliseconds;
  return time;
}

void sleep_milliseconds(int milliseconds) {
  Sleep(milliseconds > 0 ? static_cast<DWORD>(milliseconds) : 0);
}

}  // namespace recall::platform
