// What the layers beside the console need of it to tell the operator
// something: a line on the device that line output goes to, and a prompt on
// the screen that waits for the operator's answer. The console is the one
// implementation; the database files take it by this interface so that they
// never depend on the console layer.
#pragma once

#include <string>
#include <string_view>

namespace kestran {

// The prompt with which a notice waits for Enter.
inline constexpr std::string_view press_return_to_continue = "PRESS RETURN TO CONTINUE";

class operator_console {
public:
    virtual ~operator_console() = default;
    // Prints the text and a line end where line output goes (the screen, or
    // the printer while it is selected).
    virtual void show_line(std::string_view text) = 0;
    // Prints the prompt on the screen, also while printed output goes to the
    // printer, and reads one line.
    virtual std::string prompt_on_screen(std::string_view prompt) = 0;

protected:
    operator_console() = default;
    operator_console(const operator_console&) = default;
    operator_console& operator=(const operator_console&) = default;
};

}  // namespace kestran
