// The printer's waits on the console: while the printer waits for its
// destination (a full pipe, a print command that has not finished) the
// bottom row of the screen says so, and the operator's Ctrl-C, or a signal
// that asks the program to end, cancels the job. Keys typed meanwhile are
// kept for the program's next key wait. Afterwards the row is as it was.
#pragma once

#include "console/console.h"
#include "console/printer.h"

namespace kestran {

class console_printer_waiter : public printer_waiter {
public:
    explicit console_printer_waiter(console& con) : con_(con) {}
    outcome wait(int fd, short events, int timeout_ms, std::string_view note) override;

private:
    console& con_;
};

}  // namespace kestran
