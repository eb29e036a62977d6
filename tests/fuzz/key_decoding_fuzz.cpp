// The terminal's bytes, decoded into keys as the terminal backend does: the bytes arrive in
// pieces split anywhere, and between two pieces the Escape wait may pass with nothing more
// coming. Every byte must end up in a key or be dropped, nothing may be held back longer than
// one sequence, and bytes split within the wait must give the same keys as the same bytes
// arriving whole. The terminal's answers to cursor requests, coming between keys while they are
// owed, are never keys: with them the bytes give the keys they give without them. Every key
// decoded ends the wait for a key, and one that gives no character, named or not, never
// erases or ends the line in the line editor unless it is the key that does so.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix/key_decoding.h"

namespace {

using recall::platform::decode_key;
using recall::platform::find_cursor_reply;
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

// The second code of a key that gives no character, as the game reads it: 256, the scan code,
// and the modifiers' amounts.
int second_code(const InputRecord& r) {
  using namespace recall::platform;
  int code = 256 + (r.scan_code & 0xFFFF);
  if (r.control_key_state & (left_ctrl_pressed | right_ctrl_pressed)) code += 256;
  if (r.control_key_state & shift_pressed) code += 512;
  if (r.control_key_state & (left_alt_pressed | right_alt_pressed)) code += 1024;
  return code;
}

constexpr int left_arrow = 37;
constexpr int code_of_left_arrow = 256 + 75;
constexpr int code_of_keypad_enter = 256 + 28;

void check_key_codes(const InputRecord& r) {
  using recall::platform::vk_menu;
  using recall::platform::vk_shift;
  check(r.virtual_key < vk_shift || r.virtual_key > vk_menu,
        "no key decoded is a modifier alone, which the wait for a key passes over");
  if (r.character != 0) return;
  const int code = second_code(r);
  check(code != code_of_keypad_enter, "no key without a character ends the line");
  check(code != code_of_left_arrow || r.virtual_key == left_arrow,
        "no key without a character but the Left arrow erases");
}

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
  int reports_owed = 0;  // cursor requests not answered yet
  // Where each key or dropped run ended that was settled before any wait: the bytes after it
  // played no part in it beyond their first.
  std::vector<std::size_t> settled;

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
      const KeyDecode decoded = decode_key(held_, no_further_byte, reports_owed > 0);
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
        check_key_codes(r);
        keys.push_back({r, decoded.length});
      }
      if (decoded.cursor_reply) {
        check(reports_owed > 0, "a cursor report is taken only while one is owed");
        --reports_owed;
      }
      used_ += decoded.length;
      held_.erase(0, decoded.length);
      if (!no_further_byte) settled.push_back(used_);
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

// A reply of the cursor report's form, "ESC [ row ; column R", its numbers well formed or not.
std::string cursor_report(FuzzedDataProvider& input) {
  std::string report = "\x1b[";
  switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
      break;
    case 1:
      report += std::to_string(input.ConsumeIntegralInRange(0, 9999));
      break;
    default:
      report += std::to_string(input.ConsumeIntegralInRange(0, 9999)) + ";" +
                std::to_string(input.ConsumeIntegralInRange(0, 9999));
      break;
  }
  return report + "R";
}

// A cursor report to put between two keys: which boundary between keys (modulo their number),
// and the report.
struct PlannedReport {
  std::size_t boundary;
  std::string text;
};

// Cursor reports put into `bytes` between two of its keys or dropped runs: the keys must be
// those of `bytes` alone, whole and in pieces. Bytes of the report's form of
// their own would be taken for a report that is owed, so then there is nothing to compare.
void check_reports_are_no_keys(const std::vector<PlannedReport>& planned,
                               const std::string& bytes) {
  if (find_cursor_reply(bytes)) return;
  Decoder by_itself;
  by_itself.arrive(bytes);
  by_itself.wait_passes();
  const std::vector<Key>& alone = by_itself.keys;
  // Only between keys that did not wait to be settled: a report straight after an unfinished
  // key (a lone Escape, "ESC [") would finish it otherwise than the wait does.
  std::vector<std::size_t> boundaries{0};
  boundaries.insert(boundaries.end(), by_itself.settled.begin(), by_itself.settled.end());
  const int count = static_cast<int>(planned.size());
  std::vector<std::pair<std::size_t, std::string>> places;
  for (const PlannedReport& report : planned) {
    places.emplace_back(boundaries[report.boundary % boundaries.size()], report.text);
  }
  std::sort(places.begin(), places.end());
  std::string with_reports;
  std::size_t from = 0;
  for (const auto& [place, report] : places) {
    with_reports.append(bytes, from, place - from);
    with_reports += report;
    from = place;
  }
  with_reports.append(bytes, from);

  Decoder whole;
  whole.reports_owed = count;
  whole.arrive(with_reports);
  whole.wait_passes();
  check(whole.reports_owed == 0, "every cursor report owed is recognised");
  check(same_keys(whole.keys, alone), "cursor reports never come out as keys");

  Decoder in_pieces;
  in_pieces.reports_owed = count;
  for (std::size_t at = 0; at < with_reports.size(); at += 3) {
    in_pieces.arrive(std::string_view(with_reports).substr(at, 3));
  }
  in_pieces.wait_passes();
  check(in_pieces.reports_owed == 0 && same_keys(in_pieces.keys, alone),
        "cursor reports arriving in pieces within the wait never come out as keys");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<Cut> cuts(input.ConsumeIntegralInRange<std::size_t>(0, 12));
  for (Cut& cut : cuts) {
    cut.at = input.ConsumeIntegral<std::uint16_t>();
    cut.wait_passes = input.ConsumeBool();
  }
  std::vector<PlannedReport> reports(input.ConsumeIntegralInRange<std::size_t>(1, 3));
  for (PlannedReport& report : reports) {
    report.boundary = input.ConsumeIntegral<std::uint16_t>();
    report.text = cursor_report(input);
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

  check_reports_are_no_keys(reports, bytes);
  return 0;
}
