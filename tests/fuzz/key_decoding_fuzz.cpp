// The terminal's bytes, decoded into keys as the terminal backend does: the bytes arrive in
// pieces split anywhere, and between two pieces the Escape wait may pass with nothing more
// coming. Every byte must end up in a key or be dropped, nothing may be held back longer than
// one sequence, and bytes split within the wait must give the same keys as the same bytes
// arriving whole. While a cursor report is owed, a reply of the report's form that arrives
// within the wait, well formed or not, is taken as the reply and none of its bytes is in a key.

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

struct Span {
  std::size_t from;
  std::size_t length;
};

// What the backend keeps between reads: the bytes not decoded yet.
class Decoder {
 public:
  explicit Decoder(bool cursor_report_owed = false) : cursor_report_owed_(cursor_report_owed) {}

  std::vector<Key> keys;
  std::vector<Span> key_spans;  // where each key was in the bytes as they came
  std::vector<Span> replies;    // the cursor replies taken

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
  bool cursor_report_owed_;
  std::string held_;
  std::size_t received_ = 0;
  std::size_t used_ = 0;  // in keys or dropped

  void drain(bool no_further_byte) {
    while (!held_.empty()) {
      const KeyDecode decoded = decode_key(held_, no_further_byte, cursor_report_owed_);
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
        key_spans.push_back({used_, decoded.length});
      }
      if (decoded.cursor_reply) {
        check(cursor_report_owed_, "a reply is taken only while one is owed");
        check(decoded.status == KeyDecodeStatus::Skipped, "a reply is dropped, not a key");
        replies.push_back({used_, decoded.length});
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

// Replies of the cursor report's form, well formed and not.
constexpr std::string_view cursor_replies[] = {
    "\x1b[12;40R", "\x1b[1;2R", "\x1b[25;80R", "\x1b[0;0R",     "\x1b[R",
    "\x1b[7R",     "\x1b[;5R",  "\x1b[3;4;5R", "\x1b[99999;1R",
};

bool overlap(Span a, Span b) {
  return a.from < b.from + b.length && b.from < a.from + a.length;
}

// The bytes with a reply put in at `at` (at a cut, so that the same input tries many places),
// arriving in the pieces the cuts make, all within the wait.
void check_reply_among(std::string_view bytes, std::size_t at, const std::vector<Cut>& cuts) {
  const std::string_view reply =
      cursor_replies[bytes.size() % (sizeof cursor_replies / sizeof cursor_replies[0])];
  const std::string with_reply =
      std::string(bytes.substr(0, at)) + std::string(reply) + std::string(bytes.substr(at));
  const Span reply_span{at, reply.size()};
  Decoder owed(true);
  std::size_t from = 0;
  for (const Cut& cut : cuts) {
    const std::size_t to = cut.at <= at ? cut.at : cut.at + reply.size();
    owed.arrive(std::string_view(with_reply).substr(from, to - from));
    from = to;
  }
  owed.arrive(std::string_view(with_reply).substr(from));
  owed.wait_passes();
  for (const Span& key : owed.key_spans) {
    check(!overlap(key, reply_span), "no byte of an owed cursor reply is in a key");
  }
  check(std::any_of(owed.replies.begin(), owed.replies.end(),
                    [&](const Span& taken) {
                      return taken.from == reply_span.from && taken.length == reply_span.length;
                    }),
        "an owed cursor reply is taken whole, as the reply");
}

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

  check_reply_among(bytes, cuts.empty() ? 0 : cuts.front().at, cuts);
  return 0;
}
