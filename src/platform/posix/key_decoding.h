#pragma once

// Turning the bytes a terminal sends into the key events a Windows console would report. Pure:
// no reads, no clock; the caller says when no further byte came within the Escape timeout.

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace recall::platform {

// The terminal's answer to a cursor-position request, "ESC [ row ; column R".
struct CursorReport {
  std::size_t offset = 0;  // where the report starts in the bytes
  std::size_t length = 0;
  int x = 0;  // counted from 0
  int y = 0;
  // A reply of that form whose numbers name no cell ("ESC [ 0 ; 0 R", one number, none): it is
  // still the terminal's answer, but says nothing; x and y are then 0.
  bool well_formed = true;
};

enum class KeyDecodeStatus {
  // `record` is a key press made of the first `length` bytes. A whole sequence or character
  // that no key is known by (an unknown sequence, a character code page 437 lacks) is a key
  // too, with no character, virtual key and scan code 0: every key ends the wait for a key.
  Key,
  // The first `length` bytes make no key and are to be dropped: a cursor report while one is
  // owed, a terminal's report (a sequence with a private marker or an intermediate byte, a
  // focus report, a mouse report in the old form "ESC [ M" and three bytes), a sequence cut short
  // or broken by a byte that cannot be in it, bytes that
  // are no well-formed UTF-8 character.
  Skipped,
  NeedMore,  // the bytes begin a key that is not complete yet; nothing is used
};

struct KeyDecode {
  KeyDecodeStatus status = KeyDecodeStatus::NeedMore;
  std::size_t length = 0;
  InputRecord record;
  // Skipped bytes that are the reply to a cursor-position request (only while one is owed).
  std::optional<CursorReport> cursor_reply;
};

// Decodes the first key of `bytes`. With `no_further_byte` false, a prefix of a longer key
// (a lone Escape, half a sequence, part of a UTF-8 character) is NeedMore; with it true, the
// prefix is taken as it stands: a lone Escape is the Escape key, Escape with one more byte is
// Alt with that byte, and an unfinished UTF-8 character is skipped. Never NeedMore for
// `no_further_byte` true and non-empty `bytes`, and never a length beyond `bytes`.
//
// With `cursor_report_owed` true, every sequence of the reply's form ("ESC [", numbers and
// separators, "R"), well formed or not, is Skipped with `cursor_reply` set: it is never a key,
// although the same bytes are F3 with modifiers when no report is owed.
KeyDecode decode_key(std::string_view bytes, bool no_further_byte, bool cursor_report_owed = false);

// The first complete reply of the cursor report's form in `bytes`, well formed or not.
std::optional<CursorReport> find_cursor_reply(std::string_view bytes);

}  // namespace recall::platform
