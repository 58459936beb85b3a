#include "console/key_decoder.h"

#include <string_view>

#include "console/cp437.h"
#include "console/keys.h"

namespace kestran {
namespace {

// Longest escape sequence taken from the terminal; anything longer is noise.
constexpr std::size_t longest_sequence = 32;

}  // namespace

void key_decoder::feed(std::uint8_t byte) {
    if (utf8_needed_ > 0) {
        if ((byte & 0xC0) == 0x80) {
            utf8_value_ = (utf8_value_ << 6) | (byte & 0x3Fu);
            if (--utf8_needed_ > 0) return;
            const char32_t cp = utf8_value_;
            const bool overlong = (utf8_length_ == 3 && cp < 0x800) || (utf8_length_ == 4 && cp < 0x10000);
            const bool invalid = overlong || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF;
            const auto code = invalid ? std::nullopt : unicode_to_cp437(cp);
            // Code 0 is no character the keyboard can type.
            if (code && *code != 0) emit_character(*code);
            else refuse();
            return;
        }
        // The character broke off: refuse it and take this byte afresh.
        utf8_needed_ = 0;
        refuse();
    }
    if (escape_) {
        escape_byte(byte);
        return;
    }
    ground(byte);
}

void key_decoder::ground(std::uint8_t byte) {
    if (byte == key::escape) {
        escape_ = true;
        sequence_.clear();
        return;
    }
    if (byte < 0x80) {
        switch (byte) {
        case 0: return;  // Ctrl-Space: no DOS character
        case key::ctrl_c: emit({key_event::kind::interrupt, key::ctrl_c}); return;
        case key::backspace:
        case key::del: emit_character(key::backspace); return;
        case key::line_feed:
        case key::enter: emit_character(key::enter); return;
        default: emit_character(byte); return;
        }
    }
    if (!utf8_ || byte < 0xC2 || byte > 0xF4) {
        refuse();
        return;
    }
    utf8_length_ = byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    utf8_needed_ = utf8_length_ - 1;
    utf8_value_ = byte & (utf8_length_ == 2 ? 0x1Fu : utf8_length_ == 3 ? 0x0Fu : 0x07u);
}

void key_decoder::escape_byte(std::uint8_t byte) {
    if (sequence_.empty()) {
        if (byte == '[' || byte == 'O') {
            sequence_.push_back(static_cast<char>(byte));
            return;
        }
        // Esc followed by anything else is Esc typed on its own, then that key.
        escape_ = false;
        emit_character(key::escape);
        ground(byte);
        return;
    }
    if (byte < 0x20 || byte > 0x7E) {
        // A control byte cannot be part of a key sequence: the held bytes were
        // a broken sequence and are dropped; the byte is taken afresh.
        escape_ = false;
        overlong_ = false;
        sequence_.clear();
        ground(byte);
        return;
    }
    sequence_.push_back(static_cast<char>(byte));
    if (sequence_[0] == 'O') {
        escape_ = false;
        switch (byte) {
        case 'P': case 'Q': case 'R': case 'S':
            emit_scan(scan::f1 + (byte - 'P'));
            break;
        case 'A': emit_scan(scan::up); break;
        case 'B': emit_scan(scan::down); break;
        case 'C': emit_scan(scan::right); break;
        case 'D': emit_scan(scan::left); break;
        case 'H': emit_scan(scan::home); break;
        case 'F': emit_scan(scan::end); break;
        case 'M': emit_character(key::enter); break;  // keypad Enter
        default:
            // The keypad in application mode: ESC O p..y are the digits,
            // j..o the operators * + , - . /
            if (byte >= 'j' && byte <= 'y') {
                static constexpr std::string_view keypad = "*+,-./0123456789";
                emit_character(static_cast<std::uint8_t>(keypad[static_cast<std::size_t>(byte - 'j')]));
            }
            break;
        }
        sequence_.clear();
        return;
    }
    // Linux console function keys: ESC [ [ A .. E
    if (sequence_.size() == 2 && byte == '[') return;
    if (sequence_.size() == 3 && sequence_[1] == '[') {
        escape_ = false;
        if (byte >= 'A' && byte <= 'E') emit_scan(scan::f1 + (byte - 'A'));
        sequence_.clear();
        return;
    }
    if (byte >= 0x40) {  // the final byte of a control sequence
        finish_csi();
        return;
    }
    if (sequence_.size() > longest_sequence) {
        overlong_ = true;
        sequence_.resize(2);
    }
}

void key_decoder::finish_csi() {
    escape_ = false;
    if (overlong_) {
        overlong_ = false;
        sequence_.clear();
        return;
    }
    const char final_byte = sequence_.back();
    // The first parameter, when there is one; modifiers after ';' are ignored.
    int first = -1;
    for (std::size_t i = 1; i + 1 < sequence_.size(); ++i) {
        const char c = sequence_[i];
        if (c < '0' || c > '9') break;
        first = (first < 0 ? 0 : first * 10) + (c - '0');
        if (first > 999) break;
    }
    sequence_.clear();
    switch (final_byte) {
    case 'A': emit_scan(scan::up); return;
    case 'B': emit_scan(scan::down); return;
    case 'C': emit_scan(scan::right); return;
    case 'D': emit_scan(scan::left); return;
    case 'H': emit_scan(scan::home); return;
    case 'F': emit_scan(scan::end); return;
    case 'P': case 'Q': case 'R': case 'S':
        emit_scan(scan::f1 + (final_byte - 'P'));
        return;
    case '~': break;
    default: return;  // a sequence that is no key (focus, mouse, reports)
    }
    switch (first) {
    case 1: case 7: emit_scan(scan::home); return;
    case 2: emit_scan(scan::insert); return;
    case 3: emit_scan(scan::del); return;
    case 4: case 8: emit_scan(scan::end); return;
    case 5: emit_scan(scan::page_up); return;
    case 6: emit_scan(scan::page_down); return;
    case 11: case 12: case 13: case 14: case 15:  // F1-F5 (rxvt F1-F4, xterm F5)
        emit_scan(scan::f1 + (first - 11));
        return;
    case 17: case 18: case 19: case 20: case 21:  // F6-F10
        emit_scan(scan::f6 + (first - 17));
        return;
    case 23: emit_scan(scan::f11); return;
    case 24: emit_scan(scan::f12); return;
    default: return;
    }
}

void key_decoder::timeout_elapsed() {
    if (utf8_needed_ > 0) {
        utf8_needed_ = 0;
        refuse();
    }
    if (!escape_) return;
    escape_ = false;
    overlong_ = false;
    // Esc alone, or Esc with one more key ("[" or "O") typed quickly, is taken
    // as typed. A longer piece is a sequence the terminal cut off: dropped.
    if (sequence_.size() <= 1) {
        emit_character(key::escape);
        if (sequence_.size() == 1) emit_character(static_cast<std::uint8_t>(sequence_[0]));
    }
    sequence_.clear();
}

std::optional<decoded_key> key_decoder::next() {
    if (out_.empty()) return std::nullopt;
    const decoded_key key = out_.front();
    out_.pop_front();
    return key;
}

}  // namespace kestran
