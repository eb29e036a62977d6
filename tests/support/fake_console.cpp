/*
 * Stands in for the platform layer with one in-memory console, so that code under test runs with
 * no real terminal, files or clock. The helpers in recall::fake script that state and read it
 * back, and the functions in recall::platform act on the same state, so a queued key or a written
 * cell is seen at once by the other side. Key presses become records in a queue that the two
 * console readers drain. A read that finds the queue empty, even after its callback has run,
 * throws instead of blocking, and ending the process throws too. A reset must come first, since
 * the buffer has no cells until it is given a size.
 */
#include "support/fake_console.h"

#include <algorithm>

#include "platform/vt/us_keyboard.h"
#include "support/run_once.h"

namespace recall::fake {
namespace {

FakeConsole the_console;

// Both ways of having a console count: one the process started with and one it allocated. Until
// either holds, the console handles are refused even though their values are constants.
bool console_present() {
  return the_console.console_existed || the_console.allocated;
}

bool is_screen(platform::Handle handle) {
  return console_present() && (handle == standard_screen || handle == conout_screen);
}

bool is_console_input(platform::Handle handle) {
  return console_present() && (handle == standard_console_input || handle == conin_input);
}

bool inside_buffer(int x, int y) {
  return x >= 0 && y >= 0 && x < the_console.width && y < the_console.height;
}

// Does no range check, so callers test inside_buffer first or loop within the dimensions. In an
// 80-column buffer, x 3 on row 2 is index 2 * 80 + 3 = 163.
Cell& cell(int x, int y) {
  return the_console.cells[static_cast<std::size_t>(y) * the_console.width + x];
}

// The Windows console moves its window as little as it can to show the cursor's line.
void window_follows_cursor() {
  FakeConsole& c = the_console;
  if (c.cursor_y < c.window_top) {
    c.window_top = c.cursor_y;
  } else if (c.cursor_y >= c.window_top + c.window_height) {
    // Puts the cursor on the window's last line: with 25 lines from row 0, a cursor on row 30
    // gives a top of 30 - 25 + 1 = 6.
    c.window_top = c.cursor_y - c.window_height + 1;
  }
}

// Treats the buffer as one run of cells, so a fill that passes the last column goes on in the next
// row and stops only at the end of the buffer. At width 80, 10 cells from x 75 cover 5 on that row
// and 5 on the next. write_cells, by contrast, cuts off at the row's end.
template <typename Change>
void fill_cells(platform::Handle screen, int x, int y, int count, Change change) {
  if (!is_screen(screen)) return;
  if (!inside_buffer(x, y)) {
    ++the_console.writes_begun_outside;
    return;
  }
  std::size_t index = static_cast<std::size_t>(y) * the_console.width + x;
  for (; count > 0 && index < the_console.cells.size(); --count, ++index) {
    change(the_console.cells[index]);
  }
}

// Whether this read of the console input fails, counting it either way.
bool input_read_fails() {
  FakeConsole& c = the_console;
  ++c.input_reads;
  c.input_modes_at_reads.push_back(c.input_mode);
  // Decided before the counter below is lowered, so failing_reads = 1 fails exactly one read. With
  // input_gone_when_empty set, an empty queue fails here, before the readers would call
  // when_input_needed.
  const bool fails =
      c.input_broken || c.failing_reads > 0 || (c.input_gone_when_empty && c.input.empty());
  if (c.failing_reads > 0) --c.failing_reads;
  if (fails) ++c.failed_input_reads;
  return fails;
}

struct KeyCap {
  int virtual_key = 0;
  int scan_code = 0;
  std::uint32_t state = 0;
};

KeyCap cap_of(const platform::KeyboardKey& key, std::uint32_t state = 0) {
  return {key.virtual_key, key.scan_code, state};
}

// The keys of the US keyboard the product's backends know, so that the fake types as they read.
KeyCap key_cap(unsigned char character) {
  // These cases must come before the 1 to 26 range below, which would otherwise turn 8, 9 and 13
  // into Ctrl with h, i and m. Character 10 is Enter with Ctrl held, which is what sets it apart
  // from 13.
  switch (character) {
    case 8:
      return cap_of(*platform::keyboard_key("Backspace"));
    case 9:
      return cap_of(*platform::keyboard_key("Tab"));
    case 10:
      return cap_of(*platform::keyboard_key("Enter"), platform::left_ctrl_pressed);
    case 13:
      return cap_of(*platform::keyboard_key("Enter"));
    case 27:
      return cap_of(*platform::keyboard_key("Escape"));
    default:
      break;
  }
  if (character >= 1 && character <= 26) {
    // Character 26 gives 'a' + 25, so it is typed as Ctrl with z.
    const char letter = static_cast<char>('a' + character - 1);
    return cap_of(*platform::key_typing(letter), platform::left_ctrl_pressed);
  }
  if (character < 128) {
    if (const platform::KeyboardKey* key = platform::key_typing(static_cast<char>(character))) {
      // The key is found by either of its characters; when the one wanted is not its plain one,
      // Shift must be held.
      return cap_of(*key, key->plain == static_cast<char>(character) ? 0 : platform::shift_pressed);
    }
  }
  return {};  // no key of its own: typed through a code page, as the console reports it
}

platform::InputRecord key_event(bool down, int repeat_count, const KeyCap& cap,
                                unsigned char character) {
  platform::InputRecord record;
  record.kind = platform::InputRecord::Kind::Key;
  record.key_down = down;
  record.repeat_count = repeat_count;
  record.virtual_key = cap.virtual_key;
  record.scan_code = cap.scan_code;
  record.character = character;
  record.control_key_state = cap.state;
  return record;
}

// The release carries the same character as the press but a repeat count of 1, so a reader has to
// look at key_down to avoid taking the character twice.
void press_and_release(const KeyCap& cap, unsigned char character, int repeat_count) {
  push_record(key_event(true, repeat_count, cap, character));
  push_record(key_event(false, 1, cap, character));
}

}  // namespace

FakeConsole& console() {
  return the_console;
}

void reset_fake_console() {
  // Assigning over the object keeps references from console() valid, while queued input, callbacks
  // and counters all go back to their defaults. Those defaults have no cells, hence the call
  // below.
  the_console = FakeConsole{};
  set_screen_size(80, 25, 25);
}

void set_screen_size(int width, int height, int window_height) {
  FakeConsole& c = the_console;
  c.width = width;
  c.height = height;
  c.window_height = window_height;
  c.cells.assign(static_cast<std::size_t>(width) * height, Cell{});
  c.cursor_x = 0;
  c.cursor_y = 0;
  c.window_top = 0;
}

namespace {

// The buffer made width x height cells, its old row `first_kept` becoming row 0.
void keep_cells_from(int first_kept, int width, int height) {
  FakeConsole& c = the_console;
  std::vector<Cell> kept(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height && first_kept + y < c.height; ++y) {
    for (int x = 0; x < width && x < c.width; ++x) {
      kept[static_cast<std::size_t>(y) * width + x] = cell(x, first_kept + y);
    }
  }
  // Only after the copy may the cells and width change, because cell() finds the old cells through
  // the_console.width.
  c.cells = std::move(kept);
  c.width = width;
  c.height = height;
  c.cursor_x = std::min(c.cursor_x, width - 1);
  c.cursor_y = std::min(std::max(c.cursor_y - first_kept, 0), height - 1);
  c.window_height = std::min(c.window_height, height);
  // Uses the window height already clamped above, so the window ends inside the buffer: a 10-line
  // window in 12 rows can start no lower than row 2.
  c.window_top = std::min(std::max(c.window_top - first_kept, 0), height - c.window_height);
}

}  // namespace

void resize_buffer_keeping_top(int width, int height) {
  keep_cells_from(0, width, height);
}

void shrink_buffer_keeping_cursor_row(int height) {
  // With the cursor on row 20 and a new height of 10, row 11 becomes row 0 and the cursor lands on
  // row 9. A cursor on row 5 already fits, so nothing moves up.
  keep_cells_from(std::max(the_console.cursor_y - (height - 1), 0), the_console.width, height);
}

const Cell& cell_at(int x, int y) {
  return cell(x, y);
}

std::string screen_row(int y) {
  std::string row;
  for (int x = 0; x < the_console.width; ++x)
    row.push_back(static_cast<char>(cell(x, y).character));
  return row;
}

std::vector<std::string> screen_lines() {
  std::vector<std::string> lines;
  for (int y = 0; y < the_console.height; ++y) {
    std::string row = screen_row(y);
    // For a blank row the search gives npos, and adding 1 wraps it to 0, so the whole row is
    // erased.
    row.erase(row.find_last_not_of(' ') + 1);
    lines.push_back(std::move(row));
  }
  return lines;
}

void push_record(const platform::InputRecord& record) {
  the_console.input.push_back(record);
}

void type_key(unsigned char character, int repeat_count) {
  press_and_release(key_cap(character), character, repeat_count);
}

void type_text(std::string_view text) {
  for (char character : text) type_key(static_cast<unsigned char>(character));
}

void type_special_key(int scan_code, int virtual_key, bool enhanced, int repeat_count,
                      unsigned char character) {
  const KeyCap cap{virtual_key, scan_code, enhanced ? platform::enhanced_key : 0};
  press_and_release(cap, character, repeat_count);
}

void type_enter() {
  type_key(13);
}
void type_keypad_enter() {
  type_special_key(28, 13, true, 1, 13);
}
void type_backspace() {
  type_key(8);
}
void type_left_arrow() {
  type_special_key(75, 37, true);
}
void type_ctrl_z() {
  type_key(26);
}

// Queues records only. The flags that modifier_down reports are separate fields, which a test sets
// itself.
void type_lone_modifier(platform::Modifier modifier) {
  switch (modifier) {
    case platform::Modifier::Ctrl:
      press_and_release({platform::vk_control, 29, platform::left_ctrl_pressed}, 0, 1);
      break;
    case platform::Modifier::Shift:
      press_and_release({platform::vk_shift, 42, platform::shift_pressed}, 0, 1);
      break;
    case platform::Modifier::Alt:
      press_and_release({platform::vk_menu, 56, platform::left_alt_pressed}, 0, 1);
      break;
  }
}

}  // namespace recall::fake

// ---- The platform operations -------------------------------------------------------------------

namespace recall::platform {

using fake::the_console;

bool allocate_console() {
  if (fake::console_present()) return false;
  the_console.allocated = true;
  return true;
}

using testing_support::run_once;

// The callback runs before anything is examined, so a change it makes to the redirection or the
// console shows in the handle returned. Redirection wins over a console that is present.
Handle standard_output() {
  run_once(the_console.when_standard_output_asked);
  if (the_console.output_redirected) return fake::redirected_output;
  return fake::console_present() ? fake::standard_screen : fake::no_handle;
}

Handle standard_input() {
  run_once(the_console.when_standard_input_asked);
  if (the_console.input_redirected) return fake::redirected_input;
  return fake::console_present() ? fake::standard_console_input : fake::no_handle;
}

// Failure gives invalid_handle here, whereas a missing standard handle is no_handle. The attempt
// is counted either way.
Handle open_console_screen() {
  ++the_console.console_screen_opens;
  return fake::console_present() ? fake::conout_screen : invalid_handle;
}

Handle open_console_input() {
  ++the_console.console_input_opens;
  return fake::console_present() ? fake::conin_input : invalid_handle;
}

bool get_screen_info(Handle screen, ScreenInfo& info) {
  ++the_console.screen_info_reads;
  if (!fake::is_screen(screen)) return false;
  info.width = the_console.width;
  info.height = the_console.height;
  info.cursor_x = the_console.cursor_x;
  info.cursor_y = the_console.cursor_y;
  info.attribute = the_console.attribute;
  info.window_top = the_console.window_top;
  info.window_height = the_console.window_height;
  return true;
}

void write_cells(Handle screen, int x, int y, const unsigned char* characters, int count,
                 std::uint16_t attribute) {
  ++the_console.rows_written;
  if (!fake::is_screen(screen)) return;
  if (!fake::inside_buffer(x, y)) ++the_console.writes_begun_outside;
  for (int i = 0; i < count; ++i) {
    // Tested cell by cell, so a row that starts at x -2 loses its first two characters and the
    // rest land in their own columns.
    if (fake::inside_buffer(x + i, y)) fake::cell(x + i, y) = {characters[i], attribute};
  }
}

bool set_cursor_position(Handle screen, int x, int y) {
  if (!fake::is_screen(screen) || !fake::inside_buffer(x, y)) return false;
  the_console.cursor_x = x;
  the_console.cursor_y = y;
  fake::window_follows_cursor();
  return true;
}

void scroll_up_one_line(Handle screen, std::uint16_t fill_attribute) {
  ++the_console.scrolls;
  if (!fake::is_screen(screen)) return;
  std::vector<fake::Cell>& cells = the_console.cells;
  const auto width = static_cast<std::ptrdiff_t>(the_console.width);
  // The destination lies before the source, so this overlapping move is well defined. It needs at
  // least one row in the buffer. The cursor and window stay where they are.
  std::move(cells.begin() + width, cells.end(), cells.begin());
  std::fill(cells.end() - width, cells.end(), fake::Cell{' ', fill_attribute});
}

void fill_characters(Handle screen, int x, int y, int count, unsigned char character) {
  fake::fill_cells(screen, x, y, count, [=](fake::Cell& c) { c.character = character; });
}

void fill_attributes(Handle screen, int x, int y, int count, std::uint16_t attribute) {
  fake::fill_cells(screen, x, y, count, [=](fake::Cell& c) { c.attribute = attribute; });
}

int read_cell_character(Handle screen, int x, int y) {
  // A position outside the buffer is reported as such even while the cells cannot be read back.
  if (!fake::is_screen(screen) || !fake::inside_buffer(x, y)) return cell_outside;
  if (!the_console.cells_known) return cell_not_known;
  return fake::cell(x, y).character;
}

void present_screen(Handle) {
  ++the_console.presents;
}

bool get_console_mode(Handle handle, std::uint32_t& mode) {
  if (fake::is_screen(handle)) {
    mode = the_console.output_mode;
  } else if (fake::is_console_input(handle)) {
    mode = the_console.input_mode;
  } else {
    return false;
  }
  return true;
}

bool set_console_mode(Handle handle, std::uint32_t mode) {
  if (fake::is_screen(handle)) {
    the_console.output_mode = mode;
  } else if (fake::is_console_input(handle)) {
    the_console.input_mode = mode;
  } else {
    return false;
  }
  return true;
}

bool peek_console_input(Handle input) {
  return fake::is_console_input(input);
}

bool read_input_record(Handle input, InputRecord& record) {
  // A handle that is not console input is refused before the read is counted, so it uses up none
  // of the scripted failures.
  if (!fake::is_console_input(input) || fake::input_read_fails()) return false;
  if (the_console.input.empty() && the_console.when_input_needed) the_console.when_input_needed();
  if (the_console.input.empty()) throw fake::WouldBlock{};
  record = the_console.input.front();
  the_console.input.pop_front();
  return true;
}

bool modifier_down(Modifier modifier) {
  switch (modifier) {
    case Modifier::Ctrl:
      return the_console.ctrl_down;
    case Modifier::Shift:
      return the_console.shift_down;
    case Modifier::Alt:
      return the_console.alt_down;
  }
  return false;
}

// Served as in mode 0: the first key press that gives a character, once per repeat.
int read_console_char(Handle input) {
  if (!fake::is_console_input(input) || fake::input_read_fails()) return -1;
  std::deque<InputRecord>& queue = the_console.input;
  for (;;) {
    if (queue.empty() && the_console.when_input_needed) the_console.when_input_needed();
    if (queue.empty()) throw fake::WouldBlock{};
    InputRecord& front = queue.front();
    if (front.kind == InputRecord::Kind::Key && front.key_down && front.character != 0) {
      const int character = front.character;
      // The press stays at the front with its count lowered, so a key queued with a repeat count
      // of 3 answers three calls.
      if (--front.repeat_count <= 0) queue.pop_front();
      return character;
    }
    queue.pop_front();
  }
}

void write_standard_output_bytes(const char* bytes, std::size_t count) {
  the_console.standard_output_writes.push_back(count);
  the_console.standard_output_file.append(bytes, count);
}

std::size_t read_standard_input_bytes(char* bytes, std::size_t capacity) {
  const std::string& input = the_console.standard_input_bytes;
  std::size_t& position = the_console.standard_input_position;
  // The position is clamped because a test may set it past the end, where the subtraction would
  // wrap and copy() would throw. With 5 bytes, position 3, capacity 10 and a chunk of 1, one byte
  // is given; at the end the count is 0.
  const std::size_t left = input.size() - std::min(position, input.size());
  const std::size_t count = std::min({capacity, left, the_console.standard_input_chunk});
  input.copy(bytes, count, std::min(position, input.size()));
  position += count;
  return count;
}

const char* text_line_end() {
  return the_console.text_line_end;
}

std::uint32_t tick_count() {
  return the_console.ticks;
}

LocalTime local_time() {
  return the_console.time;
}

void sleep_milliseconds(int milliseconds) {
  ++the_console.sleeps;
  the_console.slept_milliseconds += milliseconds;
  // Moves the fake clock instead of waiting, so code that sleeps until a tick is reached still
  // finishes.
  the_console.ticks += static_cast<std::uint32_t>(milliseconds);
}

bool write_report_file(const char* name, const char* text, std::size_t count) {
  if (the_console.report_files_fail) return false;
  the_console.report_files[name] = std::string(text, count);
  return true;
}

void install_fault_handler(void (*handler)()) {
  the_console.fault_handler = handler;
}

void release_memory_reserves() {
  ++the_console.memory_releases;
}

void exit_process(int status) {
  // Recorded before the throw, so the status can be read from the console state as well as from
  // the exception.
  the_console.exit_status = status;
  throw fake::ProcessExit{status};
}

}  // namespace recall::platform
