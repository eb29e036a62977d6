#pragma once

// Bytes a terminal was sent or sent back, as a failure's message shows them: escape as \e, the
// other control characters and everything past ASCII as \xNN.

#include <cstdio>
#include <string>
#include <string_view>

namespace recall::testing_support {

inline std::string escaped_bytes(std::string_view bytes) {
  std::string text;
  for (const char byte : bytes) {
    const auto code = static_cast<unsigned char>(byte);
    if (code == 0x1b) {
      text += "\\e";
    } else if (code < 32 || code >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", code);
      text += hex;
    } else {
      text += byte;
    }
  }
  return text;
}

}  // namespace recall::testing_support
