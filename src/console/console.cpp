/*
 * Lets code that knows only operator_console print lines and ask questions here.
 */
#include "console/console.h"

#include "console/keyboard.h"
#include "console/output.h"

namespace kestran {

void console::show_line(std::string_view text) { print_line(*this, text); }

std::string console::prompt_on_screen(std::string_view prompt) {
    const bool printing = printer_selected;
    if (printing) select_printer(*this, false);
    // The destructor selects the printer again even when input_line throws, as with break_request
    // on Ctrl-C.
    struct back_to_printer {
        console& con;
        bool printing;
        ~back_to_printer() {
            if (printing) con.printer_selected = true;
        }
    } restore{*this, printing};
    return input_line(*this, prompt);
}

}  // namespace kestran
