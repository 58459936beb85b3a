// The key decoder, fed bytes with time. The input's first byte chooses how
// the rest is read.
//
// Raw bytes (first byte even): each byte is fed, except that 0xFF stands for
// the Esc wait running out (0xFF 0xFF feeds the byte 0xFF). A byte gives at
// most two keys; a wait running out while nothing is held changes nothing;
// whatever came before, an Esc and the wait bring the operator back, so that
// the next letter typed is that letter alone.
//
// Keys and sequences (first byte odd): the rest chooses a stream of typed
// characters, the sequences of known keys, sequences that are no key
// (unknown CSI and SS3 sequences, OSC, DCS, APC, PM and SOS strings, Alt
// pairs, X10 mouse reports, control sequences begun by the C1 character CSI)
// and lone Esc keys followed by the wait. The keys decoded are
// exactly the keys typed: an unknown sequence gives nothing and never leaks
// into the typed text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_decoder.h"
#include "console/keys.h"
#include "core/cp437.h"
#include "fuzz_support.h"

namespace kestran::fuzzing {
namespace {

constexpr std::uint8_t wait_marker = 0xFF;

// Keys as short words: c13 a character, e59 an extended key, int a break,
// bell a refused character.
std::string word(const decoded_key& d) {
    if (d.refused) return "bell";
    if (d.key.type == key_event::kind::interrupt) return "int";
    return (d.key.type == key_event::kind::extended ? "e" : "c") + std::to_string(d.key.code);
}

std::string character(int code) { return "c" + std::to_string(code); }

void drain(key_decoder& decoder, std::vector<std::string>& out) {
    while (const auto d = decoder.next()) out.push_back(word(*d));
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += w + " ";
    return out;
}

void raw_bytes(const std::uint8_t* data, std::size_t size) {
    // The stream as the decoder sees it: bytes, and -1 for the wait running out.
    std::vector<int> events;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != wait_marker) {
            events.push_back(data[i]);
        } else if (i + 1 < size && data[i + 1] == wait_marker) {
            events.push_back(wait_marker);
            ++i;
        } else {
            events.push_back(-1);
        }
    }
    key_decoder plain;
    key_decoder extra_waits;
    std::vector<std::string> plain_keys;
    std::vector<std::string> extra_keys;
    for (const int e : events) {
        if (e < 0) {
            plain.timeout_elapsed();
            extra_waits.timeout_elapsed();
        } else {
            plain.feed(static_cast<std::uint8_t>(e));
            extra_waits.feed(static_cast<std::uint8_t>(e));
        }
        if (!extra_waits.waiting()) extra_waits.timeout_elapsed();
        drain(plain, plain_keys);
        drain(extra_waits, extra_keys);
    }
    FUZZ_EXPECT(plain_keys.size() <= events.size() * 2, "a byte gives at most two keys");
    FUZZ_EXPECT(plain_keys == extra_keys, "a wait running out while nothing is held changes nothing",
                joined(plain_keys) + "/ " + joined(extra_keys));
    plain.timeout_elapsed();
    FUZZ_EXPECT(!plain.waiting(), "nothing is held once the wait has run out");
    plain.feed(key::escape);
    plain.timeout_elapsed();
    drain(plain, plain_keys);
    plain.feed('q');
    std::vector<std::string> after;
    drain(plain, after);
    FUZZ_EXPECT(after == std::vector<std::string>{character('q')},
                "after Esc and the wait a letter is that letter alone", joined(after));
}

struct known_key {
    const char* bytes;
    const char* word;
};

// Sequences of xterm, rxvt and the Linux console and the keys they are.
constexpr known_key known_keys[] = {
    {"\x1bOP", "e59"},    {"\x1bOQ", "e60"},    {"\x1bOR", "e61"},   {"\x1bOS", "e62"},  {"\x1b[11~", "e59"},
    {"\x1b[15~", "e63"},  {"\x1b[17~", "e64"},  {"\x1b[21~", "e68"}, {"\x1b[[A", "e59"}, {"\x1b[[E", "e63"},
    {"\x1b[1;2P", "e59"}, {"\x1b[A", "e72"},    {"\x1b[B", "e80"},   {"\x1b[C", "e77"},  {"\x1b[D", "e75"},
    {"\x1bOA", "e72"},    {"\x1b[1;5A", "e72"}, {"\x1b[H", "e71"},   {"\x1b[F", "e79"},  {"\x1bOH", "e71"},
    {"\x1b[1~", "e71"},   {"\x1b[4~", "e79"},   {"\x1b[2~", "e82"},  {"\x1b[3~", "e83"}, {"\x1b[5~", "e73"},
    {"\x1b[6~", "e81"},   {"\x1bOM", "c13"},    {"\x1bOp", "c48"},   {"\x1bOy", "c57"},  {"\x1bOl", "c44"},
};

// Final bytes of control sequences that are no key.
constexpr std::string_view no_key_finals = "abcdefghijklmnopqrstuvwxyz@`{|}GIJKLNTXZ";
// Numbers of "ESC [ n ~" that are no key.
constexpr int no_key_numbers[] = {0, 9, 10, 16, 22, 25, 26, 28, 29, 31, 32, 33, 34, 99, 200, 201, 1000};

class token_reader {
public:
    token_reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

std::string body(token_reader& in, int low, int high) {
    std::string text;
    const std::size_t length = in.byte() % 24;
    for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>(low + in.byte() % (high - low + 1)));
    return text;
}

void keys_and_sequences(const std::uint8_t* data, std::size_t size) {
    token_reader in(data, size);
    key_decoder decoder;
    std::vector<std::string> expected;
    std::vector<std::string> got;
    std::string fed;  // for the report
    auto feed = [&](const std::string& bytes) {
        for (const char b : bytes) decoder.feed(static_cast<std::uint8_t>(b));
        fed += bytes;
    };
    while (in.more()) {
        const std::uint8_t kind = in.byte();
        switch (kind % 13) {
        case 0: {  // a printable character
            const auto c = static_cast<char>(0x20 + in.byte() % 0x5F);
            feed(std::string(1, c));
            expected.push_back(character(static_cast<unsigned char>(c)));
            break;
        }
        case 1: {  // control keys
            static constexpr std::string_view controls = "\r\n\x7f\b\t\x03";
            static const char* const words[] = {"c13", "c13", "c8", "c8", "c9", "int"};
            const std::size_t which = in.byte() % controls.size();
            feed(std::string(1, controls[which]));
            expected.emplace_back(words[which]);
            break;
        }
        case 2: {  // a known key
            const known_key& k = known_keys[in.byte() % std::size(known_keys)];
            feed(k.bytes);
            expected.emplace_back(k.word);
            break;
        }
        case 3: {  // a control sequence that is no key
            std::string sequence = "\x1b[";
            if (in.byte() % 2 == 1) sequence.push_back("?<=>"[in.byte() % 4]);
            sequence += body(in, '0', ';');
            sequence += body(in, ' ', '/').substr(0, 2);
            sequence.push_back(no_key_finals[in.byte() % no_key_finals.size()]);
            feed(sequence);
            break;
        }
        case 4:  // a numbered key that is no key
            feed("\x1b[" + std::to_string(no_key_numbers[in.byte() % std::size(no_key_numbers)]) + "~");
            break;
        case 5:  // an operating system command, ended by BEL or by ST
            feed("\x1b]" + body(in, ' ', 0xFF) + (in.byte() % 2 == 0 ? "\x07" : "\x1b\\"));
            break;
        case 6: {  // a device control, application program, privacy message or string
            static const char* const introducers[] = {"\x1bP", "\x1b_", "\x1b^", "\x1bX"};
            feed(std::string(introducers[in.byte() % 4]) + body(in, ' ', 0xFF) + "\x1b\\");
            break;
        }
        case 7:  // an SS3 sequence that is no key
            feed(std::string("\x1bO") + static_cast<char>('a' + in.byte() % 9));
            break;
        case 8:  // Esc on its own: the wait runs out
            feed("\x1b");
            decoder.timeout_elapsed();
            expected.push_back(character(key::escape));
            break;
        case 9: {  // Alt with a key: Esc and a character typed together
            const auto c = static_cast<char>(0x20 + in.byte() % 0x5F);
            if (std::string_view("[O]P_^X").find(c) != std::string_view::npos) break;
            feed(std::string("\x1b") + c);
            break;
        }
        case 10: {  // an X10 mouse report: three bytes of any value
            std::string report = "\x1b[M";
            for (int i = 0; i < 3; ++i) report.push_back(static_cast<char>(in.byte()));
            feed(report);
            break;
        }
        case 11: {  // a control sequence begun by CSI as one UTF-8 character
            std::string sequence = "\xc2\x9b" + body(in, '0', ';');
            sequence.push_back(no_key_finals[in.byte() % no_key_finals.size()]);
            feed(sequence);
            break;
        }
        default:  // the wait runs out between keys
            decoder.timeout_elapsed();
            break;
        }
        drain(decoder, got);
        FUZZ_EXPECT(!decoder.waiting(), "nothing is held after a whole key or sequence", shown(fed));
    }
    FUZZ_EXPECT(got == expected, "the keys decoded are exactly the keys typed",
                shown(fed) + "\nexpected " + joined(expected) + "\ngot      " + joined(got));
}

}  // namespace
}  // namespace kestran::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    if (data[0] % 2 == 0) kestran::fuzzing::raw_bytes(data + 1, size - 1);
    else kestran::fuzzing::keys_and_sequences(data + 1, size - 1);
    return 0;
}
