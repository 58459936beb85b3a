// The real disk on real files: what each refusal of the operating system
// becomes, a file that may be read but not written, folders and other
// entries where a file is looked for, and what a listing names.
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "db/disk.h"
#include "db/memory_disk.h"
#include "db/record_file.h"
#include "support/scratch_folder.h"
#include "support/values.h"

namespace kestran {
namespace {

constexpr uid_t nobody = 65534;

// Runs `check` in a child process as the unprivileged user nobody (the
// superuser is not held to a file's mode) and tells whether it held; as a
// user who is not the superuser, in a child all the same.
::testing::AssertionResult holds_as_nobody(const std::function<bool()>& check) {
    const pid_t child = ::fork();
    if (child < 0) return ::testing::AssertionFailure() << "fork failed";
    if (child == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
            ::_exit(3);
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return ::testing::AssertionFailure() << "waitpid failed";
    if (!WIFEXITED(status)) return ::testing::AssertionFailure() << "the child ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == 3) return ::testing::AssertionFailure() << "the child could not become nobody";
    if (WEXITSTATUS(status) != 0) return ::testing::AssertionFailure() << "it does not hold as nobody";
    return ::testing::AssertionSuccess();
}

struct posix_disk_test : ::testing::Test {
    posix_disk_test() {
        // Nobody may enter the folder and read what it holds, but not write.
        std::filesystem::permissions(folder.path,
                                     std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec);
    }
    std::string at(const std::string& name) const { return (folder.path / name).string(); }
    drive_map drives() const {
        drive_map map;
        map.current = folder.path.string();
        return map;
    }
    scratch_folder folder;
    posix_disk disk;
};

// A file the disk makes takes the rights the umask leaves of read and write
// for all, so that operators of one group can share a database's files.
TEST_F(posix_disk_test, a_file_made_takes_the_rights_the_umask_leaves) {
    const struct { mode_t umask, mode; } cases[] = {{022, 0644}, {002, 0664}, {077, 0600}};
    for (const auto& c : cases) {
        const mode_t before = ::umask(c.umask);
        int handle = -1;
        const std::string path = at("MADE" + std::to_string(c.umask) + ".DBD");
        const disk_status made = disk.create(path, handle);
        ::umask(before);
        ASSERT_EQ(made, disk_status::ok);
        disk.close(handle);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, c.mode) << std::oct << c.umask;
    }
}

// A database file that may be read but not written (mode 0444, or a file of
// another user) is opened for reading: its records are read.
TEST_F(posix_disk_test, a_file_that_cannot_be_written_is_still_read) {
    folder.write("TOWN.DBD", "5,6,0,1000,0,800\r\n" + std::string(110, '\x1A'));
    std::filesystem::permissions(at("TOWN.DBD"), std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::group_read |
                                                     std::filesystem::perms::others_read);
    const std::string path = at("TOWN.DBD");
    const drive_map map = drives();
    EXPECT_TRUE(holds_as_nobody([&] {
        posix_disk d;
        int handle = -1;
        if (d.open(path, handle) != disk_status::ok) return false;
        block_bytes bytes{};
        std::size_t count = 0;
        const bool read =
            d.read_block(handle, 0, bytes, count) == disk_status::ok && count == block_size && bytes[0] == '5';
        // Writing it is refused, and says so.
        const bool refused = d.write_block(handle, 0, bytes) == disk_status::io_error;
        d.close(handle);
        record_files files(d, map);
        decimal loaded;
        decimal areas;
        open_record_file(files, "TOWN.DBD", 0, 1);
        read_items(files, 1, std::nullopt, {&loaded, &areas});
        close_record_file(files, 1);
        return read && refused && loaded == decimal(5) && areas == decimal(6);
    }));
}

// What each refusal of the system becomes.
TEST_F(posix_disk_test, each_refusal_of_the_system_has_its_status) {
    folder.write("FILE", "x");
    folder.write("SECRET", "x");
    std::filesystem::permissions(at("SECRET"), std::filesystem::perms::none);
    int handle = -1;
    std::uint64_t size = 0;
    std::vector<directory_entry> entries;
    EXPECT_EQ(disk.open(at("NONE"), handle), disk_status::not_found);
    EXPECT_EQ(disk.open(at("FILE/UNDER"), handle), disk_status::not_found);  // a file where a folder should be
    EXPECT_EQ(disk.size_of(at("NONE"), size), disk_status::not_found);
    EXPECT_EQ(disk.size_of(at("FILE/UNDER"), size), disk_status::not_found);
    EXPECT_EQ(disk.remove(at("NONE")), disk_status::not_found);
    EXPECT_EQ(disk.list(at("NONE"), entries), disk_status::not_found);
    EXPECT_EQ(disk.rename(at("NONE"), at("OTHER")), disk_status::not_found);
    EXPECT_EQ(disk.sync_folder(at("NONE")), disk_status::not_found);
    // A file cannot be made where its folder is missing: a refusal, not a
    // file that is not there.
    EXPECT_EQ(disk.create(at("NONE/NEW"), handle), disk_status::io_error);
    // A device is no file to read or write, even one that is always full.
    EXPECT_EQ(disk.open("/dev/full", handle), disk_status::not_a_file);

    const std::string secret = at("SECRET");
    const std::string made = at("MADE");
    EXPECT_TRUE(holds_as_nobody([&] {
        posix_disk d;
        int h = -1;
        // Neither readable nor writable, and a folder nobody may not write in.
        const bool denied = d.open(secret, h) == disk_status::io_error && d.create(made, h) == disk_status::io_error &&
                            d.remove(secret) == disk_status::io_error;
        // No descriptor left for a new file: the folder takes no more. The
        // limit goes back at once, since the sanitizers' checks need
        // descriptors of their own.
        rlimit before{};
        ::getrlimit(RLIMIT_NOFILE, &before);
        const rlimit few{3, before.rlim_max};
        ::setrlimit(RLIMIT_NOFILE, &few);
        const disk_status made_without_room = d.create("/tmp/kestran-never-made", h);
        ::setrlimit(RLIMIT_NOFILE, &before);
        const bool no_room = made_without_room == disk_status::no_room;
        return denied && no_room;
    }));
    EXPECT_FALSE(std::filesystem::exists(made));
}

// A folder, in upper or lower case, where a file is looked for is no such
// file: not an error, and not a file of no bytes or of the folder's size.
TEST_F(posix_disk_test, a_folder_where_a_file_is_looked_for_is_no_such_file) {
    for (const std::string name : {"ASSIGN.SYS", "assign.sys", "TOWN.GEO", "town.geo"}) {
        SCOPED_TRACE(name);
        std::filesystem::create_directory(folder.path / name);
        std::string dos_name = name;
        for (char& c : dos_name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        int handle = -1;
        std::uint64_t size = 0;
        EXPECT_EQ(disk.open(at(name), handle), disk_status::not_found);
        EXPECT_EQ(disk.size_of(at(name), size), disk_status::not_found);
        record_files files(disk, drives());
        EXPECT_EQ(file_size_kb(files, dos_name), 0);
        EXPECT_FALSE(file_opens(files, dos_name, 1));
        // Opened as a file that must be there, it is the missing file the
        // end-of-file handler takes.
        set_end_of_file_handler(files, 1);
        EXPECT_THROW(open_record_file(files, dos_name, 0, 1), end_of_file_reached);
        std::filesystem::remove(folder.path / name);
    }
}

// A device, a FIFO or a socket at a file's name, or a link to one, is
// refused by open and by create before a byte moves: /dev/zero never ends,
// /dev/null takes every write and keeps none, a FIFO waits for a writer.
// The record layer reports it as a file that cannot be opened, and nothing
// is made in its place.
TEST_F(posix_disk_test, what_is_not_a_regular_file_is_neither_read_nor_written) {
    ASSERT_EQ(::mkfifo(at("TOWN.GEO").c_str(), 0644), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = at("TOWN.INF");
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    std::filesystem::create_symlink("/dev/zero", folder.path / "TOWN.REC");
    std::filesystem::create_symlink("/dev/null", folder.path / "TOWN.DBD");
    for (const std::string name : {"TOWN.GEO", "TOWN.INF", "TOWN.REC", "TOWN.DBD"}) {
        SCOPED_TRACE(name);
        int handle = -1;
        EXPECT_EQ(disk.open(at(name), handle), disk_status::not_a_file);
        EXPECT_EQ(disk.create(at(name), handle), disk_status::not_a_file);
        record_files files(disk, drives());
        EXPECT_EQ(code_of([&] { open_record_file(files, name, 0, 1); }), "OE");
        EXPECT_EQ(code_of([&] { open_record_file_to_write(files, name, 0, 1); }), "OE");
        EXPECT_EQ(code_of([&] { create_record_file(files, name, 0, 1); }), "IO");
    }
    ::close(sock);
    struct stat info {};
    ASSERT_EQ(::lstat(at("TOWN.GEO").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    ASSERT_EQ(::lstat(at("TOWN.REC").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

// A listing names the files of a folder: no folder, pipe or link that leads
// nowhere; a link to a file counts as the file.
TEST_F(posix_disk_test, a_listing_names_files_only) {
    folder.write("TOWN.DBD", std::string(200, 'x'));
    folder.write("TOWN.REC", "");
    std::filesystem::create_directory(folder.path / "TOWN.GEO");
    ASSERT_EQ(::mkfifo(at("TOWN.INF").c_str(), 0644), 0);
    std::filesystem::create_symlink(at("TOWN.DBD"), folder.path / "LINK.DBD");
    std::filesystem::create_symlink(at("GONE"), folder.path / "GONE.DBD");
    std::vector<directory_entry> entries;
    ASSERT_EQ(disk.list(folder.path.string(), entries), disk_status::ok);
    std::vector<std::pair<std::string, std::uint64_t>> listed;
    for (const directory_entry& e : entries) listed.emplace_back(e.name, e.size);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::uint64_t>>{
                          {"LINK.DBD", 200}, {"TOWN.DBD", 200}, {"TOWN.REC", 0}}));
}

// A second name for a file is a hard link to it: the same file under both
// names, and a name already taken is refused with nothing changed. A disk
// without a way of its own makes it a copy through its block calls.
TEST_F(posix_disk_test, a_second_name_is_the_same_file_and_never_replaces_one) {
    folder.write("OLD.REC", std::string(300, 'r'));
    ASSERT_EQ(disk.second_name(at("OLD.REC"), at("KEPT.REC")), disk_status::ok);
    struct stat first {};
    struct stat second {};
    ASSERT_EQ(::stat(at("OLD.REC").c_str(), &first), 0);
    ASSERT_EQ(::stat(at("KEPT.REC").c_str(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino);

    folder.write("TAKEN.REC", "mine");
    EXPECT_EQ(disk.second_name(at("OLD.REC"), at("TAKEN.REC")), disk_status::name_taken);
    EXPECT_EQ(folder.read("TAKEN.REC"), "mine");
    EXPECT_EQ(disk.second_name(at("NONE.REC"), at("NEW.REC")), disk_status::not_found);
    EXPECT_FALSE(folder.has("NEW.REC"));
}

TEST(disk_second_name, a_disk_without_links_copies_the_file_whole) {
    memory_disk memory;
    const std::string bytes = std::string(64 * 128, 'a') + std::string(200, 'b');  // past one run of blocks
    memory.put("OLD.REC", bytes);
    const std::string root = memory_disk::directory;
    ASSERT_EQ(memory.disk::second_name(root + "/OLD.REC", root + "/KEPT.REC"), disk_status::ok);
    EXPECT_EQ(memory.bytes_of("KEPT.REC"), bytes);
    EXPECT_EQ(memory.disk::second_name(root + "/OLD.REC", root + "/KEPT.REC"), disk_status::name_taken);
    EXPECT_EQ(memory.disk::second_name(root + "/NONE.REC", root + "/NEW.REC"), disk_status::not_found);
}

}  // namespace
}  // namespace kestran
