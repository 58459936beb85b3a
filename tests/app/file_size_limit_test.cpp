// The file-size limit of the process (ulimit -f) is a full disk for every
// file the program writes, the printer file included: a write past it fails
// as the device's own failure, and the program goes on.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "console/printer.h"
#include "core/error.h"
#include "db/disk.h"
#include "support/scratch_folder.h"
#include "support/values.h"

namespace kestran {
namespace {

TEST(file_size_limit, a_printer_file_crossing_it_fails_with_pf) {
    scratch_folder folder;
    const std::string destination = (folder.path / "LISTING.PRN").string();
    const pid_t child = ::fork();
    if (child == 0) {
        take_file_size_limit_as_disk_full();
        const rlimit limit{1024, 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        ::setenv("KESTRAN_PRINTER", destination.c_str(), 1);
        const std::unique_ptr<printer_port> printer = make_system_printer();
        const std::string line(78, 'x');
        for (int n = 1; n <= 20; ++n) {
            const std::string code = code_of([&] { printer->write(line + "\r\n"); });
            // Line 13 is the first to reach past byte 1024.
            if (code != "none") ::_exit(code == "PF" && n == 13 ? 0 : 4);
        }
        ::_exit(5);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(folder.read("LISTING.PRN"), [] {
        std::string text;
        for (int n = 1; n <= 12; ++n) text += std::string(78, 'x') + "\r\n";
        return text + std::string(1024 - 12 * 80, 'x');
    }());
}

}  // namespace
}  // namespace kestran
