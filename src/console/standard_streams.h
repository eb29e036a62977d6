#pragma once

// The standard streams as text streams, for a standard output or input that is not the console:
// buffered here in fixed buffers, so that the failure reports can still use them when memory is
// gone. The platform only moves their bytes.

#include <cstddef>

namespace recall {

// Appends to the standard output stream, each line feed in the platform's text convention.
// Nothing goes out until the buffer fills or the stream is flushed.
void write_standard_output(const char* bytes, std::size_t count);

// Sends what the stream holds. While standard output is the console the game writes there
// through the screen path, and stream text would only spoil the picture: it goes nowhere then,
// as it does for a program that started without a console.
void flush_standard_output();

// The next byte of the standard input stream, unchanged, or -1 at its end (or when it fails) and
// at every call after that. Waits until a byte comes.
int read_standard_input_byte();

}  // namespace recall
