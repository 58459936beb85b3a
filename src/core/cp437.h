// Code page 437, the character set of every screen, file and listing of the
// program, and its Unicode glyphs. Two places convert: the terminal backend
// draws each byte as its glyph and turns typed Unicode characters back into
// bytes, and file names go to the disk in UTF-8 so that other programs of
// the system show them as the screen does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestran {

// The glyph the PC shows for a byte, control codes included (1 is U+263A,
// 13 is U+266A, 127 is U+2302). Code 0, a blank cell on the PC, is given
// U+2400 here so that every byte has a glyph of its own and the mapping can
// be reversed; the terminal still draws it as a blank.
char32_t cp437_to_unicode(std::uint8_t code);

// The byte whose glyph is this character; nothing when code page 437 has no
// such character.
std::optional<std::uint8_t> unicode_to_cp437(char32_t glyph);

// A printable ASCII character that looks like the byte, for terminals without
// UTF-8: frames as + - |, shades as #, accented letters as their base letter.
char cp437_ascii_stand_in(std::uint8_t code);

// The UTF-8 form of one Unicode character, appended to `out`.
void append_utf8(std::string& out, char32_t c);

// The character a well-formed UTF-8 sequence at the front of `text` (not
// empty) encodes, with the sequence's length in bytes; nothing when the front
// is not one: a stray continuation byte, a sequence cut off, overlong, a
// surrogate, or beyond U+10FFFF.
std::optional<char32_t> front_utf8_character(std::string_view text, std::size_t& length);

// Code page 437 text as UTF-8: bytes below 128 as they stand, each byte from
// 128 on as the UTF-8 form of its glyph.
std::string cp437_text_to_utf8(std::string_view text);

// The reverse: UTF-8 text back to code page 437 bytes; nothing when the text
// is not well-formed UTF-8 or holds a character the code page lacks.
std::optional<std::string> utf8_text_to_cp437(std::string_view text);

}  // namespace kestran
