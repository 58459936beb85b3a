// kestran: the geographic data manager and polygon editor. Wires the real
// terminal, printer, disk and chaining into one program state and runs the
// place loop.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/chain.h"
#include "app/edit_commands.h"
#include "app/places.h"
#include "app/workspace.h"
#include "console/console.h"
#include "console/printer.h"
#include "console/printer_wait.h"
#include "console/terminal.h"
#include "core/error.h"
#include "core/program_folder.h"
#include "core/terminal_text.h"
#include "db/disk.h"
#include "db/record_file.h"
#include "graphics/device.h"

namespace {

constexpr const char* usage =
    "usage: kestran [--help | --version | init NAME]\n"
    "       kestran export OUT [options]   write the database as a GIS layer (GeoPackage, GeoJSON, Shapefile, ...)\n"
    "       kestran import SRC [options]   make the database from a GIS polygon layer\n"
    "       kestran check                  report what does not hold together in the database files\n"
    "       kestran journal [--since TIME] [--area N]   list the saves of the polygon editor\n"
    "       kestran replay FILE [--dry-run]           apply a file of edits as the editor would, all or nothing\n";

constexpr const char* gis_program = "kestran-gis";

int usage_error(const char* argument) {
    std::fprintf(stderr, "kestran: unknown argument '%s'\n%s", kestran::terminal_safe(argument).c_str(), usage);
    return 2;
}

int show_help(int, char**) {
    std::fputs(usage, stdout);
    std::puts(
        "The geographic data manager and polygon editor of the TERVALIX suite.\n"
        "Start it in the folder that holds the QUORIL settings file; with no\n"
        "database defined there yet it starts on the database definition screen.\n"
        "\n"
        "  kestran init NAME   makes a ready workspace in the current folder: a QUORIL\n"
        "                      naming the database NAME. (up to eight letters or digits,\n"
        "                      a drive letter and colon first if wanted) and the bundled\n"
        "                      device list ASSIGN.SYS; an existing QUORIL is never\n"
        "                      replaced, an existing ASSIGN.SYS is kept\n"
        "\n"
        "Environment: KESTRAN_DRIVE_A..KESTRAN_DRIVE_P (folders of DOS drives),\n"
        "KESTRAN_PRINTER (file, or |command, for printed listings), ESCDELAY.\n"
        "Each of export, import and check has its own --help; see also kestran(1).");
    return 0;
}

int show_version(int, char**) {
    std::printf("kestran %s\n", KESTRAN_VERSION);
    return 0;
}

constexpr const char* init_usage =
    "usage: kestran init NAME\n"
    "Makes a ready workspace in the current folder: a QUORIL naming the database NAME. (one to\n"
    "eight letters or digits, a drive letter and colon first if wanted) and the bundled device\n"
    "list ASSIGN.SYS. An existing QUORIL is never replaced, an existing ASSIGN.SYS is kept.\n";

// kestran init NAME
int init_command(int argc, char** argv) {
    if (argc == 3 && (std::strcmp(argv[2], "-h") == 0 || std::strcmp(argv[2], "--help") == 0)) {
        std::fputs(init_usage, stdout);
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "kestran: init takes one database name\n%s", usage);
        return 2;
    }
    kestran::posix_disk disk;
    kestran::record_files files(disk, kestran::drives_from_environment());
    const kestran::workspace_outcome outcome = kestran::init_workspace(files, argv[2]);
    std::fprintf(outcome.status == 0 ? stdout : stderr, "%s\n", kestran::terminal_safe(outcome.message).c_str());
    return outcome.status;
}

// kestran export|import|check ARGS...: the GIS commands live in a program of
// their own, kestran-gis, so that the interactive program never loads GDAL,
// GEOS or PROJ. It is looked for beside this binary (the build tree), then
// where an installation puts it relative to this binary's folder; it runs in
// this process's place with the same arguments, so its output and exit
// status are the command's.
int gis_command(int argc, char** argv) {
    const std::optional<std::filesystem::path> folder = kestran::program_folder();
    if (!folder) {
        std::fprintf(stderr, "kestran %s: the GIS commands cannot be found: the system does not say where kestran is\n",
                     argv[1]);
        return 1;
    }
    const std::filesystem::path candidates[] = {*folder / gis_program, *folder / KESTRAN_GIS_FROM_BIN / gis_program};
    for (const std::filesystem::path& candidate : candidates) {
        if (::access(candidate.c_str(), X_OK) != 0) continue;
        std::vector<char*> words{const_cast<char*>(candidate.c_str())};
        words.insert(words.end(), argv + 1, argv + argc);
        words.push_back(nullptr);
        // The GIS program takes the file-size limit as this one does.
        kestran::give_back_file_size_limit_signal();
        ::execv(candidate.c_str(), words.data());
        const int error = errno;
        std::fprintf(stderr, "kestran %s: cannot start %s: %s\n", argv[1],
                     kestran::terminal_safe(candidate.string()).c_str(), std::strerror(error));
        return 1;
    }
    std::fprintf(stderr, "kestran %s: the GIS commands are not installed: no %s in %s or %s\n", argv[1], gis_program,
                 kestran::terminal_safe(candidates[0].parent_path().string()).c_str(),
                 kestran::terminal_safe(candidates[1].parent_path().lexically_normal().string()).c_str());
    return 1;
}

// kestran journal|replay ARGS...: the edit journal's commands, on the
// database files alone (no terminal, no GIS code).
int edit_command(int argc, char** argv) {
    const std::vector<std::string> args(argv + 2, argv + argc);
    kestran::posix_disk disk;
    kestran::record_files files(disk, kestran::drives_from_environment());
    const bool journal = std::strcmp(argv[1], "journal") == 0;
    const kestran::command_outcome outcome =
        journal ? kestran::journal_command(files, args) : kestran::replay_command(files, args);
    std::fputs(outcome.out.c_str(), stdout);
    std::fputs(outcome.err.c_str(), stderr);
    return outcome.status;
}

// The subcommands, by their first argument; each gets the whole command line.
struct subcommand {
    const char* name;
    int (*run)(int argc, char** argv);
};
constexpr subcommand subcommands[] = {
    {"--help", show_help},   {"--version", show_version}, {"init", init_command},    {"export", gis_command},
    {"import", gis_command}, {"check", gis_command},      {"journal", edit_command}, {"replay", edit_command},
};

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
    // The file-size limit is a full disk for every writer, the subcommands'
    // included; before the terminal takes its signals, as it leaves an
    // ignored one alone.
    kestran::take_file_size_limit_as_disk_full();
    if (argc > 1) {
        for (const subcommand& command : subcommands) {
            if (std::strcmp(argv[1], command.name) == 0) return command.run(argc, argv);
        }
        return usage_error(argv[1]);
    }

    std::unique_ptr<kestran::terminal_backend> terminal;
    try {
        terminal = kestran::make_terminal_backend();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", kestran::terminal_safe(e.what()).c_str());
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
    state.graphics.label_names = kestran::label_names_from_environment();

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
    if (!state.farewell.empty())
        std::fprintf(status == 0 ? stdout : stderr, "%s\n", kestran::terminal_safe(state.farewell).c_str());
    return status;
}
