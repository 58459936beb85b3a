/*
 * Builds a throwaway PostgreSQL cluster in a fresh folder and gives the tests one-value SQL access
 * to it. The constructor goes step by step from password and folder through the password files,
 * initdb and the start to the watchdog and the databases. When a step up to the start fails it
 * returns early; folder, watchdog_ and running_ record how far it got, and the destructor undoes
 * just that much. The shell commands that set up, start and stop the server share one helper,
 * which logs their output and turns a failure into a failure of the test.
 */
#include "postgres_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): kill is POSIX, declared by the C header
#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): mkdtemp and setenv are POSIX
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "support/scratch_folder.h"

namespace kestran::testing {

namespace {

const std::string binaries = "/usr/lib/postgresql/15/bin/";
const std::string postgis_control = "/usr/share/postgresql/15/extension/postgis.control";
// The unprivileged user that runs the server when the tests run as root.
constexpr const char* owner_name = "nobody";

// Sends the postmaster whose id the data folder's postmaster.pid holds the
// signal of an immediate shutdown. Only system calls: it runs in the
// watchdog, a child forked from a process that may have threads.
void stop_postmaster(const char* pid_file) {
    const int fd = ::open(pid_file, O_RDONLY);
    if (fd < 0) return;
    char digits[16] = {};
    const ssize_t got = ::read(fd, digits, sizeof digits - 1);
    ::close(fd);
    pid_t pid = 0;
    // The id is the file's first line, so parsing ends at the newline: "4711\n" gives 4, 47, 471,
    // 4711. A failed read returns -1, the loop does not run and pid stays 0.
    for (ssize_t i = 0; i < got && digits[i] >= '0' && digits[i] <= '9'; ++i) pid = pid * 10 + (digits[i] - '0');
    // To kill(), 0 means the caller's whole process group, and process 1 is init; neither may get
    // the signal.
    if (pid > 1) ::kill(pid, SIGQUIT);
}

// Sixteen random hexadecimal digits: a password no two servers share.
std::string fresh_password() {
    std::random_device random;
    std::string digits;
    // Hexadecimal digits need no escaping in the password file, where a colon or a backslash
    // would.
    for (int i = 0; i < 16; ++i) digits += "0123456789abcdef"[random() % 16];
    return digits;
}

}  // namespace

postgres_server::postgres_server() : password(fresh_password()) {
    if (!std::filesystem::exists(binaries + "initdb") || !std::filesystem::exists(postgis_control)) {
        unavailable =
            "PostgreSQL 15 with PostGIS 3 is not installed (make deps installs postgresql-15 and "
            "postgresql-15-postgis-3)";
        return;
    }
    // PostgreSQL refuses to run as root, so root needs another user to hand the server to.
    if (::geteuid() == 0 && std::system((std::string("id -u ") + owner_name + " >/dev/null 2>&1").c_str()) != 0) {
        unavailable = std::string("the tests run as root and there is no user ") + owner_name + " to run the server";
        return;
    }
    std::string pattern = "/tmp/kestran-pg-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a folder for the server";
        return;
    }
    // Set only once the folder exists, because the destructor deletes whatever folder names.
    folder = pattern;
    std::ofstream(folder + "/password") << password << '\n';
    // The password file libpq reads for the test process: only its owner may read it.
    const std::string pgpass = folder + "/pgpass";
    std::ofstream(pgpass) << folder << ":5432:*:" << user << ":" << password << '\n';
    std::filesystem::permissions(pgpass, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ::setenv("PGPASSFILE", pgpass.c_str(), 1);
    // mkdtemp makes the folder for its owner alone, so the server's user must own it to create
    // data in it and read the password. The pgpass file stays with the test process, which is the
    // one that reads it.
    if (::geteuid() == 0 &&
        !run("chown", "chown " + std::string(owner_name) + " " + folder + " " + folder + "/password"))
        return;
    if (!run("initdb", as_owner(binaries + "initdb -D " + folder + "/data -U " + user +
                                " --auth=scram-sha-256 --pwfile=" + folder + "/password -E UTF8 --locale=C --no-sync")))
        return;
    if (!start()) return;
    // The watchdog: when the test process is gone without stopping the
    // server, the server goes too.
    const std::string pid_file = folder + "/data/postmaster.pid";
    // Taken before the fork: a child asking for its parent's id could already see the process that
    // adopted it, and would then wait on the wrong one.
    const pid_t parent = ::getpid();
    watchdog_ = ::fork();
    if (watchdog_ == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        // Without this the watchdog would hold the test's output pipe open, and a reader waiting
        // for its end would hang.
        for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
        while (::getppid() == parent) ::sleep(1);
        // An orphan gets a new parent id, which the loop notices within about a second.
        stop_postmaster(pid_file.c_str());
        ::_exit(0);
    }
    pg_client admin(connection("postgres"));
    if (admin.value("CREATE DATABASE maps") != "" || admin.value("CREATE DATABASE plain") != "") {
        ADD_FAILURE() << "cannot make the test databases";
        return;
    }
    // An extension belongs to one database, so PostGIS is added over a connection to maps and
    // plain stays without.
    pg_client maps(connection("maps"));
    if (const std::string answer = maps.value("CREATE EXTENSION postgis"); !answer.empty())
        ADD_FAILURE() << "cannot add PostGIS: " << answer;
}

postgres_server::~postgres_server() {
    if (watchdog_ > 0) {
        ::kill(watchdog_, SIGKILL);
        ::waitpid(watchdog_, nullptr, 0);
    }
    if (running_) stop();
    if (!folder.empty()) {
        // The overload with an error code does not throw for a file it cannot remove, which a
        // destructor must not do.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

std::string postgres_server::as_owner(const std::string& command) const {
    return ::geteuid() == 0 ? "runuser -u " + std::string(owner_name) + " -- " + command : command;
}

bool postgres_server::run(const std::string& what, const std::string& command) {
    const std::string log = folder + "/commands.log";
    if (std::system((command + " >>" + log + " 2>&1 </dev/null").c_str()) == 0) return true;
    ADD_FAILURE() << what << " failed:\n" << file_bytes(log) << file_bytes(folder + "/server.log");
    return false;
}

bool postgres_server::start() {
    running_ = run("starting the server",
                   as_owner(binaries + "pg_ctl -D " + folder + "/data -l " + folder + "/server.log -w -t 60 -o \"" +
                            "-c listen_addresses='' -c unix_socket_directories='" + folder +
                            "' -c fsync=off -c full_page_writes=off\" start"));
    return running_;
}

bool postgres_server::stop() {
    // Cleared before the attempt, so that the destructor does not try a second time after a failed
    // stop.
    running_ = false;
    return run("stopping the server", as_owner(binaries + "pg_ctl -D " + folder + "/data -m fast -w -t 60 stop"));
}

std::string postgres_server::connection(const std::string& database) const {
    // libpq takes a host that starts with a slash as the folder of a Unix socket.
    return "dbname=" + database + " host=" + folder + " user=" + user;
}

pg_client::pg_client(const std::string& connection) : connection_(PQconnectdb(connection.c_str())) {}

pg_client::~pg_client() { PQfinish(connection_); }

std::string pg_client::value(const std::string& sql) {
    // PQconnectdb hands back an object even when connecting fails, so a failed connection shows up
    // here, at the first query.
    if (PQstatus(connection_) != CONNECTION_OK) return std::string("ERROR ") + PQerrorMessage(connection_);
    PGresult* result = PQexec(connection_, sql.c_str());
    std::string answer;
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        answer = std::string("ERROR ") + PQresultErrorMessage(result);
    else if (status == PGRES_TUPLES_OK && PQntuples(result) > 0 && PQnfields(result) > 0)
        answer = PQgetvalue(result, 0, 0);
    // The text from PQgetvalue belongs to the result, so it is copied into answer before the
    // result is freed.
    PQclear(result);
    return answer;
}

long long pg_client::number(const std::string& sql) {
    const std::string answer = value(sql);
    // No rows and an SQL NULL both read as "" and so give -1 too.
    if (answer.empty() || answer.starts_with("ERROR")) return -1;
    return std::stoll(answer);
}

}  // namespace kestran::testing
