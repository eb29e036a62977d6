// Any bytes, read as a typed line and as standard input, must neither crash the reader nor
// break what it promises: a failed or empty read gives the number 0, no list it returns is
// nested deeper than the reader allows, and a line that is one decimal literal gives what the
// integer reference gives for it, bit for bit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "number_entry/literal_reader.h"
#include "unit/number_entry/integer_reference.h"
#include "unit/number_entry/value_matchers.h"

namespace {

using recall::ReadResult;
using recall::ReadStatus;

struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t next = 0;
};

int next_byte(void* context) {
  auto* bytes = static_cast<Bytes*>(context);
  if (bytes->next >= bytes->size) return -1;
  return bytes->data[bytes->next++];
}

int depth_of(const recall::Value& value) {
  if (value.is_number()) return 0;
  int deepest = 0;
  for (const recall::Value& item : value.items) {
    const int d = depth_of(item);
    if (d > deepest) deepest = d;
  }
  return deepest + 1;
}

void check(const ReadResult& result) {
  if (result.status != ReadStatus::Ok) {
    if (!result.value.is_number() || result.value.number != 0) std::abort();
    return;
  }
  if (depth_of(result.value) > recall::max_list_depth) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  recall::LiteralReader reader;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ReadResult whole_line = recall::read_literal(reader, text);
  check(whole_line);
  if (reader.position > size) std::abort();
  if (const auto decimal = recall::test::split_decimal(text)) {
    const double expected = recall::test::reference_decimal_value(*decimal);
    if (whole_line.status != ReadStatus::Ok || !whole_line.value.is_number()) std::abort();
    if (recall::test::bits(whole_line.value.number) != recall::test::bits(expected)) std::abort();
  }

  // As standard input: literal after literal until the bytes run out, as the number prompt
  // would read them after an end of input at the console.
  Bytes bytes{data, size};
  for (int reads = 0; reads <= static_cast<int>(size); ++reads) {
    const ReadResult result = recall::read_literal(reader, recall::InputStream{next_byte, &bytes});
    check(result);
    if (bytes.next >= bytes.size && reader.current == -1) break;
  }
  return 0;
}
