#include "console/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "console/message_row.h"
#include "console/printer_wait.h"
#include "core/error.h"
#include "support/headless.h"
#include "support/scratch_folder.h"

namespace kestran {
namespace {

namespace fs = std::filesystem;

class system_printer_test : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("KESTRAN_PRINTER");
        if (old != nullptr) saved_ = old;
        had_ = old != nullptr;
    }
    void TearDown() override {
        if (had_) setenv("KESTRAN_PRINTER", saved_.c_str(), 1);
        else unsetenv("KESTRAN_PRINTER");
    }
    std::unique_ptr<printer_port> printer_for(const std::string& destination, printer_waiter* waiter = nullptr) {
        setenv("KESTRAN_PRINTER", destination.c_str(), 1);
        return make_system_printer(waiter);
    }
    static std::string contents(const fs::path& path) { return file_bytes(path); }
    // A print command: a shell script `name` in the scratch folder running
    // `body`, as KESTRAN_PRINTER names it ("|" and its path).
    std::string script_command(const std::string& name, const std::string& body) const {
        const fs::path script = dir_ / name;
        std::ofstream(script) << "#!/bin/sh\n" << body;
        fs::permissions(script, fs::perms::owner_all);
        return "|" + script.string();
    }

    scratch_folder scratch_;
    const fs::path& dir_ = scratch_.path;
    std::string saved_;
    bool had_ = false;
};

// Every byte value the console layer may print, line ends and form feed included.
const std::string listing = std::string("HEADING\r\n\f") + '\0' + "\xCD\xCD\xFF\r\n";

// Where listings go, as the operator is told: the file or the command as
// named, KESTRAN.PRN when nothing is; a message shows printable ASCII only.
TEST_F(system_printer_test, tells_where_the_listings_go) {
    struct destination_case {
        std::string named;
        std::string told;
    };
    const destination_case cases[] = {
        {"", "KESTRAN.PRN"},
        {"/tmp/listing.txt", "/tmp/listing.txt"},
        {"|lpr -P hall", "|lpr -P hall"},
        {"caf\xC3\xA9\n", "caf???"},
    };
    for (const destination_case& c : cases) {
        const std::unique_ptr<printer_port> printer = printer_for(c.named);
        headless_console h;
        h.con.printer = printer.get();
        EXPECT_EQ(printout_destination(h.con), c.told) << c.named;
    }
}

TEST_F(system_printer_test, appends_jobs_to_the_named_file) {
    const fs::path file = dir_ / "LIST.PRN";
    std::ofstream(file, std::ios::binary) << "OLD";
    auto printer = printer_for(file.string());
    printer->write(listing);
    printer->close();
    printer->write("NEXT JOB");
    printer->close();
    EXPECT_EQ(contents(file), "OLD" + listing + "NEXT JOB");
}

TEST_F(system_printer_test, without_a_name_appends_to_kestran_prn_here) {
    const fs::path before = fs::current_path();
    fs::current_path(dir_);
    unsetenv("KESTRAN_PRINTER");
    {
        auto printer = make_system_printer();
        printer->write(listing);
        printer->close();
    }
    setenv("KESTRAN_PRINTER", "", 1);
    make_system_printer()->write("X");
    fs::current_path(before);
    EXPECT_EQ(contents(dir_ / "KESTRAN.PRN"), listing + "X");
}

TEST_F(system_printer_test, feeds_a_command_started_without_a_shell) {
    // The ";" is part of the file name: no shell ever reads the command.
    const fs::path out = dir_ / "out;touch";
    auto printer = printer_for("|tee  " + out.string());
    printer->write(listing);
    printer->write("MORE");
    printer->close();
    EXPECT_EQ(contents(out), listing + "MORE");
    EXPECT_FALSE(fs::exists("touch"));
}

TEST_F(system_printer_test, faults_are_reported_as_pf) {
    const std::vector<std::string> destinations = {
        (dir_ / "no-such-folder" / "LIST.PRN").string(),
        "|kestran-no-such-print-command",
        "|",
        "|   ",
        "|false",
        "|true",  // stops reading: the pipe breaks, the program lives on
    };
    const std::string big(1 << 20, 'x');
    for (const std::string& destination : destinations) {
        auto printer = printer_for(destination);
        try {
            printer->write(big);
            printer->close();
            ADD_FAILURE() << destination << " was taken as printed";
        } catch (const failure& f) {
            EXPECT_EQ(f.code(), "PF") << destination;
            EXPECT_EQ(f.location() & 0xFF00, 0x0200) << destination;
        }
    }
}

// The outcome of a print job: "PRINTED", or the code it failed with.
std::string job_outcome(printer_port& printer, const std::vector<std::string>& writes) {
    try {
        for (const std::string& bytes : writes) printer.write(bytes);
        printer.close();
        return "PRINTED";
    } catch (const failure& f) {
        return f.code();
    }
}

// Runs `job` in a child process and waits for it, at most ten seconds: the
// result is what the job returned, "HUNG" when it had to be killed, or
// "SIGNAL n" when a signal ended it.
std::string bounded(const std::function<std::string()>& job) {
    std::array<int, 2> ends{};
    if (::pipe(ends.data()) != 0) return "NO PIPE";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        const std::string result = job();
        [[maybe_unused]] const ssize_t n = ::write(ends[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(ends[1]);
    std::string result;
    pollfd watched{ends[0], POLLIN, 0};
    for (;;) {
        if (::poll(&watched, 1, 10000) <= 0) {
            ::kill(child, SIGKILL);
            result = "HUNG";
            break;
        }
        std::array<char, 256> buffer{};
        const ssize_t n = ::read(ends[0], buffer.data(), buffer.size());
        if (n <= 0) break;
        result.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status) && result != "HUNG") return "SIGNAL " + std::to_string(WTERMSIG(status));
    return result;
}

// Answers the printer's waits as an operator would who waits a moment and
// then breaks: a wait without a note really waits (shortly); a wait with the
// note is cancelled at once.
struct breaking_operator : printer_waiter {
    std::vector<std::string> notes;
    outcome wait(int fd, short events, int timeout_ms, std::string_view note) override {
        notes.emplace_back(note);
        if (!note.empty()) return outcome::cancelled;
        return plain_printer_waiter().wait(fd, events, std::min(timeout_ms, 300), note);
    }
};

bool process_exists(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

TEST_F(system_printer_test, a_fifo_that_nobody_reads_fails_at_once) {
    const fs::path fifo = dir_ / "LPT1";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(bounded([&] { return job_outcome(*printer_for(fifo.string()), {listing}); }), "PF");
}

TEST_F(system_printer_test, a_fifo_reader_that_goes_away_is_pf_not_a_signal) {
    const fs::path fifo = dir_ / "LPT1";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string got = bounded([&]() -> std::string {
        signal(SIGPIPE, SIG_DFL);  // as a program that has not touched it
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        if (reader < 0) return "NO READER";
        auto printer = printer_for(fifo.string());
        printer->write("FIRST LINE\r\n");
        std::array<char, 64> buffer{};
        const ssize_t n = ::read(reader, buffer.data(), buffer.size());
        const std::string first(buffer.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
        ::close(reader);
        std::string code = "PRINTED";
        try {
            printer->write("SECOND LINE\r\n");
        } catch (const failure& f) {
            code = f.code();
        }
        struct sigaction now = {};
        sigaction(SIGPIPE, nullptr, &now);
        const bool restored = now.sa_handler == SIG_DFL;
        return first + code + (restored ? " RESTORED" : " STILL IGNORED");
    });
    EXPECT_EQ(got, "FIRST LINE\r\nPF RESTORED");
}

TEST_F(system_printer_test, a_fifo_whose_reader_stops_reading_can_be_cancelled) {
    const fs::path fifo = dir_ / "LPT1";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string got = bounded([&]() -> std::string {
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        if (reader < 0) return "NO READER";
        breaking_operator operator_;
        auto printer = printer_for(fifo.string(), &operator_);
        const std::string code = job_outcome(*printer, {std::string(1 << 20, 'x')});
        ::close(reader);
        return code + " " + std::to_string(operator_.notes.size()) + " " + operator_.notes.back();
    });
    EXPECT_EQ(got, "PF 2 WAITING FOR THE PRINTER - CTRL-C CANCELS THE LISTING");
}

// A FIFO whose reader is not there yet when the job starts, and opens it
// while the printer waits for one (at the second of its short waits): the
// job goes to the reader whole.
TEST_F(system_printer_test, a_fifo_whose_reader_opens_during_the_wait_gets_the_job) {
    const fs::path fifo = dir_ / "LPT1";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string got = bounded([&]() -> std::string {
        struct late_reader : printer_waiter {
            std::string path;
            int reader = -1;
            int waits = 0;
            outcome wait(int fd, short events, int timeout_ms, std::string_view note) override {
                if (fd < 0 && ++waits == 2) reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
                return plain_printer_waiter().wait(fd, events, timeout_ms, note);
            }
        } late;
        late.path = fifo.string();
        const std::string code = job_outcome(*printer_for(fifo.string(), &late), {listing});
        std::string bytes;
        std::array<char, 256> buffer{};
        for (ssize_t n = 0; late.reader >= 0 && (n = ::read(late.reader, buffer.data(), buffer.size())) > 0;)
            bytes.append(buffer.data(), static_cast<std::size_t>(n));
        if (late.reader >= 0) ::close(late.reader);
        return code + " after " + std::to_string(late.waits) + " waits: " + bytes;
    });
    EXPECT_EQ(got, "PRINTED after 2 waits: " + listing);
}

// A print command that takes the whole listing and then ends with a failing
// status has not printed it: "PF".
TEST_F(system_printer_test, a_command_that_reads_the_listing_and_fails_is_pf) {
    const fs::path out = dir_ / "taken";
    auto printer = printer_for(script_command("fails.sh", "cat >" + out.string() + "\nexit 3\n"));
    EXPECT_EQ(job_outcome(*printer, {listing, "MORE"}), "PF");
    EXPECT_EQ(contents(out), listing + "MORE");
}

class print_command_test : public system_printer_test {
protected:
    // A print command that takes the listing and then never ends; it leaves
    // its process id in a file.
    std::string never_ending_command() {
        return script_command("never.sh", "echo $$ >" + (dir_ / "pid").string() + "\ncat >/dev/null\nexec sleep 30\n");
    }
    pid_t command_pid() {
        for (int i = 0; i < 200 && contents(dir_ / "pid").empty(); ++i) ::usleep(10000);
        return static_cast<pid_t>(std::atoi(contents(dir_ / "pid").c_str()));
    }
};

TEST_F(print_command_test, a_command_that_never_ends_is_waited_for_with_a_note_and_ended_on_a_break) {
    breaking_operator operator_;
    auto printer = printer_for(never_ending_command(), &operator_);
    EXPECT_EQ(job_outcome(*printer, {listing}), "PF");
    const pid_t pid = command_pid();
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(process_exists(pid));
    ASSERT_GE(operator_.notes.size(), 2u);
    EXPECT_EQ(operator_.notes.front(), "");
    EXPECT_EQ(operator_.notes.back(), "WAITING FOR THE PRINTER - CTRL-C CANCELS THE LISTING");
    // The printer is ready for the next job.
    const fs::path file = dir_ / "out";
    auto next = printer_for("|tee " + file.string(), &operator_);
    EXPECT_EQ(job_outcome(*next, {"NEXT"}), "PRINTED");
    EXPECT_EQ(contents(file), "NEXT");
}

TEST_F(print_command_test, a_slow_command_is_waited_for_until_it_ends) {
    const fs::path file = dir_ / "out";
    auto printer = printer_for(script_command("slow.sh", "cat >" + file.string() + "\nsleep 0.5\n"));
    EXPECT_EQ(job_outcome(*printer, {listing}), "PRINTED");
    EXPECT_EQ(contents(file), listing);
}

TEST_F(print_command_test, ctrl_c_on_the_console_ends_the_command) {
    headless_console h;
    console_printer_waiter waiter(h.con);
    h.keys.press_break();
    auto printer = printer_for(never_ending_command(), &waiter);
    printer->write(listing);
    const pid_t pid = command_pid();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(job_outcome(*printer, {}), "PF");
    EXPECT_FALSE(h.keys.keys_left());
    EXPECT_FALSE(process_exists(pid));
}

TEST(console_printer_waiter_test, the_note_stands_on_the_bottom_row_while_waiting_only) {
    headless_console h;
    console_printer_waiter waiter(h.con);
    h.con.screen.at(24, 0) = {'Z', 0x17};
    h.con.screen.at(24, 79) = {'Y', 0x17};
    EXPECT_EQ(waiter.wait(-1, 0, 1, "WAIT NOTE"), printer_waiter::outcome::timed_out);
    ASSERT_TRUE(h.keys.screen_at_wait.has_value());
    const video_screen& shown = *h.keys.screen_at_wait;
    EXPECT_EQ(shown.at(24, 0), (video_cell{'W', 0x70}));
    EXPECT_EQ(shown.at(24, 8), (video_cell{'E', 0x70}));
    EXPECT_EQ(shown.at(24, 9), (video_cell{' ', 0x07}));
    EXPECT_EQ(shown.at(24, 79), (video_cell{'Y', 0x17}));
    EXPECT_EQ(h.con.screen.at(24, 0), (video_cell{'Z', 0x17}));
    EXPECT_EQ(h.con.screen.at(24, 8), (video_cell{' ', 0x07}));
    // A typed Ctrl-C cancels; without a note the screen is not touched.
    h.keys.press_break();
    EXPECT_EQ(waiter.wait(-1, 0, -1, ""), printer_waiter::outcome::cancelled);
    EXPECT_EQ(h.keys.screen_at_wait->at(24, 0), (video_cell{'Z', 0x17}));
}

}  // namespace
}  // namespace kestran
