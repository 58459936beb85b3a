// The list device. Printed listings go to the file named by KESTRAN_PRINTER
// (appended), or, when that value starts with "|", to the standard input of
// that command, started without a shell; unset, they are appended to
// KESTRAN.PRN in the current directory. Bytes go out as printed: CR LF line
// ends, form feeds kept, characters as their code page 437 bytes.
//
// Every failure of the device is "PF", whatever the destination: a file that
// cannot be opened or written, a FIFO that nobody reads (found out at once,
// never waited on for longer than a moment), a reader or a print command
// that goes away (a broken pipe never ends the program), a print command
// that cannot be started or ends badly. A destination that keeps the program
// waiting (a full pipe, a print command that has not finished) is waited on
// through a printer_waiter, which says so on the screen and lets the
// operator's Ctrl-C, or a signal that ends the program, cancel the job: the
// command is ended and the job fails with "PF".
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace kestran {

class printer_port {
public:
    virtual ~printer_port() = default;
    // Writes bytes to the list device; a device that cannot be opened or
    // written fails with "PF".
    virtual void write(std::string_view bytes) = 0;
    // Ends the current print job (closes the file or the command's input).
    virtual void close() {}
    // Where the listings go, as the operator is told: the file's name, or
    // the print command as the environment gives it.
    [[nodiscard]] virtual std::string destination() const { return "THE PRINTER"; }
};

// How the printer waits for a destination that is not ready.
class printer_waiter {
public:
    enum class outcome : unsigned char { ready, timed_out, cancelled };
    virtual ~printer_waiter() = default;
    // Waits until `fd` is ready for the poll(2) `events` (a negative fd: only
    // for the time), for at most `timeout_ms` (negative: no limit). A
    // non-empty `note` is shown while the wait lasts. Cancelled when the
    // operator breaks or the program is asked to end.
    virtual outcome wait(int fd, short events, int timeout_ms, std::string_view note) = 0;
};

// Waits with poll(2) alone: nothing shown, never cancelled.
class plain_printer_waiter : public printer_waiter {
public:
    outcome wait(int fd, short events, int timeout_ms, std::string_view note) override;
};

// The printer the environment names (see above), waiting through `waiter`
// (not owned; a plain_printer_waiter when null).
std::unique_ptr<printer_port> make_system_printer(printer_waiter* waiter = nullptr);

}  // namespace kestran
