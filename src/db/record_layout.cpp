/*
 * Turns record items into bytes and back in memory, keeping no state between calls. Reading runs
 * from read_plain_record through quoted_item or take_plain_number; each returns the pointer just
 * past its separator, where the next item starts, and null ends the attempt. For writing,
 * items_text and lay_out_items give the item text alone, while lay_out_number_pair also has
 * end_record pad and close the record.
 */
#include "db/record_layout.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <variant>

namespace kestran::record_layout {

namespace {

// What a byte is to a plain item: part of it, its end (a comma, CR or the
// blank of padding), or a byte that makes it unplain (LF, end-of-file).
enum : std::uint8_t { plain_byte, item_end_byte, unplain_byte };

constexpr std::array<std::uint8_t, 256> byte_kinds = [] {
    std::array<std::uint8_t, 256> kinds{};
    kinds[','] = kinds[cr] = kinds[' '] = item_end_byte;
    kinds[lf] = kinds[eof_byte] = unplain_byte;
    return kinds;
}();

}  // namespace

const std::uint8_t* past_separator(const std::uint8_t* at, const std::uint8_t* const end) {
    while (at < end && *at == ' ') ++at;
    // Reaching `end` counts as failure, so an item whose separator lies outside the range is never
    // taken.
    if (at == end || (*at != ',' && *at != cr)) return nullptr;
    return at + 1;
}

const std::uint8_t* plain_item(const std::uint8_t* at, const std::uint8_t* const end, std::size_t longest,
                               std::string_view& text) {
    // One byte more than `longest` is scanned so that an item of exactly that length can be told
    // from a longer one: with 50, stopping at offset 50 is accepted, reaching 51 is too long.
    const std::uint8_t* const limit = at + std::min(static_cast<std::size_t>(end - at), longest + 1);
    const std::uint8_t* stop = at;
    while (stop < limit && byte_kinds[*stop] == plain_byte) ++stop;
    if (stop == at + longest + 1 || (stop < limit && byte_kinds[*stop] == unplain_byte)) return nullptr;
    text = std::string_view(reinterpret_cast<const char*>(at), static_cast<std::size_t>(stop - at));
    return past_separator(stop, end);
}

const std::uint8_t* quoted_item(const std::uint8_t* at, const std::uint8_t* const end, std::size_t longest,
                                std::string_view& text) {
    // The shortest string item is two quotes and a separator, 3 bytes.
    if (end - at < 3 || *at != '"') return nullptr;
    // The last place the closing quote may stand, leaving one byte for the separator so that
    // close[1] stays inside the range. With 3 bytes left that is offset 1, the empty string.
    const std::uint8_t* const last = at + std::min(static_cast<std::size_t>(end - at) - 2, longest + 1);
    const std::uint8_t* close = at + 1;
    while (close <= last && *close != '"' && *close != cr && byte_kinds[*close] != unplain_byte) ++close;
    // A comma or blank between the quotes is text, so the scan passes them; only CR, LF and
    // end-of-file bytes end it early.
    if (close > last || *close != '"' || (close[1] != ',' && close[1] != cr)) return nullptr;
    text = std::string_view(reinterpret_cast<const char*>(at) + 1, static_cast<std::size_t>(close - at - 1));
    return close + 2;
}

const std::uint8_t* take_plain_number(const std::uint8_t* at, const std::uint8_t* const end, decimal& out) {
    // Most stored numbers: plain number text read in the one pass, then its
    // separator, or blanks and its separator.
    decimal value;
    const auto* const text = reinterpret_cast<const char*>(at);
    if (const char* const stop = decimal::parse_plain_prefix(text, text + (end - at), value)) {
        const std::uint8_t* const next = past_separator(at + (stop - text), end);
        // `out` changes only once the separator is found, so a null return leaves it as it was.
        if (next != nullptr) out = value;
        return next;
    }
    std::string_view item;
    const std::uint8_t* const next = plain_item(at, end, number_text_limit, item);
    if (next != nullptr) out = decimal::parse(item);
    return next;
}

// Only as many items as there are targets are looked at. On false, targets before the failing item
// already hold new values.
bool read_plain_record(const std::uint8_t* at, const std::uint8_t* const end, std::initializer_list<target> targets) {
    for (const target& into : targets) {
        if (std::string* const* text = std::get_if<std::string*>(&into)) {
            std::string_view quoted;
            at = quoted_item(at, end, item_byte_limit, quoted);
            if (at == nullptr) return false;
            (*text)->assign(quoted);
            continue;
        }
        at = take_plain_number(at, end, *std::get<decimal*>(into));
        if (at == nullptr) return false;
    }
    return true;
}

// `room` only reserves space; longer text still grows the string.
std::string items_text(std::initializer_list<item> items, std::size_t room) {
    std::string text;
    text.reserve(room);
    bool first = true;
    std::array<char, decimal::longest_number_text> number{};
    for (const item& one : items) {
        if (!first) text.push_back(',');
        first = false;
        if (one.is_text()) {
            text.push_back('"');
            text.append(one.text());
            text.push_back('"');
        } else {
            text.append(number.data(), one.number().put_file_form(number.data()));
        }
    }
    return text;
}

bool lay_out_items(std::initializer_list<item> items, char* out, std::size_t room, std::size_t& length) {
    char* at = out;
    const char* const end = out + room;
    bool first = true;
    for (const item& one : items) {
        if (!first) {
            // A number may have run past `end` into the spare bytes. Stopping here keeps `end -
            // at` from being negative when the next string's size is checked against it.
            if (at >= end) return false;
            *at++ = ',';
        }
        first = false;
        if (one.is_text()) {
            const std::string_view text = one.text();
            // The 2 are the quotes: a text of 2 bytes needs 4, and exactly 4 left is enough.
            if (text.size() + 2 > static_cast<std::size_t>(end - at)) return false;
            *at++ = '"';
            std::memcpy(at, text.data(), text.size());
            at += text.size();
            *at++ = '"';
        } else {
            at += one.number().put_file_form(at);
        }
    }
    // Catches a last number that ran past the room, which no later comma would check.
    if (at > end) return false;
    length = static_cast<std::size_t>(at - out);
    return true;
}

// `used` must not exceed length - 2, or the unsigned blank count wraps. With length 10 and used 5,
// blanks fill offsets 5 to 7, CR is at 8 and LF at 9.
void end_record(char* record, std::size_t used, std::size_t length) {
    std::memset(record + used, ' ', length - 2 - used);
    record[length - 2] = static_cast<char>(cr);
    record[length - 1] = static_cast<char>(lf);
}

bool lay_out_number_pair(char* record, const decimal& first, const decimal& second, std::size_t length) {
    char* at = record;
    at += first.put_file_form(at);
    *at++ = ',';
    at += second.put_file_form(at);
    const auto used = static_cast<std::size_t>(at - record);
    if (used > length - 2) return false;
    end_record(record, used, length);
    return true;
}

bool text_fits(const std::string& text, int record_length) {
    // Adding 2 to the size, not subtracting it from the length, avoids wrapping for short records:
    // empty text in length 1 gives 2 <= 1, false.
    return text.size() + 2 <= static_cast<std::size_t>(record_length);
}

}  // namespace kestran::record_layout
