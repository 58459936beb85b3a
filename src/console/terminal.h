// The real console backend: the emulated 80 x 25 PC screen shown in a Linux
// terminal through ncursesw, keys read from the terminal and turned into the
// codes the DOS keyboard gave (characters, or scan codes for extended keys).
// Every byte reaches the terminal as a code page 437 glyph, never as a control
// sequence. The terminal is handed back as it was found on every way out:
// restore(), destruction, exit(), SIGINT, SIGTERM, SIGHUP, crashes and every
// other signal that would end the program.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "console/backend.h"

namespace kestran {

// How the terminal shows the PC's sixteen colours.
enum class colour_mode : std::uint8_t {
    monochrome,   // no colours: reverse for a grey background, bold for bright
    ansi8,        // eight colours: bright foregrounds as bold
    ansi16,       // sixteen colours in ANSI order (CGA blue 1 is ANSI 4)
    cga_palette,  // sixteen colours whose values were set to the exact CGA ones
    direct,       // direct colour: the exact CGA values as 0xRRGGBB
};

// The look of one PC attribute byte (bits 0-3 foreground, 4-6 background,
// 7 blink) on a terminal: colour numbers as the terminal counts them.
struct cell_look {
    int foreground = 7;
    int background = 0;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool operator==(const cell_look&) const = default;
};
cell_look attribute_look(std::uint8_t attribute, colour_mode mode);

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
    void emit_character(std::uint8_t code) { emit({key_event::kind::character, code}); }
    void emit_extended(std::uint8_t scan) { emit({key_event::kind::extended, scan}); }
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

// Where the terminal is reached. The defaults are the controlling terminal
// of the program; tests may pass a pseudo-terminal and leave signals alone.
struct terminal_options {
    int input_fd = 0;
    int output_fd = 1;
    bool handle_signals = true;
};

class terminal_backend : public console_backend {
public:
    ~terminal_backend() override;  // restores the terminal
    terminal_backend(const terminal_backend&) = delete;
    terminal_backend& operator=(const terminal_backend&) = delete;

    key_event wait_key(const video_screen& screen, const overlay* graphics) override;
    void flush(const video_screen& screen, const overlay* graphics) override;
    void bell() override;
    void restore() override;

    colour_mode colours() const;
    bool utf8() const;

    struct state;

private:
    friend std::unique_ptr<terminal_backend> make_terminal_backend(const terminal_options& options);
    explicit terminal_backend(std::unique_ptr<state> s);
    std::unique_ptr<state> state_;
};

// Takes over the terminal: raw mode (Ctrl-C arrives as a key), the alternate
// screen, colours. Throws std::runtime_error with a message for the operator
// when the program is not connected to a terminal or a terminal backend is
// already active. Only one may exist at a time.
std::unique_ptr<terminal_backend> make_terminal_backend(const terminal_options& options = {});

}  // namespace kestran
