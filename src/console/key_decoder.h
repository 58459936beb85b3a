// The key decoder: the bytes a terminal sends turned into the keys the DOS
// keyboard gave (characters, or scan codes for extended keys). Pure: no
// clock, no terminal; the caller reports when the short wait after an Esc ran
// out.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "console/backend.h"

namespace kestran {

// One key decoded from the terminal, or a typed character that code page 437
// does not have (refused: the backend rings the bell and delivers nothing).
struct decoded_key {
    key_event key;
    bool refused = false;
};

// Turns the bytes a terminal sends into keys. The function and cursor key
// sequences of xterm, rxvt and the Linux console are all understood, whatever
// the terminal type says. A lone Esc is held until either more bytes of a
// sequence come or the caller reports that the short wait ran out.
class key_decoder {
public:
    explicit key_decoder(bool utf8 = true) : utf8_(utf8) {}
    void feed(std::uint8_t byte);
    // No further byte came within the Esc wait: a held Esc is a key of its own.
    void timeout_elapsed();
    // True while bytes are held for the rest of a sequence.
    bool waiting() const { return escape_ || utf8_needed_ > 0; }
    std::optional<decoded_key> next();

private:
    void ground(std::uint8_t byte);
    void escape_byte(std::uint8_t byte);
    void finish_csi();
    void emit(key_event key) { out_.push_back({key, false}); }
    void emit_character(int code) { emit({key_event::kind::character, static_cast<std::uint8_t>(code)}); }
    void emit_scan(int scan_code) { emit({key_event::kind::extended, static_cast<std::uint8_t>(scan_code)}); }
    void refuse() { out_.push_back({{}, true}); }

    bool utf8_ = true;
    bool escape_ = false;
    std::string sequence_;  // bytes after the Esc
    bool overlong_ = false;  // the sequence outgrew any key: swallowed to its end
    int utf8_needed_ = 0;
    int utf8_length_ = 0;
    char32_t utf8_value_ = 0;
    std::deque<decoded_key> out_;
};

}  // namespace kestran
