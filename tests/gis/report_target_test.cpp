// Where an import's report goes when its name holds no regular file: a
// character device and a FIFO are written in place and stay what they were;
// a link, a socket, a block device are refused before any work; and no
// private folder is ever left beside the report.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "gis_fixture.h"

namespace kestran::testing {
namespace {

class report_target_test : public gis_test {
protected:
    void SetUp() override { ASSERT_EQ(run("export", {layer}).status, 0); }

    command_result import_with_report(const std::string& report) {
        return run("import", {layer, "--database", "NEW.", "--report", report});
    }
    // Whether a private folder of a command is left anywhere under root.
    bool leftovers() const {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            if (entry.path().filename().string().starts_with(".kestran-")) return true;
        return false;
    }

    std::string layer = root + "/layer.gpkg";
};

// A character device (a node of /dev/null's numbers made in the scratch
// folder) takes the report in place and stays the device.
TEST_F(report_target_test, a_character_device_is_written_in_place) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs the superuser";
    const std::string node = root + "/null";
    ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
    const command_result r = import_with_report(node);
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat info {};
    ASSERT_EQ(::lstat(node.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(info.st_rdev, ::makedev(1, 3));
    EXPECT_EQ(loaded(folder, "NEW.").areas.size(), 5U);
    EXPECT_FALSE(leftovers());
}

// A FIFO with a reader gets the whole report and stays a FIFO; one that no
// one reads fails the report after a short wait, the database in place.
TEST_F(report_target_test, a_fifo_is_written_in_place_or_given_up_on) {
    const std::string fifo = root + "/report.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { got = bytes_of(fifo); });
    const command_result r = import_with_report(fifo);
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(got.starts_with("import of layer VALLEY from " + layer + " into NEW.: 5 features read, ")) << got;
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));

    std::filesystem::remove(folder + "/NEW.DBD");
    const command_result unread = run("import", {layer, "--database", "NEW.", "--replace", "--report", fifo});
    EXPECT_EQ(unread.status, 1);
    EXPECT_EQ(unread.err, "kestran import: the database is in place, but the report '" + fifo +
                              "' is not: no one reads the FIFO\n");
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_FALSE(leftovers());
}

// What cannot take a report is refused before any work, and stays.
TEST_F(report_target_test, a_link_a_socket_or_a_block_device_is_refused_before_any_work) {
    const std::string link = root + "/stdout";
    std::filesystem::create_symlink("/proc/self/fd/1", link);
    const std::string socket_path = root + "/sock";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    struct refusal {
        std::string path;
        std::string why;
    };
    std::vector<refusal> cases = {
        {link,
         "it is a symbolic link, which the report never replaces or follows (--report - writes it to the "
         "standard output)"},
        {socket_path, "it is a socket, not a file, a character device or a FIFO"},
    };
    const std::string block = root + "/disk";
    if (::geteuid() == 0 && ::mknod(block.c_str(), S_IFBLK | 0600, ::makedev(7, 250)) == 0)
        cases.push_back({block, "it is a device, not a file, a character device or a FIFO"});
    const auto before = snapshot(folder);
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.path);
        const command_result r = import_with_report(c.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "kestran import: cannot write the report '" + c.path + "': " + c.why + "\n");
        EXPECT_EQ(snapshot(folder), before);
        struct stat info {};
        EXPECT_EQ(::lstat(c.path.c_str(), &info), 0);
        EXPECT_FALSE(S_ISREG(info.st_mode));
    }
    ::close(sock);
    EXPECT_FALSE(leftovers());
}

// A signal that ends the import at any moment leaves no private folder of
// the report's (or any other) behind: a child runs the import and is sent
// SIGTERM after a delay that sweeps through the run.
TEST_F(report_target_test, an_ending_signal_leaves_no_private_folder) {
    const std::string report = root + "/losses.txt";
    for (int delay_us = 0; delay_us <= 60000; delay_us += 3000) {
        SCOPED_TRACE(delay_us);
        std::filesystem::remove(folder + "/NEW.DBD");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const command_result r = run("import", {layer, "--database", "NEW.", "--replace", "--report", report});
            ::_exit(r.status);
        }
        ::usleep(static_cast<useconds_t>(delay_us));
        ::kill(child, SIGTERM);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_FALSE(leftovers());
    }
}

}  // namespace
}  // namespace kestran::testing
