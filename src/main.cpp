// kestran: the geographic data manager and polygon editor. Wires the real
// terminal, printer, disk and chaining into one program state and runs the
// place loop.
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "app/chain.h"
#include "app/places.h"
#include "console/console.h"
#include "console/printer.h"
#include "console/printer_wait.h"
#include "console/terminal.h"
#include "core/error.h"
#include "db/disk.h"
#include "db/record_file.h"

namespace {

int usage_error(const char* argument) {
    std::fprintf(stderr, "kestran: unknown argument '%s'\nusage: kestran [--help | --version]\n", argument);
    return 2;
}

// Closes every file and ends the print job on a way out that is not one of
// the program's own endings (a break, a terminal gone away).
void close_everything(kestran::program_state& s) {
    try {
        kestran::close_all(s.files);
    } catch (const kestran::failure&) {
    }
    try {
        s.con.printer->close();
    } catch (const kestran::failure&) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        if (std::strcmp(argv[1], "--help") == 0) {
            std::puts("usage: kestran [--help | --version]\n"
                      "The geographic data manager and polygon editor of the TERVALIX suite.\n"
                      "Start it in the folder that holds the QUORIL settings file; with no\n"
                      "database defined there yet it starts on the database definition screen.\n"
                      "Environment: KESTRAN_DRIVE_A..KESTRAN_DRIVE_P (folders of DOS drives),\n"
                      "KESTRAN_PRINTER (file, or |command, for printed listings), ESCDELAY.");
            return 0;
        }
        if (std::strcmp(argv[1], "--version") == 0) {
            std::printf("kestran %s\n", KESTRAN_VERSION);
            return 0;
        }
        return usage_error(argv[1]);
    }

    // Before the terminal takes its signals: it leaves an ignored one alone.
    kestran::take_file_size_limit_as_disk_full();
    std::unique_ptr<kestran::terminal_backend> terminal;
    try {
        terminal = kestran::make_terminal_backend();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    kestran::console con;
    con.backend = terminal.get();
    kestran::console_printer_waiter printer_waiter(con);
    const std::unique_ptr<kestran::printer_port> printer = kestran::make_system_printer(&printer_waiter);
    con.printer = printer.get();
    kestran::posix_disk disk;
    kestran::record_files files(disk, kestran::drives_from_environment());
    kestran::exec_chainer chainer;
    kestran::program_state state(con, files, chainer);

    int status = 0;
    try {
        status = kestran::run_program(state);
    } catch (const kestran::break_request&) {
        close_everything(state);
        status = 130;
    } catch (const kestran::input_ended&) {
        close_everything(state);
        status = 1;
    }
    terminal->flush(con.screen, nullptr);
    terminal->restore();
    // The last words of the program stay readable once the terminal is back.
    if (!state.farewell.empty()) std::fprintf(status == 0 ? stdout : stderr, "%s\n", state.farewell.c_str());
    return status;
}
