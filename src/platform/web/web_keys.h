#pragma once

// A key as the page's keyboard events name it, turned into the key event a Windows console
// reports for the same key. Pure: no page, no allocation.

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace recall::platform {

// Modifier flags the page sends with every key (its own numbering, not the console's).
inline constexpr std::uint32_t page_shift = 0x1;
inline constexpr std::uint32_t page_ctrl = 0x2;
inline constexpr std::uint32_t page_alt = 0x4;
inline constexpr std::uint32_t page_alt_graph = 0x8;

// `code` is the event's physical key (KeyboardEvent.code, "" for text that comes without one:
// a paste, a phone's keyboard), `key` what it means (KeyboardEvent.key: one character, or a
// name such as "Enter"). A key down is always reported. False for a key that no console key
// stands for (a dead key, a composition in progress); the record is then unchanged.
bool key_record_from_page(std::string_view code, std::string_view key, std::uint32_t modifiers,
                          InputRecord& record);

}  // namespace recall::platform
