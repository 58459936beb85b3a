// The layout of items in a record, as the record layer writes and reads
// them: an item text of strings in double quotes and numbers in their file
// form, a comma between two; a fixed-length record padded with blanks and
// ended with CR LF; and the plain items a record held whole in memory is read
// from where it lies. Pure functions over bytes: no file, no disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/decimal.h"
#include "db/record_file.h"

namespace kestran::record_layout {

// A string item keeps at most this many bytes; the rest of a longer item is
// read and passed over up to its separator, so that the items after it stay
// in step while a damaged file cannot grow a string without end.
inline constexpr std::size_t item_byte_limit = 255;
// Only this many characters of a number item count.
inline constexpr std::size_t number_text_limit = 50;

inline constexpr std::uint8_t cr = 0x0D;
inline constexpr std::uint8_t lf = 0x0A;

// The byte after a separator (a comma or CR) that `at` comes to after
// blanks, or null when it comes to anything else or to `end`.
const std::uint8_t* past_separator(const std::uint8_t* at, const std::uint8_t* const end);

// The plain item at the start of [at, end): at most `longest` bytes, none of
// them a blank, comma, CR, LF or end-of-file byte, then only blanks up to a
// comma or CR. Its bytes go to `text`; returns the byte after its separator,
// or null when the item is not so.
const std::uint8_t* plain_item(const std::uint8_t* at, const std::uint8_t* const end, std::size_t longest,
                               std::string_view& text);

// The string item at the start of [at, end): a double quote, at most
// `longest` bytes without CR, LF or end-of-file byte, the closing quote, then
// at once a comma or CR. Its bytes between the quotes go to `text`; returns
// the byte after its separator, or null when the item is not so.
const std::uint8_t* quoted_item(const std::uint8_t* at, const std::uint8_t* const end, std::size_t longest,
                                std::string_view& text);

// A plain number item of a record held whole in [at, end): at most 50
// characters, none of them a blank, comma, CR, LF or end-of-file byte, then
// blanks and a comma or CR. Read where it lies; the byte after its
// separator, or null (nothing read) when the item is not plain.
const std::uint8_t* take_plain_number(const std::uint8_t* at, const std::uint8_t* const end, decimal& out);

// The items of a fixed-length record held whole in [at, end), read where
// they lie when every one is plain: a number of at most 50 characters with
// no blank inside it, or a string in double quotes of at most 255 bytes
// without CR, each followed (a number after blanks) by a comma or CR, no LF
// or end-of-file byte on the way. False otherwise, the record is then read
// byte by byte by the item rules; the targets it set are set again there.
bool read_plain_record(const std::uint8_t* at, const std::uint8_t* const end, std::initializer_list<target> targets);

// The item text of one record: the items, a comma between two.
std::string items_text(std::initializer_list<item> items, std::size_t room = 0);

// Lays the item text out in out[0, room) as items_text makes it; false when
// it needs more room. `out` holds room + decimal::longest_number_text bytes,
// so that a number is put in place before its length is checked.
bool lay_out_items(std::initializer_list<item> items, char* out, std::size_t room, std::size_t& length);

// A fixed-length record of `length` bytes whose item text takes the first
// `used`: blanks up to its last two bytes, then CR LF.
void end_record(char* record, std::size_t used, std::size_t length);

// A fixed-length record of `length` bytes holding two numbers: their item
// text, blanks, CR LF; false when the text needs more than the record less
// CR LF. `record` holds at least 2 * decimal::longest_number_text + 1
// bytes, so that the numbers are put in place before their length is
// checked.
bool lay_out_number_pair(char* record, const decimal& first, const decimal& second, std::size_t length);

// Room for the item text in a fixed-length record: the record less CR LF.
bool text_fits(const std::string& text, int record_length);

}  // namespace kestran::record_layout
