#include "console/key_decoder.h"

#include <optional>
#include <string_view>

#include "console/keys.h"
#include "core/cp437.h"

namespace kestran {
namespace {

// Longest escape sequence taken from the terminal; anything longer is noise.
constexpr std::size_t longest_sequence = 32;

// The keys whose sequences end in the same letter after Esc [ and Esc O: the
// cursor keys, Home, End and F1-F4.
std::optional<int> cursor_key(char final_byte) {
    switch (final_byte) {
    case 'A': return scan::up;
    case 'B': return scan::down;
    case 'C': return scan::right;
    case 'D': return scan::left;
    case 'H': return scan::home;
    case 'F': return scan::end;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return scan::f1 + (final_byte - 'P');
    default: return std::nullopt;
    }
}

// Whether a character typed as text may be delivered as its code. Code 0 is
// no character the keyboard can type; the glyphs the code page gives the
// control codes (a note is 13, an arrow 27, a house 127) would arrive as
// Enter, Esc or Backspace, which only the keys themselves give.
bool typed_character(std::uint8_t code) { return code >= key::space && code != key::del; }

}  // namespace

void key_decoder::emit_character(int code) {
    if (alt_) {
        alt_ = false;  // Alt with a character: no DOS key, nothing typed
        return;
    }
    emit({key_event::kind::character, static_cast<std::uint8_t>(code)});
}

void key_decoder::refuse() {
    if (alt_) {
        alt_ = false;
        return;
    }
    out_.push_back({{}, true});
}

bool key_decoder::waiting() const {
    if (utf8_needed_ > 0) return true;
    switch (phase_) {
    case phase::escape: return true;
    case phase::csi:
    case phase::ss3: return sequence_.size() == 1;
    // A string is waited on once: when its bytes stop for the wait, it has
    // been cut off and an Enter ends it.
    case phase::text: return !text_stale_;
    // An Esc inside a string that nothing follows is the operator's way out
    // of a string that never ends: the wait ends the string. A mouse report
    // comes whole or not at all: the wait ends one cut short.
    case phase::text_escape:
    case phase::mouse: return true;
    default: return false;
    }
}

void key_decoder::back_to_ground() {
    phase_ = phase::ground;
    sequence_.clear();
    overlong_ = false;
    text_begun_ = false;
    text_stale_ = false;
    mouse_left_ = 0;
}

void key_decoder::feed(std::uint8_t byte) {
    if (utf8_needed_ > 0) {
        if ((byte & 0xC0) == 0x80) {
            utf8_value_ = (utf8_value_ << 6) | (byte & 0x3Fu);
            if (--utf8_needed_ > 0) return;
            const char32_t cp = utf8_value_;
            const bool overlong = (utf8_length_ == 3 && cp < 0x800) || (utf8_length_ == 4 && cp < 0x10000);
            const bool invalid = overlong || (cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF;
            if (cp >= 0x80 && cp < 0xA0) {
                c1_control(cp);
                return;
            }
            const auto code = invalid ? std::nullopt : unicode_to_cp437(cp);
            if (code && typed_character(*code)) emit_character(*code);
            else refuse();
            return;
        }
        // The character broke off: refuse it and take this byte afresh.
        utf8_needed_ = 0;
        refuse();
    }
    switch (phase_) {
    case phase::ground: ground(byte); return;
    case phase::escape: escape_byte(byte); return;
    case phase::csi:
    case phase::linux_key: csi_byte(byte); return;
    case phase::ss3: ss3_byte(byte); return;
    case phase::text:
    case phase::text_escape: text_byte(byte); return;
    case phase::mouse:
        if (--mouse_left_ == 0) back_to_ground();
        return;
    }
}

// A C1 control character: the introducers stand for their Esc forms, the
// rest are no key.
void key_decoder::c1_control(char32_t control) {
    alt_ = false;
    switch (control) {
    case 0x9B:  // CSI
        phase_ = phase::csi;
        sequence_ = "[";
        return;
    case 0x8F:  // SS3
        phase_ = phase::ss3;
        sequence_ = "O";
        return;
    case 0x9D:  // OSC
    case 0x90:  // DCS
    case 0x9F:  // APC
    case 0x9E:  // PM
    case 0x98:  // SOS
        begin_string();
        text_begun_ = true;  // no Alt pair: a string begins for certain
        return;
    default: return;
    }
}

void key_decoder::begin_string() {
    phase_ = phase::text;
    text_begun_ = false;
    text_stale_ = false;
}

void key_decoder::ground(std::uint8_t byte) {
    if (byte == key::escape) {
        phase_ = phase::escape;
        sequence_.clear();
        return;
    }
    if (byte < 0x80) {
        switch (byte) {
        case 0: return;  // Ctrl-Space: no DOS character
        case key::ctrl_c: emit_break(); return;
        case key::backspace:
        case key::del: emit_character(key::backspace); return;
        case key::line_feed:
        case key::enter: emit_character(key::enter); return;
        default: emit_character(byte); return;
        }
    }
    if (!utf8_ && byte < 0xA0) {
        c1_control(byte);  // an 8-bit terminal sends C1 controls as bytes
        return;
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
    switch (byte) {
    case '[':
        phase_ = phase::csi;
        sequence_ = "[";
        return;
    case 'O':
        phase_ = phase::ss3;
        sequence_ = "O";
        return;
    case ']':  // OSC
    case 'P':  // DCS
    case '_':  // APC
    case '^':  // PM
    case 'X':  // SOS
        begin_string();
        return;
    case key::escape:
        // The first Esc stood alone; the second is held in its turn.
        emit_character(key::escape);
        return;
    case key::ctrl_c:
        back_to_ground();
        emit_break();
        return;
    default: break;
    }
    back_to_ground();
    // Alt with a key: neither the Esc nor the key is typed. A character of
    // several bytes is decoded to its end and then dropped.
    if (byte >= 0x80) {
        alt_ = true;
        ground(byte);
    }
}

void key_decoder::csi_byte(std::uint8_t byte) {
    if (byte < 0x20 || byte > 0x7E) {
        // A control byte cannot be part of a key sequence: the held bytes were
        // a broken sequence and are dropped; the byte is taken afresh.
        back_to_ground();
        ground(byte);
        return;
    }
    if (phase_ == phase::linux_key) {
        // Linux console function keys: ESC [ [ A .. E
        if (byte >= 'A' && byte <= 'E') emit_scan(scan::f1 + (byte - 'A'));
        back_to_ground();
        return;
    }
    if (sequence_.size() == 1 && byte == '[') {
        phase_ = phase::linux_key;
        return;
    }
    sequence_.push_back(static_cast<char>(byte));
    if (byte >= 0x40) {  // the final byte of a control sequence
        finish_csi();
        return;
    }
    if (sequence_.size() > longest_sequence) {
        overlong_ = true;
        sequence_.resize(2);
    }
}

void key_decoder::ss3_byte(std::uint8_t byte) {
    if (byte < 0x20 || byte > 0x7E) {
        back_to_ground();
        ground(byte);
        return;
    }
    // Parameter bytes (a modifier, as in ESC O 5 P) come before the final one.
    if (byte < 0x40) {
        if (sequence_.size() <= longest_sequence) sequence_.push_back(static_cast<char>(byte));
        return;
    }
    sequence_.push_back(static_cast<char>(byte));
    finish_ss3();
}

void key_decoder::finish_ss3() {
    const char final_byte = sequence_.back();
    back_to_ground();
    if (const auto scan_code = cursor_key(final_byte)) {
        emit_scan(*scan_code);
        return;
    }
    switch (final_byte) {
    case 'M': emit_character(key::enter); return;  // keypad Enter
    default:
        // The keypad in application mode: ESC O p..y are the digits,
        // j..o the operators * + , - . /
        if (final_byte >= 'j' && final_byte <= 'y') {
            static constexpr std::string_view keypad = "*+,-./0123456789";
            emit_character(keypad[static_cast<std::size_t>(final_byte - 'j')]);
        }
        return;
    }
}

void key_decoder::text_byte(std::uint8_t byte) {
    if (phase_ == phase::text_escape) {
        if (byte == '\\') {  // ST: the string ends
            back_to_ground();
            return;
        }
        // Any other Esc ends the string and starts a sequence of its own.
        back_to_ground();
        phase_ = phase::escape;
        escape_byte(byte);
        return;
    }
    text_begun_ = true;
    switch (byte) {
    case key::bell:
    case 0x18:  // CAN
    case 0x1A:  // SUB
        back_to_ground();
        return;
    case key::escape: phase_ = phase::text_escape; return;
    case key::ctrl_c:
        back_to_ground();
        emit_break();
        return;
    case key::enter:
    case key::line_feed:
        if (text_stale_) {  // typed after a string that was cut off
            back_to_ground();
            emit_character(key::enter);
        }
        return;
    default: return;  // part of the string: swallowed, nothing kept
    }
}

void key_decoder::finish_csi() {
    if (overlong_) {
        back_to_ground();
        return;
    }
    if (sequence_ == "[M") {  // an X10 mouse report: three bytes follow
        sequence_.clear();
        phase_ = phase::mouse;
        mouse_left_ = 3;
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
    back_to_ground();
    if (const auto scan_code = cursor_key(final_byte)) {
        emit_scan(*scan_code);
        return;
    }
    if (final_byte != '~') return;  // a sequence that is no key (focus, mouse, reports)
    switch (first) {
    case 1:
    case 7: emit_scan(scan::home); return;
    case 2: emit_scan(scan::insert); return;
    case 3: emit_scan(scan::del); return;
    case 4:
    case 8: emit_scan(scan::end); return;
    case 5: emit_scan(scan::page_up); return;
    case 6: emit_scan(scan::page_down); return;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:  // F1-F5 (rxvt F1-F4, xterm F5)
        emit_scan(scan::f1 + (first - 11));
        return;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:  // F6-F10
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
    if (!waiting()) return;
    if (phase_ == phase::text && text_begun_) {
        text_stale_ = true;  // still swallowed, but an Enter now ends it
        return;
    }
    // Esc alone is the Esc key. Esc with one more byte ("[", "O", "]", ...)
    // typed within the wait is an Alt pair: dropped.
    const bool lone_escape = phase_ == phase::escape;
    back_to_ground();
    if (lone_escape) emit_character(key::escape);
}

std::optional<decoded_key> key_decoder::next() {
    if (out_.empty()) return std::nullopt;
    const decoded_key key = out_.front();
    out_.pop_front();
    return key;
}

}  // namespace kestran
