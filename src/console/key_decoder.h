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
#include "console/keys.h"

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
// sequence come or the caller reports that the short wait ran out; only an Esc
// that stood alone through the wait is the Esc key. Everything else that
// starts with Esc is swallowed whole and never becomes typed text: control
// sequences (CSI, SS3) that are no key, the strings of OSC, DCS, APC, PM and
// SOS up to their end (BEL or ST; CAN and SUB cancel them; Ctrl-C still
// breaks), the three bytes after an X10 mouse report (Esc [ M) and the
// Esc-and-key pairs that Alt gives. The same controls written as single C1
// characters (CSI as U+009B, and the rest) are taken as their Esc forms;
// other C1 characters are dropped. A string whose bytes stopped for the Esc
// wait has been cut off: an Enter typed after it ends it and is Enter.
class key_decoder {
public:
    explicit key_decoder(bool utf8 = true) : utf8_(utf8) {}
    void feed(std::uint8_t byte);
    // No further byte came within the Esc wait: a held Esc is a key of its
    // own, an Esc with one more byte is an Alt pair (dropped), a character
    // broken off is refused. A control sequence or a string that has begun
    // is still swallowed to its end when the rest comes later.
    void timeout_elapsed();
    // True while held bytes wait for the short wait to decide what they are.
    bool waiting() const;
    std::optional<decoded_key> next();

private:
    enum class phase : std::uint8_t {
        ground,
        escape,       // Esc seen, nothing after it yet
        csi,          // Esc [ and what followed
        linux_key,    // Esc [ [, the Linux console's function keys
        ss3,          // Esc O and what followed
        text,         // the body of an OSC, DCS, APC, PM or SOS string
        text_escape,  // Esc inside such a body: a backslash ends the string
        mouse,        // the three bytes of an X10 mouse report
    };

    void ground(std::uint8_t byte);
    void escape_byte(std::uint8_t byte);
    void csi_byte(std::uint8_t byte);
    void ss3_byte(std::uint8_t byte);
    void text_byte(std::uint8_t byte);
    void c1_control(char32_t control);
    void begin_string();
    void finish_csi();
    void finish_ss3();
    void back_to_ground();
    void emit(key_event key) { out_.push_back({key, false}); }
    void emit_character(int code);
    void emit_scan(int scan_code) { emit({key_event::kind::extended, static_cast<std::uint8_t>(scan_code)}); }
    void emit_break() { emit({key_event::kind::interrupt, key::ctrl_c}); }
    void refuse();

    bool utf8_ = true;
    phase phase_ = phase::ground;
    std::string sequence_;     // bytes after the Esc of a control sequence
    bool overlong_ = false;    // the sequence outgrew any key: swallowed to its end
    bool text_begun_ = false;  // a string has bytes beyond its introducer
    bool text_stale_ = false;  // the Esc wait ran out inside a string
    int mouse_left_ = 0;       // bytes of a mouse report still to swallow
    bool alt_ = false;         // the character being decoded came with Alt: dropped
    int utf8_needed_ = 0;
    int utf8_length_ = 0;
    char32_t utf8_value_ = 0;
    std::deque<decoded_key> out_;
};

}  // namespace kestran
