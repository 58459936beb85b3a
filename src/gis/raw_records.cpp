#include "gis/raw_records.h"

#include <cctype>

namespace kestran::gis {

namespace {

constexpr char end_of_file = 0x1A;

bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Splits the text of one record (up to its CR) into items.
std::vector<std::string> split_items(std::string_view text) {
    std::vector<std::string> items;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::string item;
        if (at < text.size() && text[at] == '"') {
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
    record.short_record = bytes.size() < length || cr != length - 2 || bytes[length - 1] != '\n';
    std::string_view text = bytes.substr(0, cr);
    if (const std::size_t lf = text.find('\n'); lf != std::string_view::npos) text = text.substr(0, lf);
    if (const std::size_t eof = text.find(end_of_file); eof != std::string_view::npos) text = text.substr(0, eof);
    record.items = split_items(text);
    return record;
}

std::vector<std::string> sequential_items(std::string_view file) {
    std::vector<std::string> items;
    std::string_view text = file.substr(0, file.find(end_of_file));
    while (!text.empty()) {
        const std::size_t cr = text.find('\r');
        std::string line(text.substr(0, cr));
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
    if (i != t.size()) return std::nullopt;
    return decimal::parse(t);
}

}  // namespace kestran::gis
