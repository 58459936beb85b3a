// The list device. Printed listings go to the file named by KESTRAN_PRINTER
// (appended), or, when that value starts with "|", to the standard input of
// that command, started without a shell; unset, they are appended to
// KESTRAN.PRN in the current directory. Bytes go out as printed: CR LF line
// ends, form feeds kept, characters as their code page 437 bytes.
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
};

// The printer the environment names (see above).
std::unique_ptr<printer_port> make_system_printer();

}  // namespace kestran
