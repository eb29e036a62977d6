/*
 * Buffers redirected standard input and output in the fixed arrays of standard_streams. Output
 * gets the platform's line ends, gathers in the buffer and leaves when that is full or flushed, so
 * the last bytes need a final flush. Input is refilled in blocks, once every buffered byte has
 * been handed out.
 */
#include "console/standard_streams.h"

#include <cstring>
#include <string_view>

#include "console/console_state.h"
#include "platform/fixed_buffer.h"
#include "platform/platform.h"

namespace recall {

namespace {

void put_bytes(const char* bytes, std::size_t count) {
  StandardStreams& streams = standard_streams;
  // Text larger than the free room goes in pieces: with 3 bytes free, 5 bytes go as 3, a flush,
  // then 2.
  while (count > 0) {
    if (streams.output_used == StandardStreams::capacity) flush_standard_output();
    const std::size_t taken = platform::append_bytes(streams.output, StandardStreams::capacity,
                                                     streams.output_used, {bytes, count});
    bytes += taken;
    count -= taken;
  }
}

}  // namespace

void write_standard_output(const char* bytes, std::size_t count) {
  const std::string_view line_end = platform::text_line_end();
  const char* const end = bytes + count;
  while (bytes != end) {
    const char* const line_feed = static_cast<const char*>(std::memchr(bytes, '\n', end - bytes));
    if (line_feed == nullptr) {
      put_bytes(bytes, static_cast<std::size_t>(end - bytes));
      return;
    }
    put_bytes(bytes, static_cast<std::size_t>(line_feed - bytes));
    put_bytes(line_end.data(), line_end.size());
    bytes = line_feed + 1;
  }
}

void flush_standard_output() {
  StandardStreams& streams = standard_streams;
  const bool to_console = console_state.ready && console_state.output_is_console;
  if (!to_console) platform::write_standard_output_bytes(streams.output, streams.output_used);
  // Emptied even when nothing was sent: put_bytes needs the room and would otherwise loop forever
  // on a full buffer.
  streams.output_used = 0;
}

int read_standard_input_byte() {
  StandardStreams& streams = standard_streams;
  if (streams.input_next == streams.input_filled) {
    if (streams.input_ended) return -1;
    streams.input_filled =
        platform::read_standard_input_bytes(streams.input, StandardStreams::capacity);
    streams.input_next = 0;
    if (streams.input_filled == 0) {
      streams.input_ended = true;
      return -1;
    }
  }
  // The cast keeps byte 255 apart from the -1 that means the end.
  return static_cast<unsigned char>(streams.input[streams.input_next++]);
}

}  // namespace recall
