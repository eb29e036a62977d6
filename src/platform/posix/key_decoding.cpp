#include "platform/posix/key_decoding.h"

#include <array>
#include <cstdint>

#include "platform/vt/cp437.h"
#include "platform/vt/us_keyboard.h"

namespace recall::platform {
namespace {

constexpr char escape = '\x1b';

// Sequences longer than this are not keys any terminal sends; they are dropped rather than
// waited on for ever. The drop is this many bytes, however many have come: the same bytes must
// give the same keys whether they arrive at once or in pieces.
constexpr std::size_t longest_sequence = 32;

InputRecord key_press(int virtual_key, int scan_code, unsigned char character,
                      std::uint32_t control_key_state = 0) {
  InputRecord record;
  record.kind = InputRecord::Kind::Key;
  record.key_down = true;
  record.repeat_count = 1;
  record.virtual_key = virtual_key;
  record.scan_code = scan_code;
  record.character = character;
  record.control_key_state = control_key_state;
  return record;
}

KeyDecode key(std::size_t length, const InputRecord& record) {
  return {KeyDecodeStatus::Key, length, record, std::nullopt};
}
KeyDecode skipped(std::size_t length) {
  return {KeyDecodeStatus::Skipped, length, {}, std::nullopt};
}
KeyDecode need_more() {
  return {KeyDecodeStatus::NeedMore, 0, {}, std::nullopt};
}

// ---- Keys that type a character ----

// The key that types `character` (32..126), with Shift where it needs it.
InputRecord printable_key(char character) {
  const KeyboardKey* typing = key_typing(character);
  if (typing == nullptr) return key_press(0, 0, static_cast<unsigned char>(character));
  return key_press(typing->virtual_key, typing->scan_code, static_cast<unsigned char>(character),
                   typing->plain == character ? 0 : shift_pressed);
}

InputRecord key_press(const KeyboardKey& key, unsigned char character, std::uint32_t state = 0) {
  return key_press(key.virtual_key, key.scan_code, character,
                   state | (key.enhanced ? enhanced_key : 0));
}

constexpr const KeyboardKey& backspace_key = *keyboard_key("Backspace");
constexpr const KeyboardKey& tab_key = *keyboard_key("Tab");
constexpr const KeyboardKey& enter_key = *keyboard_key("Enter");
constexpr const KeyboardKey& keypad_enter_key = *keyboard_key("NumpadEnter");
constexpr const KeyboardKey& escape_key_cap = *keyboard_key("Escape");

// Bytes 0..31 and 127 other than Escape: the keys that send them.
InputRecord control_key(unsigned char byte) {
  switch (byte) {
    case 8:
    case 127:
      return key_press(backspace_key, 8);
    case 9:
      return key_press(tab_key, 9);
    case 13:
      return key_press(enter_key, 13);
    default: {
      // Ctrl with the key of the character 64 codes up (Ctrl+@ sends 0, Ctrl+_ 31), and Shift
      // where that character needs it; a letter's key is the same in either case.
      const bool letter = byte >= 1 && byte <= 26;
      const InputRecord typing =
          printable_key(static_cast<char>(letter ? 'a' + byte - 1 : byte + 64));
      return key_press(typing.virtual_key, typing.scan_code, byte,
                       left_ctrl_pressed | typing.control_key_state);
    }
  }
}

InputRecord escape_key() {
  return key_press(escape_key_cap, 27);
}

// ---- Keys without a character, from escape sequences ----

// A key that gives no character.
struct NamedKey {
  int virtual_key;
  int scan_code;
  std::uint32_t state;
};

constexpr NamedKey key_named(std::string_view code) {
  const KeyboardKey& key = *keyboard_key(code);
  return {key.virtual_key, key.scan_code, key.enhanced ? enhanced_key : 0};
}

constexpr NamedKey up_key = key_named("ArrowUp");
constexpr NamedKey down_key = key_named("ArrowDown");
constexpr NamedKey left_key = key_named("ArrowLeft");
constexpr NamedKey right_key = key_named("ArrowRight");
constexpr NamedKey home_key = key_named("Home");
constexpr NamedKey end_key = key_named("End");
constexpr NamedKey page_up_key = key_named("PageUp");
constexpr NamedKey page_down_key = key_named("PageDown");
constexpr NamedKey insert_key = key_named("Insert");
constexpr NamedKey delete_key = key_named("Delete");
// What the keypad's middle key sends with Num Lock off.
constexpr NamedKey clear_key{clear_virtual_key, key_named("Numpad5").scan_code, 0};
constexpr NamedKey apps_key = key_named("ContextMenu");

// F1..F12, then F13..F20, which a PC keyboard lacks but terminals have sequences for: their
// scan codes follow on after F12's gap.
constexpr NamedKey function_keys[20] = {
    key_named("F1"),  key_named("F2"),  key_named("F3"), key_named("F4"), key_named("F5"),
    key_named("F6"),  key_named("F7"),  key_named("F8"), key_named("F9"), key_named("F10"),
    key_named("F11"), key_named("F12"), {124, 0x64, 0},  {125, 0x65, 0},  {126, 0x66, 0},
    {127, 0x67, 0},   {128, 0x68, 0},   {129, 0x69, 0},  {130, 0x6A, 0},  {131, 0x6B, 0},
};

// A key the terminal sent a whole sequence or character for, but that no key of the game's
// keyboard is known by. It still ends the wait for a key, as any key pressed on a Windows
// console does; with no character and scan code 0 its codes are 0 and 256 (with the
// modifiers' amounts added), which the line editor ignores.
constexpr NamedKey unnamed_key{0, 0, 0};

InputRecord named_key_press(const NamedKey& key) {
  return key_press(key.virtual_key, key.scan_code, 0, key.state);
}

// The key named by the final byte of a CSI or SS3 sequence, as in "ESC [ A" or "ESC O P";
// null for none. Keypad 5 is "E" in most terminals and "G" on the Linux console.
const NamedKey* key_of_final_byte(char final_byte) {
  constexpr std::string_view finals = "ABCDHFEGPQRS";
  constexpr const NamedKey* keys[] = {&up_key,           &down_key,         &right_key,
                                      &left_key,         &home_key,         &end_key,
                                      &clear_key,        &clear_key,        &function_keys[0],
                                      &function_keys[1], &function_keys[2], &function_keys[3]};
  const auto at = finals.find(final_byte);
  return at == std::string_view::npos ? nullptr : keys[at];
}

// rxvt's arrows with a modifier: "ESC [ a".."ESC [ d" with Shift, "ESC O a".."ESC O d" with
// Ctrl; null for another final byte.
const NamedKey* arrow_of_lower_final_byte(char final_byte) {
  constexpr std::string_view finals = "abcd";
  constexpr const NamedKey* keys[] = {&up_key, &down_key, &right_key, &left_key};
  const auto at = finals.find(final_byte);
  return at == std::string_view::npos ? nullptr : keys[at];
}

// The key named by the number of a "ESC [ number ~" sequence; null for none.
const NamedKey* key_of_tilde_number(int number) {
  switch (number) {
    case 1:
    case 7:
      return &home_key;
    case 2:
      return &insert_key;
    case 3:
      return &delete_key;
    case 4:
    case 8:
      return &end_key;
    case 5:
      return &page_up_key;
    case 6:
      return &page_down_key;
  }
  // The Menu key takes the number that F16 has on keyboards with twenty function keys.
  if (number == 29) return &apps_key;
  // F1..F20 go up by one, with gaps after F5, F10, F14 and F16.
  constexpr int first_numbers[] = {11, 17, 23, 28, 31};
  constexpr int first_keys[] = {0, 5, 10, 14, 16};
  constexpr int run_lengths[] = {5, 5, 4, 1, 4};
  for (int run = 0; run < 5; ++run) {
    const int offset = number - first_numbers[run];
    if (offset >= 0 && offset < run_lengths[run]) return &function_keys[first_keys[run] + offset];
  }
  return nullptr;
}

// A sequence's modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4 (and Meta 8, taken as Alt).
std::uint32_t modifier_state(int parameter) {
  if (parameter < 2) return 0;
  const int bits = parameter - 1;
  std::uint32_t state = 0;
  if (bits & 1) state |= shift_pressed;
  if (bits & (2 | 8)) state |= left_alt_pressed;
  if (bits & 4) state |= left_ctrl_pressed;
  return state;
}

struct Sequence {
  static constexpr int max_parameters = 4;
  int parameters[max_parameters] = {};
  int parameter_count = 0;
  bool private_marker = false;  // "<", "=", ">" or "?": replies and modes, never keys
  bool has_intermediate = false;
  char final_byte = 0;
  std::size_t length = 0;  // including the introducer
  bool complete = false;
  bool malformed = false;
};

// rxvt ends the sequence of a numbered key with "$" for Shift ("ESC [ 3 $", Shift+Delete),
// where the standard form would take "$" for an intermediate byte still to be followed by a
// final one. Only after one number: no key sends more before it.
bool is_rxvt_shifted_key(const Sequence& sequence, std::size_t start, std::size_t at) {
  return at > start && sequence.parameter_count == 1 && !sequence.private_marker &&
         !sequence.has_intermediate;
}

// Reads a control sequence's parameters and final byte from `bytes`, starting at `start`.
Sequence parse_sequence(std::string_view bytes, std::size_t start) {
  Sequence sequence;
  sequence.parameter_count = 1;
  std::size_t at = start;
  for (; at < bytes.size(); ++at) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte >= '0' && byte <= '9') {
      int& parameter = sequence.parameters[sequence.parameter_count - 1];
      if (parameter < 10000) parameter = parameter * 10 + (byte - '0');
    } else if (byte == ';' || byte == ':') {
      if (sequence.parameter_count < Sequence::max_parameters) ++sequence.parameter_count;
    } else if (byte >= 0x3C && byte <= 0x3F) {
      sequence.private_marker = true;
    } else if (byte == '$' && is_rxvt_shifted_key(sequence, start, at)) {
      sequence.final_byte = '$';
      sequence.length = at + 1;
      sequence.complete = true;
      return sequence;
    } else if (byte >= 0x20 && byte <= 0x2F) {
      sequence.has_intermediate = true;
    } else if (byte >= 0x40 && byte <= 0x7E) {
      sequence.final_byte = static_cast<char>(byte);
      sequence.length = at + 1;
      sequence.complete = true;
      return sequence;
    } else {
      sequence.length = at;
      sequence.malformed = true;
      return sequence;
    }
  }
  sequence.length = at;
  return sequence;
}

InputRecord with_state(InputRecord record, std::uint32_t state) {
  record.control_key_state |= state;
  return record;
}

// A sequence with a private marker or an intermediate byte is a terminal's reply or report (a
// mouse or focus report, a mode or device report), which no key sends: like the mouse and
// focus events of a Windows console, it is no key press.
bool is_terminal_report(const Sequence& sequence) {
  return sequence.private_marker || sequence.has_intermediate;
}

// "ESC [ I" and "ESC [ O": the window gained or lost the focus, where focus reports were left on.
bool is_focus_report(const Sequence& sequence) {
  return sequence.parameters[0] == 0 && sequence.parameter_count == 1 &&
         (sequence.final_byte == 'I' || sequence.final_byte == 'O');
}

// rxvt's endings of a numbered key's sequence, and the modifiers each stands for.
std::optional<std::uint32_t> modifiers_of_number_ending(char final_byte) {
  switch (final_byte) {
    case '~':
      return 0;
    case '^':
      return left_ctrl_pressed;
    case '$':
      return shift_pressed;
    case '@':
      return left_ctrl_pressed | shift_pressed;
  }
  return std::nullopt;
}

// The key of a complete CSI sequence ("ESC [ ..."), or none for a report. A sequence no key is
// known by is the unnamed key.
std::optional<InputRecord> csi_key(const Sequence& sequence) {
  if (is_terminal_report(sequence) || is_focus_report(sequence)) return std::nullopt;
  const std::uint32_t modifiers = modifier_state(sequence.parameters[1]);
  if (sequence.final_byte == 'Z') return key_press(tab_key, 9, shift_pressed | modifiers);
  if (const NamedKey* arrow = arrow_of_lower_final_byte(sequence.final_byte)) {
    return with_state(named_key_press(*arrow), shift_pressed | modifiers);
  }
  const NamedKey* named = nullptr;
  std::uint32_t ending_modifiers = 0;
  if (const auto ending = modifiers_of_number_ending(sequence.final_byte)) {
    named = key_of_tilde_number(sequence.parameters[0]);
    ending_modifiers = *ending;
  } else {
    named = key_of_final_byte(sequence.final_byte);
  }
  return with_state(named_key_press(named ? *named : unnamed_key), ending_modifiers | modifiers);
}

// The key of a complete SS3 sequence ("ESC O ..."), or none for a report. Some terminals put a
// modifier parameter before the final byte.
std::optional<InputRecord> ss3_key(const Sequence& sequence) {
  if (is_terminal_report(sequence)) return std::nullopt;
  const std::uint32_t modifiers = modifier_state(sequence.parameters[0]);
  if (sequence.final_byte == 'M') return key_press(keypad_enter_key, 13, modifiers);
  if (const NamedKey* arrow = arrow_of_lower_final_byte(sequence.final_byte)) {
    return with_state(named_key_press(*arrow), left_ctrl_pressed | modifiers);
  }
  const NamedKey* named = key_of_final_byte(sequence.final_byte);
  return with_state(named_key_press(named ? *named : unnamed_key), modifiers);
}

// "ESC [ [ A" .. "ESC [ [ E": F1..F5 as the Linux console sends them. Another final byte after
// the second bracket is a key no one is known by; another byte breaks the sequence.
KeyDecode linux_console_function_key(std::string_view bytes, bool no_further_byte) {
  if (bytes.size() < 4) return no_further_byte ? skipped(bytes.size()) : need_more();
  const auto final_byte = static_cast<unsigned char>(bytes[3]);
  if (final_byte >= 'A' && final_byte <= 'E') {
    return key(4, named_key_press(function_keys[final_byte - 'A']));
  }
  if (final_byte >= 0x40 && final_byte <= 0x7E) return key(4, named_key_press(unnamed_key));
  return skipped(3);
}

// "ESC [ M" and three bytes (the button and the cell, each as 32 plus its number): a mouse report
// in the old form, where another program left mouse reporting on. It is the terminal's report,
// as the newer form is, and no key: a click must neither end the wait for a key nor type the
// three bytes. Cut short with nothing more coming, what came of it is dropped.
constexpr std::size_t mouse_report_length = 6;

KeyDecode old_form_mouse_report(std::string_view bytes, bool no_further_byte) {
  if (bytes.size() >= mouse_report_length) return skipped(mouse_report_length);
  return no_further_byte ? skipped(bytes.size()) : need_more();
}

KeyDecode decode_plain(std::string_view bytes, bool no_further_byte, bool cursor_report_owed);

// "ESC [", numbers and separators, "R": the form of the terminal's reply to a cursor request.
bool has_reply_form(const Sequence& sequence) {
  return sequence.complete && sequence.final_byte == 'R' && !sequence.private_marker &&
         !sequence.has_intermediate;
}

// The reply of that form that begins at `start`, complete in the bytes up to its end.
CursorReport cursor_reply_of(const Sequence& sequence, std::size_t start) {
  CursorReport reply;
  reply.offset = start;
  reply.length = sequence.length - start;
  reply.well_formed =
      sequence.parameter_count == 2 && sequence.parameters[0] >= 1 && sequence.parameters[1] >= 1;
  if (reply.well_formed) {
    reply.x = sequence.parameters[1] - 1;
    reply.y = sequence.parameters[0] - 1;
  }
  return reply;
}

// Escape and what may follow it: a CSI or SS3 sequence, or a key typed with Alt.
KeyDecode decode_escape(std::string_view bytes, bool no_further_byte, bool cursor_report_owed) {
  if (bytes.size() == 1) return no_further_byte ? key(1, escape_key()) : need_more();
  const char introducer = bytes[1];
  if (introducer == escape) return key(1, escape_key());
  if (introducer != '[' && introducer != 'O') {
    KeyDecode typed = decode_plain(bytes.substr(1), no_further_byte, false);
    if (typed.status == KeyDecodeStatus::NeedMore) return typed;
    typed.length += 1;
    typed.record.control_key_state |= left_alt_pressed;
    return typed;
  }
  if (introducer == '[' && bytes.size() >= 3 && bytes[2] == '[') {
    return linux_console_function_key(bytes, no_further_byte);
  }
  if (introducer == '[' && bytes.size() >= 3 && bytes[2] == 'M') {
    return old_form_mouse_report(bytes, no_further_byte);
  }
  const Sequence sequence = parse_sequence(bytes.substr(0, longest_sequence), 2);
  if (sequence.malformed) return skipped(sequence.length);
  if (!sequence.complete) {
    if (sequence.length == longest_sequence) return skipped(sequence.length);
    if (!no_further_byte) return need_more();
    // Only "ESC [" or "ESC O" came: that is Alt with the bracket or the letter.
    if (bytes.size() == 2) return key(2, with_state(printable_key(introducer), left_alt_pressed));
    return skipped(sequence.length);
  }
  if (introducer == '[' && cursor_report_owed && has_reply_form(sequence)) {
    KeyDecode reply = skipped(sequence.length);
    reply.cursor_reply = cursor_reply_of(sequence, 0);
    return reply;
  }
  const std::optional<InputRecord> record =
      introducer == '[' ? csi_key(sequence) : ss3_key(sequence);
  if (!record) return skipped(sequence.length);
  return key(sequence.length, *record);
}

// The number of bytes of the UTF-8 character that `lead` begins; 0 when it begins none.
std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// Whether the `length` bytes that gave `glyph` are its shortest form, and it is a character.
bool is_well_formed(char32_t glyph, std::size_t length) {
  constexpr char32_t least_of_length[] = {0, 0, 0x80, 0x800, 0x10000};
  return glyph >= least_of_length[length] && glyph <= 0x10FFFF &&
         !(glyph >= 0xD800 && glyph <= 0xDFFF);
}

// A character typed as UTF-8: its code page 437 code, which no key of the US layout gives, or
// the unnamed key for a character code page 437 lacks. Bytes that are no well-formed character
// (a byte that begins none, a character cut short or in a longer form than its shortest) are
// dropped: a terminal that speaks UTF-8, as the game's screen needs, sends whole characters
// for keys, so such bytes are damage on the line, and taking them for a key would clear the
// list before the player pressed anything.
KeyDecode decode_utf8(std::string_view bytes, bool no_further_byte) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const std::size_t length = utf8_length(lead);
  if (length == 0) return skipped(1);
  char32_t glyph = lead & (0x7F >> length);
  for (std::size_t at = 1; at < length; ++at) {
    if (at >= bytes.size()) return no_further_byte ? skipped(at) : need_more();
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (!is_continuation(byte)) return skipped(at);
    glyph = (glyph << 6) | (byte & 0x3F);
  }
  if (!is_well_formed(glyph, length)) return skipped(length);
  const int code = cp437_code(glyph);
  if (code < 0) return key(length, named_key_press(unnamed_key));
  return key(length, key_press(0, 0, static_cast<unsigned char>(code)));
}

KeyDecode decode_plain(std::string_view bytes, bool no_further_byte, bool cursor_report_owed) {
  const auto byte = static_cast<unsigned char>(bytes[0]);
  if (byte == 27) return decode_escape(bytes, no_further_byte, cursor_report_owed);
  if (byte < 32 || byte == 127) return key(1, control_key(byte));
  if (byte < 127) return key(1, printable_key(static_cast<char>(byte)));
  return decode_utf8(bytes, no_further_byte);
}

}  // namespace

KeyDecode decode_key(std::string_view bytes, bool no_further_byte, bool cursor_report_owed) {
  if (bytes.empty()) return need_more();
  return decode_plain(bytes, no_further_byte, cursor_report_owed);
}

std::optional<CursorReport> find_cursor_reply(std::string_view bytes) {
  for (std::size_t start = bytes.find(escape); start != std::string_view::npos;
       start = bytes.find(escape, start + 1)) {
    if (start + 1 >= bytes.size() || bytes[start + 1] != '[') continue;
    const Sequence sequence = parse_sequence(bytes, start + 2);
    if (has_reply_form(sequence)) return cursor_reply_of(sequence, start);
  }
  return std::nullopt;
}

}  // namespace recall::platform
