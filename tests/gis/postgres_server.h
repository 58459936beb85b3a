// A PostgreSQL 15 server with PostGIS 3 of a test's own: made with initdb in
// a scratch folder under /tmp, run by an unprivileged user (nobody, when the
// tests run as root, as CI does), listening on a Unix socket in that folder
// only, with password logins for its one user. The server stops when the
// object goes, and a watchdog process stops it when the test process dies
// first. A libpq client beside it reads what the commands wrote.
#pragma once

#include <libpq-fe.h>
#include <sys/types.h>

#include <string>

namespace kestran::testing {

class postgres_server {
public:
    static constexpr const char* user = "kestran";
    // Made afresh for each server, so that no password stands in the code.
    const std::string password;

    // Makes and starts the server, with the databases maps (with PostGIS)
    // and plain (without). `unavailable` says why there is none when the
    // packages are not installed; a server that fails to start is a failure
    // of the test.
    postgres_server();
    ~postgres_server();
    postgres_server(const postgres_server&) = delete;
    postgres_server& operator=(const postgres_server&) = delete;

    // A libpq connection string for a database of the server, without a
    // password: libpq takes it from the password file PGPASSFILE, which
    // the server sets for the test process.
    std::string connection(const std::string& database = "maps") const;

    // Stops the server at once (its connections end) and starts it again.
    bool stop();
    bool start();

    std::string unavailable;  // "" when the server runs
    std::string folder;

private:
    bool run(const std::string& what, const std::string& command);
    std::string as_owner(const std::string& command) const;
    pid_t watchdog_ = -1;
    bool running_ = false;
};

// One connection to the server, as another user of the table would have.
class pg_client {
public:
    explicit pg_client(const std::string& connection);
    ~pg_client();
    pg_client(const pg_client&) = delete;
    pg_client& operator=(const pg_client&) = delete;

    // The first value of the answer to `sql` ("" when none), or "ERROR " and
    // the server's message.
    std::string value(const std::string& sql);
    // The same as a number; -1 for an error.
    long long number(const std::string& sql);

private:
    PGconn* connection_;
};

}  // namespace kestran::testing
