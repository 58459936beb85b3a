#include "console/printer.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/error.h"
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
    std::unique_ptr<printer_port> printer_for(const std::string& destination) {
        setenv("KESTRAN_PRINTER", destination.c_str(), 1);
        return make_system_printer();
    }
    static std::string contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    scratch_folder scratch_;
    const fs::path& dir_ = scratch_.path;
    std::string saved_;
    bool had_ = false;
};

// Every byte value the console layer may print, line ends and form feed included.
const std::string listing = std::string("HEADING\r\n\f") + '\0' + "\xCD\xCD\xFF\r\n";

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

}  // namespace
}  // namespace kestran
