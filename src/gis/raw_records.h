// The bytes of database files read as they stand, for the soundness check:
// where the record layer reads leniently (a short record pads with the end
// of the file, number text "12abc" reads as 12), these say what is wrong.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/decimal.h"

namespace kestran::gis {

struct raw_record {
    bool missing = false;            // lies beyond the end of the file or holds only end-of-file bytes
    bool short_record = false;       // its CR LF does not end it at its length
    std::size_t end_of_file_at = 0;  // from 1, the first end-of-file byte inside it (0: none)
    std::vector<std::string> items;  // as the field scan splits them, quotes removed
};

// Record n (from 1) of a fixed-length file of `length`-byte records.
raw_record fixed_record(std::string_view file, std::size_t length, long long n);

// A database file opened for reading as it stands: a regular file only
// (a FIFO, a device or a socket is refused before anything is read from
// it, and opening it never waits), read through one window of bounded size,
// so that no file, however long, is held whole.
class raw_file {
public:
    // Opens `path`; readable() is false, and why() says why, when it cannot.
    explicit raw_file(const std::string& path);
    ~raw_file();
    raw_file(const raw_file&) = delete;
    raw_file& operator=(const raw_file&) = delete;

    bool readable() const { return descriptor_ >= 0; }
    const std::string& why() const { return why_; }
    std::uint64_t size() const { return size_; }

    // Record n (from 1) of `length`-byte records, as fixed_record reads it.
    raw_record record(std::size_t length, long long n);
    // The bytes from `offset`, at most `count` of them (fewer at the end of
    // the file); count at most window_size. Empty when the read fails, with
    // why() set.
    std::string_view bytes(std::uint64_t offset, std::size_t count);
    // The text of a sequential file up to its end-of-file byte, when that
    // byte comes within the first `longest` bytes; nothing otherwise.
    std::optional<std::string> text_up_to(std::size_t longest);

    static constexpr std::size_t window_size = std::size_t{64} * 1024;

private:
    int descriptor_ = -1;
    std::string why_;
    std::uint64_t size_ = 0;
    std::string window_;
    std::uint64_t window_start_ = 0;
};

// The items of a sequential file, up to its end-of-file byte.
std::vector<std::string> sequential_items(std::string_view file);

// The value of a number item when its text is a number (an optional sign,
// digits with at most one point, an optional exponent of one or two digits;
// blanks ignored); nothing otherwise.
std::optional<decimal> strict_number(std::string_view text);

}  // namespace kestran::gis
