/*
 * Reads database files byte by byte and splits their records into items, noting where the form is
 * broken instead of mending it. raw_file serves bytes from one sliding window, and its record
 * method cuts out a single record and leaves the judging to fixed_record. That function and
 * sequential_items share split_items. A view returned by raw_file::bytes points into the window,
 * so it must be used before the next call, which may move the window.
 */
#include "gis/raw_records.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "core/file_kinds.h"

namespace kestran::gis {

namespace {

constexpr char end_of_file = 0x1A;

bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Splits the text of one record (up to its CR) into items.
std::vector<std::string> split_items(std::string_view text) {
    std::vector<std::string> items;
    std::size_t at = 0;
    // `at` may equal the size, so that a comma at the end still gives a last, empty item: "1,2,"
    // gives three items, and empty text gives one empty item.
    while (at <= text.size()) {
        std::string item;
        if (at < text.size() && text[at] == '"') {
            // Commas inside quotes belong to the item. Whatever stands between the closing quote
            // and the next comma is dropped, and a quote that is never closed takes the rest of
            // the text.
            const std::size_t close = text.find('"', at + 1);
            item = std::string(
                text.substr(at + 1, close == std::string_view::npos ? std::string_view::npos : close - at - 1));
            const std::size_t comma = close == std::string_view::npos ? std::string_view::npos : text.find(',', close);
            items.push_back(std::move(item));
            if (comma == std::string_view::npos) break;
            at = comma + 1;
            continue;
        }
        const std::size_t comma = text.find(',', at);
        items.emplace_back(text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
        if (comma == std::string_view::npos) break;
        at = comma + 1;
    }
    return items;
}

}  // namespace

raw_record fixed_record(std::string_view file, std::size_t length, long long n) {
    raw_record record;
    const auto start = static_cast<std::size_t>(n - 1) * length;
    if (n < 1 || start >= file.size() || file[start] == end_of_file) {
        record.missing = true;
        return record;
    }
    const std::string_view bytes = file.substr(start, length);
    const std::size_t cr = bytes.find('\r');
    // With a length of 128 the CR must be at index 126 and the LF at 127. The size is tested first
    // because bytes[length - 1] lies outside a record that was cut off.
    record.short_record = bytes.size() < length || cr != length - 2 || bytes[length - 1] != '\n';
    std::string_view text = bytes.substr(0, cr);
    if (const std::size_t lf = text.find('\n'); lf != std::string_view::npos) text = text.substr(0, lf);
    if (const std::size_t eof = text.find(end_of_file); eof != std::string_view::npos) {
        record.end_of_file_at = eof + 1;
        text = text.substr(0, eof);
    }
    record.items = split_items(text);
    return record;
}

raw_file::raw_file(const std::string& path) {
    // Without waiting: a FIFO opened for reading would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why_ = std::strerror(errno);
        return;
    }
    // Asking the descriptor and not the path makes sure that the file checked is the one that will
    // be read.
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        why_ = std::strerror(errno);
        ::close(fd);
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        why_ = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "it is " + special_kind(info) + ", not a file";
        ::close(fd);
        return;
    }
    descriptor_ = fd;
    size_ = static_cast<std::uint64_t>(info.st_size);
}

raw_file::~raw_file() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

std::string_view raw_file::bytes(std::uint64_t offset, std::size_t count) {
    if (descriptor_ < 0 || offset >= size_) return {};
    count = static_cast<std::size_t>(std::min<std::uint64_t>(std::min(count, window_size), size_ - offset));
    if (offset < window_start_ || offset + count > window_start_ + window_.size()) {
        // The window moves to start at the block holding `offset`.
        window_start_ = offset - offset % 128;
        // The window starts at most 127 bytes before `offset` and holds up to twice window_size,
        // so the requested bytes fit. Offset 1000 starts it at 896.
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(2 * window_size, size_ - window_start_));
        window_.assign(wanted, '\0');
        std::size_t got = 0;
        while (got < wanted) {
            const ssize_t n =
                ::pread(descriptor_, window_.data() + got, wanted - got, static_cast<off_t>(window_start_ + got));
            if (n < 0 && errno == EINTR) continue;
            // Reading nothing here means the file ended before the size taken at opening. The
            // window is emptied so that no later call is served from a half-filled one.
            if (n <= 0) {
                why_ = n < 0 ? std::strerror(errno) : "it became shorter while it was read";
                window_.clear();
                return {};
            }
            got += static_cast<std::size_t>(n);
        }
    }
    return std::string_view(window_).substr(static_cast<std::size_t>(offset - window_start_), count);
}

raw_record raw_file::record(std::size_t length, long long n) {
    // Refusing a record far past the end first keeps the multiplication below from overflowing:
    // 1000 bytes in records of 128 let n up to 8 through. `length` must be neither 0 nor above
    // window_size. A failed read also comes back as a missing record, and why() tells the
    // difference.
    if (n < 1 || static_cast<std::uint64_t>(n - 1) >= size_ / length + 1) return fixed_record({}, length, 1);
    const std::uint64_t start = static_cast<std::uint64_t>(n - 1) * length;
    return fixed_record(bytes(start, length), length, 1);
}

std::optional<std::string> raw_file::text_up_to(std::size_t longest) {
    std::string text;
    for (std::uint64_t at = 0; at < size_ && text.size() < longest; at += window_size) {
        const std::string_view part = bytes(at, std::min(window_size, longest - text.size()));
        if (part.empty()) return std::nullopt;
        const std::size_t end = part.find(end_of_file);
        text.append(part.substr(0, end));
        if (end != std::string_view::npos) return text;
    }
    // Reaching `longest` without the end-of-file byte gives nothing, but a shorter file that lacks
    // the byte gives its whole text.
    if (text.size() >= longest) return std::nullopt;
    return text;
}

std::vector<std::string> sequential_items(std::string_view file) {
    std::vector<std::string> items;
    std::string_view text = file.substr(0, file.find(end_of_file));
    while (!text.empty()) {
        const std::size_t cr = text.find('\r');
        std::string line(text.substr(0, cr));
        // The LF of a CR LF pair lands at the front of the next line, so it is removed here.
        std::erase(line, '\n');
        if (!line.empty())
            for (std::string& item : split_items(line)) items.push_back(std::move(item));
        if (cr == std::string_view::npos) break;
        text.remove_prefix(cr + 1);
    }
    return items;
}

std::optional<decimal> strict_number(std::string_view text) {
    std::string t;
    for (const char c : text)
        if (c != ' ') t.push_back(c);
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t digits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (digit(t[i])) ++digits;
        else if (t[i] == '.' && !point) point = true;
        else break;
    }
    if (digits == 0) return std::nullopt;
    if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t exponent_digits = 0;
        for (; i < t.size() && digit(t[i]); ++i) ++exponent_digits;
        if (exponent_digits == 0 || exponent_digits > 2) return std::nullopt;
    }
    // Anything left over refuses the text, such as the letters of "12abc" or the second point of
    // "1.2.3".
    if (i != t.size()) return std::nullopt;
    return decimal::parse(t);
}

}  // namespace kestran::gis
