#include "console/keyboard.h"

#include "console/keys.h"
#include "console/output.h"

namespace kestran {
namespace {

constexpr std::size_t max_line_length = 254;

key_event next_event(console& con) {
    const overlay* graphics = con.graphics ? &*con.graphics : nullptr;
    const key_event event = con.backend->wait_key(con.screen, graphics);
    if (event.type == key_event::kind::end_of_input) throw input_ended{};
    return event;
}

// Echo of line input always goes to the screen, also while printed output
// is selected: the operator answers at the console.
void echo(console& con, std::string_view bytes) {
    console_write(con, bytes);
    con.screen_column += static_cast<int>(bytes.size());
}

void erase_typed(console& con, std::string& line, std::size_t count) {
    for (std::size_t i = 0; i < count && !line.empty(); ++i) {
        line.pop_back();
        console_write(con, "\b \b");
        --con.screen_column;
    }
}

// DOS buffered line input: printable characters echoed, Backspace removes
// the last one, Esc clears the line, Enter ends it; a full line rings the
// bell. Extended keys have no meaning here and are ignored. Ctrl-C breaks.
std::string read_console_line(console& con) {
    std::string line;
    for (;;) {
        const key_event event = next_event(con);
        if (event.type == key_event::kind::interrupt) {
            echo(con, "^C\r\n");
            con.screen_column = 1;
            throw break_request{};
        }
        if (event.type != key_event::kind::character) continue;
        const std::uint8_t c = event.code;
        if (c == key::enter) break;
        if (c == key::backspace || c == key::del) {
            erase_typed(con, line, 1);
        } else if (c == key::escape) {
            erase_typed(con, line, line.size());
        } else if (c >= key::space) {
            if (line.size() >= max_line_length) {
                con.backend->bell();
                continue;
            }
            line.push_back(static_cast<char>(c));
            echo(con, std::string_view(line).substr(line.size() - 1));
        }
    }
    console_write(con, "\r\n");
    con.screen_column = 1;
    return line;
}

void show_prompt(console& con, std::string_view prompt) {
    echo(con, prompt);
    echo(con, " ");
}

}  // namespace

int read_key(console& con) {
    const key_event event = next_event(con);
    // No Ctrl-C check here: a break at a single key is the character 3.
    if (event.type == key_event::kind::interrupt) return key::ctrl_c;
    return event.code;
}

std::string input_line(console& con, std::string_view prompt) {
    show_prompt(con, prompt);
    return read_console_line(con);
}

bool split_fields(std::string_view line, int n, std::vector<std::string>& fields) {
    fields.clear();
    if (line.empty()) return false;
    std::size_t i = 0;
    for (;;) {
        while (i < line.size() && line[i] == ' ') ++i;
        std::string field;
        if (i < line.size() && line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                field.push_back(line[i++]);
            }
            if (!closed) return false;
            while (i < line.size() && line[i] == ' ') ++i;
            if (i < line.size() && line[i] != ',') return false;
        } else {
            while (i < line.size() && line[i] != ',') field.push_back(line[i++]);
        }
        fields.push_back(std::move(field));
        if (i >= line.size()) break;
        ++i;  // the comma
    }
    return static_cast<int>(fields.size()) == n;
}

namespace {

// Lines read until one splits into n fields; an empty line gives one empty
// field when `empty_taken`.
std::vector<std::string> read_fields(console& con, std::string_view prompt, int n, bool empty_taken) {
    show_prompt(con, prompt);
    std::vector<std::string> fields;
    for (;;) {
        const std::string line = read_console_line(con);
        if (line.empty() && empty_taken) return {std::string()};
        if (split_fields(line, n, fields)) return fields;
        echo(con, "improper input - reenter");
        console_write(con, "\r\n");
        con.screen_column = 1;
    }
}

}  // namespace

std::vector<std::string> input_fields(console& con, std::string_view prompt, int n) {
    return read_fields(con, prompt, n, false);
}

std::string input_field(console& con, std::string_view prompt) { return read_fields(con, prompt, 1, true).front(); }

std::string upper_case(std::string_view answer) {
    std::string text(answer);
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace kestran
