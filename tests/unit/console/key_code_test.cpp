/*
 * Scripts key records into the fake and checks the numbers that come out of the two ways of
 * reading them. read_key_code serves a key without a character as two codes, 0 and then its scan
 * code, while await_key joins them into one number of 256 or more that also carries the modifiers.
 * Both draw on the same pending state, so repeats and second codes are served before another
 * record is read. Cases that call read_key_code directly run ensure_console first.
 */
#include <vector>

#include "console/console.h"
#include "console/console_state.h"
#include "console/key_reader.h"
#include "console_fixture.h"

namespace recall {
namespace {

using KeyCodes = ConsoleTest;

constexpr int left_scan = 75;
constexpr int left_virtual_key = 37;

// Takes exactly `count` codes; asking for more than the script holds ends in WouldBlock, so the
// count has to match the keys typed.
std::vector<int> read_codes(int count) {
  std::vector<int> codes;
  for (int i = 0; i < count; ++i) codes.push_back(read_key_code());
  return codes;
}

TEST_F(KeyCodes, AKeyThatGivesACharacterIsThatCharacterWhateverTheModifiers) {
  struct Case {
    unsigned char character;
    bool ctrl, shift, alt;
  };
  // The modifiers here are the fake's live key states, set apart from the ones type_key puts in
  // the record. The second 'a' with all three held shows that they add nothing to a character.
  const Case cases[] = {{'a', false, false, false}, {'A', false, true, false},
                        {'a', true, true, true},    {26, true, false, false},
                        {3, true, false, false},    {13, false, false, false},
                        {27, false, false, false},  {255, false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.character));
    fake::reset();
    console.ctrl_down = c.ctrl;
    console.shift_down = c.shift;
    console.alt_down = c.alt;
    fake::type_key(c.character);
    EXPECT_EQ(await_key(), c.character);
  }
}

TEST_F(KeyCodes, AnyOtherKeyIs256PlusItsScanCodePlusTheModifierAmounts) {
  for (int held = 0; held < 8; ++held) {
    const bool ctrl = held & 1;
    const bool shift = held & 2;
    const bool alt = held & 4;
    SCOPED_TRACE(held);
    fake::reset();
    console.ctrl_down = ctrl;
    console.shift_down = shift;
    console.alt_down = alt;
    fake::type_left_arrow();
    // Ctrl adds 256, Shift 512 and Alt 1024 to the base of 256. With held = 5, Ctrl and Alt, the
    // code is 75 + 256 * (1 + 1 + 4) = 1611.
    EXPECT_EQ(await_key(), left_scan + 256 * (1 + ctrl + 2 * shift + 4 * alt));
  }
}

TEST_F(KeyCodes, TheModifierAmountsAsNamed) {
  console.ctrl_down = true;
  fake::type_left_arrow();
  // 75 + 256 + 256 for Ctrl; without it the same key gives 75 + 256 = 331.
  EXPECT_EQ(await_key(), 587);
  console.ctrl_down = false;
  fake::type_left_arrow();
  EXPECT_EQ(await_key(), 331);
}

TEST_F(KeyCodes, EnhancedKeysAndKeysWithoutACharacter) {
  struct Case {
    const char* name;
    int scan_code;
    int virtual_key;
    bool enhanced;
    unsigned char character;
    int code;
  };
  // The enhanced flag outweighs the character: keypad Enter carries 13 but comes as 256 + 28 =
  // 284. A missing character is enough as well, as Left without the flag still gives 331.
  const Case cases[] = {
      {"keypad Enter", 28, 13, true, 13, 284},
      {"keypad slash", 53, 0x6F, true, '/', 256 + 53},
      {"Left, reported without the enhanced flag", left_scan, left_virtual_key, false, 0, 331},
      {"F1", 59, 112, false, 0, 256 + 59},
      {"Caps Lock", 58, 20, false, 0, 256 + 58},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::reset();
    fake::type_special_key(c.scan_code, c.virtual_key, c.enhanced, 1, c.character);
    EXPECT_EQ(await_key(), c.code);
  }
}

TEST_F(KeyCodes, ModifiersAreLookedAtWhenTheCodeIsFormedNotInTheEvent) {
  platform::InputRecord shifted_left;
  shifted_left.key_down = true;
  shifted_left.virtual_key = left_virtual_key;
  shifted_left.scan_code = left_scan;
  // The record claims Shift while the fake's shift_down stays false. Were the record believed, the
  // code would be 331 + 512 = 843.
  shifted_left.control_key_state = platform::enhanced_key | platform::shift_pressed;
  fake::push_record(shifted_left);
  EXPECT_EQ(await_key(), 331);

  fake::type_left_arrow();
  // Alt goes down only after the key was queued, yet it counts, because the state is taken when
  // await_key forms the code.
  console.alt_down = true;
  EXPECT_EQ(await_key(), 331 + 1024);
}

TEST_F(KeyCodes, AKeyThatGivesNoCharacterComesAsZeroThenItsScanCode) {
  ensure_console();
  fake::type_left_arrow();
  fake::type_key('x');
  // The 'x' after the pair shows that the scan code is handed out once and the next key then
  // follows.
  EXPECT_EQ(read_codes(3), (std::vector<int>{0, left_scan, 'x'}));
}

TEST_F(KeyCodes, ShiftCtrlOrAltAloneReleasesAndOtherEventsDoNotCount) {
  fake::type_lone_modifier(platform::Modifier::Shift);
  fake::type_lone_modifier(platform::Modifier::Ctrl);
  fake::type_lone_modifier(platform::Modifier::Alt);
  for (const auto kind : {platform::InputRecord::Kind::Mouse, platform::InputRecord::Kind::Focus,
                          platform::InputRecord::Kind::Menu, platform::InputRecord::Kind::Size}) {
    platform::InputRecord other;
    other.kind = kind;
    // Key-down and a character are filled in so that only the record's kind can rule it out; a
    // reader that skipped that check would return 'z'.
    other.key_down = true;
    other.character = 'z';
    fake::push_record(other);
  }
  fake::type_key('x');
  EXPECT_EQ(await_key(), 'x');
  EXPECT_TRUE(console.input.size() == 1) << "only the release of x is left";
}

TEST_F(KeyCodes, AwaitKeyGoesOnWaitingAfterModifiersAlone) {
  fake::type_lone_modifier(platform::Modifier::Shift);
  fake::type_lone_modifier(platform::Modifier::Alt);
  EXPECT_THROW(await_key(), fake::WouldBlock);
  // The presses and releases of the modifiers have all been consumed, so the wait ended for lack
  // of input and not on one of them.
  EXPECT_TRUE(console.input.empty());
}

TEST_F(KeyCodes, KeysTypedBeforeTheWaitEndItAtOnce) {
  console.console_existed = true;
  fake::type_key('q');
  fake::type_key('r');
  EXPECT_EQ(await_key(), 'q');
  EXPECT_EQ(await_key(), 'r');
}

TEST_F(KeyCodes, ARepeatCountServesTheCodesThatManyTimes) {
  ensure_console();
  fake::type_key('7', 3);
  EXPECT_EQ(read_codes(3), (std::vector<int>{'7', '7', '7'}));
  // The release of '7' is still queued here. It is read and passed over, and the wait then finds
  // nothing.
  EXPECT_THROW(read_key_code(), fake::WouldBlock);

  fake::reset();
  ensure_console();
  fake::type_special_key(left_scan, left_virtual_key, true, 2);
  // Each repeat serves the whole pair again, so one record with a count of 2 yields four codes
  // from a single read.
  EXPECT_EQ(read_codes(4), (std::vector<int>{0, left_scan, 0, left_scan}));
  EXPECT_EQ(console.input_reads, 1);
}

TEST_F(KeyCodes, RepeatsOfAKeyReachTheFollowingAwaits) {
  fake::type_left_arrow();
  // The front record is the press of Left; its release behind it keeps its own count.
  console.input.front().repeat_count = 2;
  fake::type_key('k', 2);
  EXPECT_EQ(await_key(), 331);
  EXPECT_EQ(await_key(), 331);
  EXPECT_EQ(await_key(), 'k');
  EXPECT_EQ(await_key(), 'k');
  // The press of Left, its release and the press of k: the repeats need no read.
  EXPECT_EQ(console.input_reads, 3);
}

TEST_F(KeyCodes, EveryReadIsInMode0AndTheModeFoundIsSetBack) {
  ensure_console();
  ASSERT_EQ(console.input_mode, 7u);
  fake::type_key('a', 2);
  fake::type_left_arrow();
  await_key();
  EXPECT_EQ(console.input_mode, 7u);
  await_key();
  await_key();
  // Three reads serve the three awaits: the press of 'a', which also covers its repeat, then its
  // release and the press of Left.
  EXPECT_EQ(console.input_modes_at_reads, (std::vector<std::uint32_t>{0, 0, 0}));
  EXPECT_EQ(console.input_mode, 7u);
}

TEST_F(KeyCodes, TheConsoleInputIsOpenedOnceAndReadAlsoWhenStandardInputIsRedirected) {
  console.input_redirected = true;
  fake::type_text("abc");
  EXPECT_EQ(await_key(), 'a');
  EXPECT_EQ(await_key(), 'b');
  EXPECT_EQ(await_key(), 'c');
  EXPECT_EQ(console.console_input_opens, 1);
  // Keys come from the separately opened console input, since the standard handle is the
  // redirected one here.
  EXPECT_EQ(key_reader.key_input, fake::conin_input);
}

TEST_F(KeyCodes, AFailedReadGivesMinusOneAndKeepsWhatWasPending) {
  console.input_broken = true;
  EXPECT_EQ(await_key(), -1);
  EXPECT_EQ(key_reader.pending_kind, PendingKind::None);

  fake::reset();
  ensure_console();
  fake::type_key('5', 2);
  EXPECT_EQ(read_key_code(), '5');
  // The first read took the press with a count of 2, so one '5' is still pending when the input
  // breaks.
  console.input_broken = true;
  EXPECT_EQ(read_key_code(), '5') << "a pending repeat needs no read";
  EXPECT_EQ(read_key_code(), -1);
  console.input_broken = false;
  fake::type_key('6');
  // The failure is not remembered: once reads work again, the leftover release of '5' is skipped
  // and '6' is served.
  EXPECT_EQ(read_key_code(), '6');
}

}  // namespace
}  // namespace recall
