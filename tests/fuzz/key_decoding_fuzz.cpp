// The terminal's bytes, decoded into keys as the terminal backend does: the bytes arrive in
// pieces split anywhere, and between two pieces the Escape wait may pass with nothing more
// coming. Every byte must end up in a key or be dropped, nothing may be held back longer than
// one sequence, and bytes split within the wait must give the same keys as the same bytes
// arriving whole.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/key_decoding.h"

namespace {

using recall::platform::decode_key;
using recall::platform::InputRecord;
using recall::platform::KeyDecode;
using recall::platform::KeyDecodeStatus;

// No key that a terminal sends is longer; the decoder may hold back at most this much.
constexpr std::size_t longest_held = 32;

[[noreturn]] void violated(const char* what) {
  std::fprintf(stderr, "property violated: %s\n", what);
  std::abort();
}

void check(bool holds, const char* what) {
  if (!holds) violated(what);
}

struct Key {
  InputRecord record;
  std::size_t length;
};

bool same_keys(const std::vector<Key>& a, const std::vector<Key>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Key& x, const Key& y) {
    return x.length == y.length && x.record.kind == y.record.kind &&
           x.record.key_down == y.record.key_down &&
           x.record.repeat_count == y.record.repeat_count &&
           x.record.virtual_key == y.record.virtual_key &&
           x.record.scan_code == y.record.scan_code && x.record.character == y.record.character &&
           x.record.control_key_state == y.record.control_key_state;
  });
}

// What the backend keeps between reads: the bytes not decoded yet.
class Decoder {
 public:
  std::vector<Key> keys;

  void arrive(std::string_view piece) {
    received_ += piece.size();
    held_.append(piece);
    drain(false);
  }

  // The Escape wait passed and no further byte came.
  void wait_passes() {
    drain(true);
    check(held_.empty(), "after the wait every byte is in a key or dropped");
  }

 private:
  std::string held_;
  std::size_t received_ = 0;
  std::size_t used_ = 0;  // in keys or dropped

  void drain(bool no_further_byte) {
    while (!held_.empty()) {
      const KeyDecode decoded = decode_key(held_, no_further_byte);
      if (decoded.status == KeyDecodeStatus::NeedMore) {
        check(!no_further_byte, "nothing waits for more once the wait has passed");
        check(held_.size() <= longest_held, "nothing is held longer than one sequence");
        break;
      }
      check(decoded.length >= 1 && decoded.length <= held_.size(),
            "a key or a dropped run takes bytes that came");
      if (decoded.status == KeyDecodeStatus::Key) {
        const InputRecord& r = decoded.record;
        check(r.kind == InputRecord::Kind::Key && r.key_down && r.repeat_count == 1,
              "a decoded key is one key press");
        check(r.scan_code >= 0 && r.scan_code <= 0xFFFF, "a scan code has 16 bits");
        keys.push_back({r, decoded.length});
      }
      used_ += decoded.length;
      held_.erase(0, decoded.length);
    }
    check(used_ + held_.size() == received_, "no byte is lost or made up");
  }
};

std::vector<Key> keys_of_whole(std::string_view bytes) {
  Decoder decoder;
  decoder.arrive(bytes);
  decoder.wait_passes();
  return decoder.keys;
}

struct Cut {
  std::size_t at;
  bool wait_passes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<Cut> cuts(input.ConsumeIntegralInRange<std::size_t>(0, 12));
  for (Cut& cut : cuts) {
    cut.at = input.ConsumeIntegral<std::uint16_t>();
    cut.wait_passes = input.ConsumeBool();
  }
  const std::string bytes = input.ConsumeRemainingBytesAsString();
  for (Cut& cut : cuts) cut.at %= bytes.size() + 1;
  std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.at < b.at; });

  // Split within the wait: the same keys as whole.
  Decoder split;
  std::size_t from = 0;
  for (const Cut& cut : cuts) {
    split.arrive(std::string_view(bytes).substr(from, cut.at - from));
    from = cut.at;
  }
  split.arrive(std::string_view(bytes).substr(from));
  split.wait_passes();
  check(same_keys(split.keys, keys_of_whole(bytes)),
        "bytes split within the wait give the keys they give whole");

  // With the wait passing at some cuts: each stretch between two waits decodes as it would
  // whole, on its own.
  Decoder waited;
  std::vector<Key> stretches;
  std::size_t stretch_start = 0;
  from = 0;
  for (const Cut& cut : cuts) {
    waited.arrive(std::string_view(bytes).substr(from, cut.at - from));
    from = cut.at;
    if (cut.wait_passes) {
      waited.wait_passes();
      const std::vector<Key> stretch =
          keys_of_whole(std::string_view(bytes).substr(stretch_start, cut.at - stretch_start));
      stretches.insert(stretches.end(), stretch.begin(), stretch.end());
      stretch_start = cut.at;
    }
  }
  waited.arrive(std::string_view(bytes).substr(from));
  waited.wait_passes();
  const std::vector<Key> last = keys_of_whole(std::string_view(bytes).substr(stretch_start));
  stretches.insert(stretches.end(), last.begin(), last.end());
  check(same_keys(waited.keys, stretches),
        "a wait between pieces ends what came before it, and nothing else changes");
  return 0;
}
