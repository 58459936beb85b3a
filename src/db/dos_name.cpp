/*
 * Turns typed DOS names into a directory and a normalised name, and tests directory entries
 * against the result. A drive letter picks its directory from a drive_map; the rest of the name is
 * checked and cut one character at a time into a dos_path, whose path() joins the two again.
 * Matching lays the wanted name and the entry out in the same blank-padded form, so that it can
 * compare them place by place. No state is kept between calls.
 */
#include "db/dos_name.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include "core/cp437.h"
#include "core/error.h"

namespace kestran {

namespace {

constexpr std::string_view invalid_file_name = codes::bad_file_name;
// Two for the drive and its colon, eight for the name, one for the point and three for the
// extension.
constexpr std::size_t longest_name = 14;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_control(char c) {
    // Where char is signed, a byte from 128 on is negative and would pass for a control character
    // without the cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// Name part and extension, each padded with blanks to 8 and 3 characters.
struct padded_name {
    std::array<char, 11> chars{};
};

// Splits an upper-case name at its point into the padded form; false when it
// is not an 8.3 name.
bool pad(std::string_view name, padded_name& out) {
    out.chars.fill(' ');
    const std::size_t point = name.find('.');
    const std::string_view base = name.substr(0, point);
    const std::string_view ext = point == std::string_view::npos ? std::string_view{} : name.substr(point + 1);
    // Too long a part is refused here, not cut as in resolve_dos_name, so a file LONGFILENAME does
    // not answer to LONGFILE.
    if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string_view::npos) return false;
    for (std::size_t i = 0; i < base.size(); ++i) out.chars[i] = upper(base[i]);
    for (std::size_t i = 0; i < ext.size(); ++i) out.chars[8 + i] = upper(ext[i]);
    return true;
}

}  // namespace

std::string dos_path::path() const {
    std::string text;
    // A code page 437 character takes at most three bytes in UTF-8.
    text.reserve(directory.size() + 1 + name.size() * 3);
    text.append(directory).push_back('/');
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return text.append(name);
    return text.append(cp437_text_to_utf8(name));
}

drive_map drives_from_environment() {
    drive_map drives;
    std::string variable = "KESTRAN_DRIVE_A";
    for (std::size_t i = 0; i < drives.directory.size(); ++i) {
        // Only the last letter changes, so index 0 reads KESTRAN_DRIVE_A and index 15
        // KESTRAN_DRIVE_P.
        variable.back() = static_cast<char>('A' + i);
        if (const char* value = std::getenv(variable.c_str()); value != nullptr) drives.directory[i] = value;
    }
    return drives;
}

dos_path resolve_dos_name(const drive_map& drives, std::string_view name, bool allow_wildcards,
                          std::uint16_t location) {
    if (name.empty() || name.size() > longest_name) fail(invalid_file_name, location);
    dos_path result;
    result.directory = drives.current.empty() ? std::string(".") : drives.current;
    std::string_view rest = name;
    const std::size_t colon = name.find(':');
    if (colon != std::string_view::npos) {
        if (colon != 1) fail(invalid_file_name, location);
        const char drive = upper(name[0]);
        if (drive < 'A' || drive > 'P') fail(invalid_file_name, location);
        const std::string& directory = drives.directory[static_cast<std::size_t>(drive - 'A')];
        // A drive without a directory keeps the current one set above.
        if (!directory.empty()) result.directory = directory;
        rest = name.substr(2);
    }
    if (rest.empty()) fail(invalid_file_name, location);

    // The name's part before the point and its extension, kept to 8 and 3
    // characters, laid out as NAME.EXT in one buffer.
    std::array<char, 12> laid{};
    std::size_t base = 0;
    std::size_t ext = 0;
    bool seen_point = false;
    for (const char c : rest) {
        if (c == ':' || c == '/' || c == '\\' || is_control(c)) fail(invalid_file_name, location);
        if ((c == '?' || c == '*') && !allow_wildcards) fail(invalid_file_name, location);
        if (c == '.') {
            if (seen_point) fail(invalid_file_name, location);
            seen_point = true;
            continue;
        }
        std::size_t& part = seen_point ? ext : base;
        // The extension starts at 9, leaving place 8 for the point; each part counts its own
        // length.
        char* const chars = laid.data() + (seen_point ? 9 : 0);
        const std::size_t limit = seen_point ? 3 : 8;
        if (c == '*') {
            result.wildcard = true;
            while (part < limit) chars[part++] = '?';
            continue;
        }
        if (c == '?') result.wildcard = true;
        if (part < limit) chars[part++] = upper(c);
    }
    if (base == 0) fail(invalid_file_name, location);
    result.name.assign(laid.data(), base);
    // A point with nothing after it is dropped: "NAME." resolves to "NAME".
    if (ext > 0) result.name.append(1, '.').append(laid.data() + 9, ext);
    return result;
}

bool dos_name_matches(const dos_path& wanted, std::string_view entry_name) {
    padded_name entry;
    padded_name pattern;
    // A name written by this program is UTF-8; one copied byte for byte from
    // a DOS disk is taken as it stands.
    const std::optional<std::string> decoded = utf8_text_to_cp437(entry_name);
    if (!pad(decoded ? std::string_view(*decoded) : entry_name, entry) || !pad(wanted.name, pattern)) return false;
    for (std::size_t i = 0; i < entry.chars.size(); ++i) {
        if (pattern.chars[i] == '?') continue;
        if (pattern.chars[i] != entry.chars[i]) return false;
    }
    return true;
}

}  // namespace kestran
