#include "number_entry/number_prompt.h"

#include <string>

#include "console/console.h"
#include "number_entry/literal_reader.h"

namespace recall {

namespace {

constexpr std::string_view complaint = "A number is expected - try again\n";

int next_standard_input_char(void*) {
  return read_input_char();
}

bool is_single_number(const ReadResult& result) {
  return result.status == ReadStatus::Ok && result.value.is_number();
}

}  // namespace

std::optional<Value> ask_number(std::string_view prompt) {
  LiteralReader reader;
  for (;;) {
    write_text(prompt);
    const std::optional<std::string> line = read_line();
    write_text("\n");

    // The end-of-input mark: the literal comes from standard input itself, starting right after
    // the point where the end was signalled. What the reader does not take stays there.
    const bool at_end_of_input = !line;
    const ReadResult result =
        at_end_of_input ? read_literal(reader, InputStream{next_standard_input_char, nullptr})
                        : read_literal(reader, *line);
    if (is_single_number(result)) return result.value;

    // Only an attempt that found the end-of-input mark and then met an input that will never
    // deliver again gives up; a lone end-of-input event at the console is followed by more
    // typing, which the stream read above has already waited for.
    if (at_end_of_input && input_ended_for_good()) return std::nullopt;
    write_text(complaint);
  }
}

}  // namespace recall
