// Texts crossing between the database and GIS formats. Inside the database
// every text is code page 437 bytes; GIS formats speak UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestran::gis {

// Code page 437 bytes as UTF-8, each byte as the glyph the screen shows for
// it (control bytes included).
std::string utf8_from_cp437(std::string_view bytes);

// What making a name fit did to it.
struct name_fit {
    bool changed = false;  // a character folded to letters, replaced or made a blank
    bool cut = false;      // longer than the record holds
};

// A name from outside made fit for a status record: UTF-8 (bytes that are
// not UTF-8 taken as Latin-1), composed, turned into code page 437 where it
// has the character; a run of characters it lacks folded to its nearest
// letters by ICU's transliteration (ā to a, Ł to L, ß to ss, Москва to
// Moskva, accents code page 437 lacks dropped) and "?" where nothing fits;
// control characters as blanks, the double quote (which would end the item)
// as an apostrophe, blanks at both ends trimmed, then cut to `longest`
// characters.
std::string record_name_from_utf8(std::string_view text, std::size_t longest, name_fit* fit = nullptr);

// Field names for the variables of an export: letters, digits and
// underscores only, not starting with a digit, at most `longest` characters,
// none equal (ignoring case) to a name in `taken` or to another of them.
std::vector<std::string> field_names(const std::vector<std::string>& variables, std::vector<std::string> taken,
                                     std::size_t longest);

}  // namespace kestran::gis
