// Texts from outside (header fields, file names, arguments) as Unicode:
// their bytes when they are well-formed UTF-8, else Latin-1, each byte the
// code point of its own value.  Every output that needs Unicode decides here.
//
//   utf8Text("M\xC3\xBCller") -> "M\xC3\xBCller"  (UTF-8: as it stands)
//   utf8Text("M\xFCller")     -> "M\xC3\xBCller"  (not UTF-8: Latin-1 ü)
//   utf8Text("\xC3\xBC\xFC")  -> "\xC3\x83\xC2\xBC\xC3\xBC"  (one stray byte: the whole text Latin-1)
//   isFormatCharacter(0x202E) -> true (RIGHT-TO-LEFT OVERRIDE)   isFormatCharacter('a') -> false
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vexlan {

// The length of the well-formed UTF-8 sequence starting at text[i] and its
// code point; 1 and U+FFFD where none starts there (a stray continuation
// byte, an overlong form, a surrogate, anything above U+10FFFF, a sequence
// cut short).
std::size_t utf8SequenceAt(std::string_view text, std::size_t i, char32_t& code);

// Whether every byte belongs to a well-formed UTF-8 sequence.
bool isUtf8(std::string_view bytes);

// Each byte as the Latin-1 character of its value, in UTF-8: for texts
// known to be Latin-1 ("M\xFCller" -> "M\xC3\xBCller").
std::string latin1ToUtf8(std::string_view bytes);

// The text as UTF-8: itself when it is UTF-8, else each byte as the Latin-1
// character of its value.  The decision is the whole text's, never a
// byte's: a Latin-1 name is never taken as part UTF-8.  Control characters
// stay as they are; each output treats them its own way.
std::string utf8Text(std::string_view bytes);

// Whether the code point is a format character (Unicode 15's general
// category Cf): the bidirectional marks, embeddings, overrides and
// isolates, the soft hyphen, zero-width characters, U+FEFF, tags, ...:
// invisible, and able to steer or hide the text around it.
bool isFormatCharacter(char32_t code);

}  // namespace vexlan
