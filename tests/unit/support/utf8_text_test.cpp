// The one decision every output makes about a text from outside: UTF-8 as
// it stands, anything else Latin-1, each case as the bytes a header or a
// file system may hold.
#include <gtest/gtest.h>

#include <string>

#include "support/utf8_text.h"

namespace vexlan {
namespace {

TEST(Utf8Text, UnicodeAsItStandsElseLatin1) {
  struct Case {
    const char* what;
    std::string bytes, utf8;
  };
  // A Latin-1 byte from 0x80 up becomes two bytes: 0xFC gives 0xC3 0xBC, and 0x80 gives 0xC2 0x80.
  // The text with a zero byte passes its length, 6, since a plain literal would end at the zero.
  // The literal before "d" is split because the hex escape would otherwise take the d as another
  // digit.
  const Case cases[] = {
      {"ASCII", "Haagse Harry", "Haagse Harry"},
      {"empty", "", ""},
      {"UTF-8 Müller", "M\xC3\xBCller", "M\xC3\xBCller"},
      {"UTF-8 Ærø", "\xC3\x86r\xC3\xB8", "\xC3\x86r\xC3\xB8"},
      {"UTF-8 Łódź", "\xC5\x81\xC3\xB3" "d\xC5\xBA", "\xC5\x81\xC3\xB3" "d\xC5\xBA"},
      {"UTF-8 Hebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
      {"UTF-8 four bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"UTF-8 U+10FFFF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"UTF-8 C1 stays", "\xC2\x85", "\xC2\x85"},
      {"control bytes stay", std::string("\x1B[2J\0\x7F", 6), std::string("\x1B[2J\0\x7F", 6)},
      {"Latin-1 Müller", "M\xFCller", "M\xC3\xBCller"},
      {"Latin-1 ends in a lead byte", "Jos\xE9", "Jos\xC3\xA9"},
      {"Latin-1 C1", "\x80\x9F", "\xC2\x80\xC2\x9F"},
      {"Latin-1 ÿ", "\xFF", "\xC3\xBF"},
      // One byte that is no UTF-8 makes the whole text Latin-1.
      {"mixed", "\xC3\xBC\xFC", "\xC3\x83\xC2\xBC\xC3\xBC"},
      {"cut short", "M\xC3", "M\xC3\x83"},
      {"stray continuation", "\xBC", "\xC2\xBC"},
      {"overlong slash", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"overlong three bytes", "\xE0\x80\xAF", "\xC3\xA0\xC2\x80\xC2\xAF"},
      {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
      {"lead byte F5", "\xF5\x80\x80\x80", "\xC3\xB5\xC2\x80\xC2\x80\xC2\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8Text(c.bytes), c.utf8) << c.what;
    // Whatever came in, the result has to be well-formed, which also makes a second call leave it
    // alone: 0xFC becomes 0xC3 0xBC once and is not widened again.
    EXPECT_TRUE(isUtf8(utf8Text(c.bytes))) << c.what;
    EXPECT_EQ(utf8Text(utf8Text(c.bytes)), utf8Text(c.bytes)) << c.what << ": deciding twice changes nothing";
  }
}

TEST(Utf8Text, SequencesAndTheirCodePoints) {
  struct Case {
    std::string bytes;
    std::size_t length;
    char32_t code;
  };
  // A malformed sequence counts as one byte and U+FFFD, so a caller stepping by the length always
  // moves on. The last five sit just outside the allowed ranges: 0xC1 0xBF would be U+007F and
  // 0xE0 0x9F 0xBF U+07FF, both overlong, 0xED 0xBF 0xBF the surrogate U+DFFF, 0xF0 0x8F 0xBF 0xBF
  // an overlong U+FFFF, and 0xF4 0x90 0x80 0x80 would be 0x110000.
  const Case cases[] = {
      {"A", 1, U'A'},
      {"\xC3\xBC", 2, U'\u00FC'},
      {"\xE2\x80\xA6", 3, U'\u2026'},
      {"\xEF\xBF\xBE", 3, U'\uFFFE'},  // a noncharacter, still well-formed
      {"\xF0\x9F\x98\x80", 4, U'\U0001F600'},
      {"\xC3", 1, U'\uFFFD'},
      {"\xC3" "A", 1, U'\uFFFD'},
      {"\xC1\xBF", 1, U'\uFFFD'},
      {"\xE0\x9F\xBF", 1, U'\uFFFD'},
      {"\xED\xBF\xBF", 1, U'\uFFFD'},
      {"\xF0\x8F\xBF\xBF", 1, U'\uFFFD'},
      {"\xF4\x90\x80\x80", 1, U'\uFFFD'},
  };
  for (const Case& c : cases) {
    // No case expects 0, so a call that left the code unset would fail.
    char32_t code = 0;
    EXPECT_EQ(utf8SequenceAt(c.bytes, 0, code), c.length) << c.bytes;
    EXPECT_EQ(code, c.code) << c.bytes;
  }
}

}  // namespace
}  // namespace vexlan
