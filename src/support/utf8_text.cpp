// UTF-8 recognised strictly (RFC 3629), Latin-1 for everything else.
//
//   utf8SequenceAt("\xE2\x80\xA6", 0, code) -> 3, code U+2026
//   utf8SequenceAt("\xC0\xAF", 0, code)     -> 1, code U+FFFD (overlong "/")
//   utf8Text("Caf\xE9")                     -> "Caf\xC3\xA9"
#include "support/utf8_text.h"

namespace vexlan {

// The caller must keep i below text.size(), since the lead byte is read unchecked.
std::size_t utf8SequenceAt(std::string_view text, std::size_t i, char32_t& code) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char lead = bytes[i];
  // Set before any test, so every early return of 1 below leaves U+FFFD behind.
  code = 0xFFFD;
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  std::size_t length = 0;
  char32_t value = 0;
  // C0 and C1 could only start overlong forms, so leaving them out here spares two-byte sequences
  // the range check below.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
  }
  // Must precede the loop, which would otherwise read past the end of a sequence cut short.
  if (length == 0 || i + length > text.size()) return 1;
  for (std::size_t k = 1; k < length; ++k) {
    if ((bytes[i + k] & 0xC0) != 0x80) return 1;
    // Six bits per continuation byte: E2 80 A6 goes 0x2, 0x80, 0x2026.
    value = (value << 6) | (bytes[i + k] & 0x3Fu);
  }
  // The lead byte alone can't exclude these: E0 80 AF gives 0x2F, ED A0 80 gives 0xD800 and F4 90
  // 80 80 gives 0x110000.
  if ((length == 3 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
      (length == 4 && (value < 0x10000 || value > 0x10FFFF)))
    return 1;
  code = value;
  return length;
}

bool isUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t code = 0;
    const std::size_t length = utf8SequenceAt(bytes, i, code);
    // Tests the length and byte rather than code, because a genuine U+FFFD (EF BF BD) is
    // well-formed and has length 3.
    if (length == 1 && static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
    i += length;
  }
  return true;
}

std::string latin1ToUtf8(std::string_view bytes) {
  std::string text;
  // The worst case, every byte becoming two, so the appends never reallocate.
  text.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      // U+0080..U+00FF: two bytes, 110000xx 10xxxxxx.
      text += static_cast<char>(0xC0 | (byte >> 6));
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

std::string utf8Text(std::string_view bytes) { return isUtf8(bytes) ? std::string(bytes) : latin1ToUtf8(bytes); }

// U+FFFD lies outside these ranges, so a malformed byte decoded by utf8SequenceAt gives false.
bool isFormatCharacter(char32_t code) {
  return code == 0xAD || (code >= 0x600 && code <= 0x605) || code == 0x61C || code == 0x6DD || code == 0x70F ||
         code == 0x890 || code == 0x891 || code == 0x8E2 || code == 0x180E || (code >= 0x200B && code <= 0x200F) ||
         (code >= 0x202A && code <= 0x202E) || (code >= 0x2060 && code <= 0x2064) ||
         (code >= 0x2066 && code <= 0x206F) || code == 0xFEFF || (code >= 0xFFF9 && code <= 0xFFFB) ||
         code == 0x110BD || code == 0x110CD || (code >= 0x13430 && code <= 0x1343F) ||
         (code >= 0x1BCA0 && code <= 0x1BCA3) || (code >= 0x1D173 && code <= 0x1D17A) || code == 0xE0001 ||
         (code >= 0xE0020 && code <= 0xE007F);
}

}  // namespace vexlan
