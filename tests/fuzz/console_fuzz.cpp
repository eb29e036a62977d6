// The console logic on the in-memory console, driven by generated input: a console of any size
// from 1 x 1 to 200 x 60, any key records (repeats, enhanced keys, modifier states, reads that
// fail), any texts written, in any order. After every step the cursor is inside the buffer, no
// write began outside it, the typed line has stayed within its columns, and what the screen
// path and the key reader hold back is consistent.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/console_state.h"
#include "console/key_reader.h"
#include "platform/platform.h"
#include "support/fake_console.h"

namespace {

using recall::platform::InputRecord;

constexpr int last_editor_column = 78;

[[noreturn]] void violated(const char* what) {
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

void check(bool holds, const char* what) {
  if (!holds) violated(what);
}

InputRecord any_record(FuzzedDataProvider& input) {
  InputRecord record;
  record.kind = input.ConsumeIntegralInRange(0, 7) == 0
                    ? static_cast<InputRecord::Kind>(input.ConsumeIntegralInRange(1, 4))
                    : InputRecord::Kind::Key;
  record.key_down = input.ConsumeBool();
  record.repeat_count =
      input.ConsumeIntegralInRange(0, 15) == 0 ? input.ConsumeIntegralInRange(1, 3000) : 1;
  record.virtual_key = input.ConsumeIntegral<std::uint8_t>();
  record.scan_code = input.ConsumeIntegral<std::uint16_t>();
  record.character = input.ConsumeIntegral<std::uint8_t>();
  record.control_key_state = input.ConsumeIntegral<std::uint16_t>() & 0x1FF;
  return record;
}

void check_state() {
  const recall::fake::FakeConsole& c = recall::fake::console();
  check(c.cursor_x >= 0 && c.cursor_x < c.width && c.cursor_y >= 0 && c.cursor_y < c.height,
        "the cursor is inside the buffer");
  check(c.writes_begun_outside == 0, "no write or fill begins outside the buffer");
  check(c.cells.size() == static_cast<std::size_t>(c.width) * c.height,
        "the buffer keeps its size");
  check(c.window_top <= c.cursor_y && c.cursor_y < c.window_top + c.window_height,
        "the window shows the cursor's line");

  const recall::ConsoleState& s = recall::console_state;
  check(s.pending_line.empty(), "no part of a line is held back between texts");
  check(s.output_column >= 1, "the output column counts from 1");

  const recall::ConsoleLine& line = recall::console_line;
  check(line.characters.size() <= last_editor_column, "the typed line stays within 78 columns");
  check(line.read_position <= line.characters.size(), "the typed line is read within itself");

  const recall::KeyReader& k = recall::key_reader;
  switch (k.pending_kind) {
    case recall::PendingKind::Repeat:
      check(k.repeat_left > 0, "a pending repeat has servings left");
      break;
    case recall::PendingKind::SecondCode:
      check(k.repeat_code == 0, "a pending second code belongs to a key of two codes");
      break;
    case recall::PendingKind::None:
      break;
  }
  check(k.pending_scan >= 0 && k.pending_scan <= 0xFFFF, "a scan code has 16 bits");
}

void check_key_code(int code) {
  check(code == recall::key_unreadable || (code >= 1 && code <= 255) ||
            (code >= 256 && code <= 256 + 0xFFFF + 256 + 512 + 1024),
        "a key code is a character, a scan code with its modifiers, or -1");
}

// The line editor's columns are counted from where the cursor stood when it began.
void check_new_line(bool was_pending, int start_column) {
  if (was_pending || !recall::console_line.pending) return;
  const int room = start_column <= last_editor_column ? last_editor_column - start_column + 1 : 0;
  check(static_cast<int>(recall::console_line.characters.size()) <= room,
        "the typed line ends at column 78");
}

void run_steps(FuzzedDataProvider& input) {
  recall::fake::FakeConsole& c = recall::fake::console();
  for (int step = 0; step < 64 && input.remaining_bytes() > 0; ++step) {
    const bool was_pending = recall::console_line.pending;
    const int start_column = c.cursor_x + 1;
    switch (input.ConsumeIntegralInRange(0, 8)) {
      case 0:
        recall::write_text(input.ConsumeRandomLengthString(400));
        break;
      case 1:
        recall::write_error_text(input.ConsumeRandomLengthString(400));
        break;
      case 2:
        recall::clear_console();
        break;
      case 3:
        for (int n = input.ConsumeIntegralInRange(0, 24); n > 0; --n) {
          recall::fake::push_record(any_record(input));
        }
        break;
      case 4:
        recall::ensure_console();
        check_key_code(recall::await_key());
        break;
      case 5: {
        recall::ensure_console();
        const std::optional<std::string> line = recall::read_line();
        check_new_line(was_pending, start_column);
        if (line) check(!line->empty(), "a line read holds at least its line feed");
        break;
      }
      case 6: {
        recall::ensure_console();
        const int ch = recall::read_input_char();
        check_new_line(was_pending, start_column);
        check(ch >= -1 && ch <= 255, "a character of standard input is a byte or -1");
        break;
      }
      case 7:
        c.failing_reads = input.ConsumeIntegralInRange(0, 6);
        c.ctrl_down = input.ConsumeBool();
        c.shift_down = input.ConsumeBool();
        c.alt_down = input.ConsumeBool();
        break;
      case 8:
        recall::ensure_console();
        check(recall::read_char() >= -1, "a console character is a byte or -1");
        break;
    }
    check_state();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  recall::fake::reset();
  recall::fake::FakeConsole& c = recall::fake::console();
  const int width = input.ConsumeIntegralInRange(1, 200);
  const int height = input.ConsumeIntegralInRange(1, 60);
  recall::fake::set_screen_size(width, height, input.ConsumeIntegralInRange(1, height));
  c.console_existed = input.ConsumeBool();
  // A read that finds nothing queued fails, as on a console whose terminal has gone: the logic
  // must then give up rather than wait.
  c.input_gone_when_empty = true;

  try {
    run_steps(input);
  } catch (const recall::fake::WouldBlock&) {
    // Waiting for a key that never comes, as the program would wait for the player: where it
    // stopped was checked after the step before.
  }
  return 0;
}
