/*
 * Turns console key events into codes, one per read_key_code call, and joins the two codes of a
 * non-character key into one number in next_key_code. Codes still owed from the last event wait in
 * key_reader and are served before a new event is read. A caller that gets 0 from read_key_code
 * must therefore take the scan code next, or it will be mistaken for a character.
 */
#include "console/key_reader.h"

#include "console/console.h"
#include "console/console_state.h"
#include "platform/platform.h"

namespace recall {
namespace {

platform::Handle key_input() {
  if (!key_reader.key_input) key_reader.key_input = platform::open_console_input();
  return *key_reader.key_input;
}

bool is_lone_modifier(int virtual_key) {
  return virtual_key >= platform::vk_shift && virtual_key <= platform::vk_menu;
}

bool counts(const platform::InputRecord& record) {
  return record.kind == platform::InputRecord::Kind::Key && record.key_down &&
         !is_lone_modifier(record.virtual_key);
}

bool gives_two_codes(const platform::InputRecord& record) {
  // The enhanced flag outranks the character: keypad Enter carries 13 but gives 0 and then 28,
  // which becomes 284.
  return (record.control_key_state & platform::enhanced_key) != 0 || record.character == 0;
}

int serve_second_code() {
  KeyReader& k = key_reader;
  k.pending_kind = k.repeat_left > 0 ? PendingKind::Repeat : PendingKind::None;
  return k.pending_scan;
}

int serve_repeat() {
  KeyReader& k = key_reader;
  --k.repeat_left;
  // A two-code key goes through SecondCode even on its last repeat; serve_second_code then checks
  // whether more are left. A repeat count of 2 gives 0, scan code, 0, scan code.
  if (k.repeat_code == 0) {
    k.pending_kind = PendingKind::SecondCode;
    return 0;
  }
  if (k.repeat_left == 0) k.pending_kind = PendingKind::None;
  return k.repeat_code;
}

int serve_new_key(platform::Handle input) {
  platform::InputRecord record;
  do {
    if (!platform::read_input_record(input, record)) return key_unreadable;
  } while (!counts(record));

  KeyReader& k = key_reader;
  k.repeat_left = record.repeat_count - 1;
  if (gives_two_codes(record)) {
    k.pending_kind = PendingKind::SecondCode;
    k.pending_scan = record.scan_code & 0xFFFF;
    k.repeat_code = 0;
    return 0;
  }
  k.repeat_code = record.character;
  if (k.repeat_left > 0) k.pending_kind = PendingKind::Repeat;
  return k.repeat_code;
}

int serve_key_code(platform::Handle input) {
  switch (key_reader.pending_kind) {
    case PendingKind::SecondCode:
      return serve_second_code();
    case PendingKind::Repeat:
      return serve_repeat();
    case PendingKind::None:
      break;
  }
  return serve_new_key(input);
}

int modifier_amount() {
  int amount = 0;
  if (platform::modifier_down(platform::Modifier::Ctrl)) amount += 256;
  if (platform::modifier_down(platform::Modifier::Shift)) amount += 512;
  if (platform::modifier_down(platform::Modifier::Alt)) amount += 1024;
  return amount;
}

}  // namespace

int read_key_code() {
  const platform::Handle input = key_input();
  std::uint32_t found_mode = 0;
  const bool had_mode = platform::get_console_mode(input, found_mode);
  platform::set_console_mode(input, 0);
  const int code = serve_key_code(input);
  if (had_mode) platform::set_console_mode(input, found_mode);
  return code;
}

int next_key_code() {
  const int code = read_key_code();
  if (code != 0) return code;
  // The 0 left SecondCode pending, so this call reads no event and cannot return -1. Left arrow,
  // scan code 75, gives 331, or 587 with Ctrl held.
  const int scan_code = read_key_code();
  return 256 + scan_code + modifier_amount();
}

int await_key() {
  ensure_console();
  return next_key_code();
}

}  // namespace recall
