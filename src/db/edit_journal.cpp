/*
 * Turns the editor's state and saves into sealed text lines, reads them back, and keeps the files
 * those lines live in. Writing runs from a state through escaped fields joined by tabs to sealed,
 * then append_journal puts the line at the end of the file and flushes it. Reading runs the other
 * way: each_line splits the text, unsealed checks the sum, fields_of cuts the fields, and a line
 * failing any step is passed over. Which work is still unsaved is not stored anywhere;
 * open_sessions replays the whole text to find out, and end_unsaved_work decides from that whether
 * the file stays.
 */
#include "db/edit_journal.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "core/error.h"
#include "db/dos_name.h"
#include "db/durable_move.h"

namespace kestran {
namespace {

constexpr std::uint16_t at_journal = 0x0340;
constexpr std::string_view unsaved_kind = "UNSAVED";
constexpr std::string_view save_kind = "SAVE";
constexpr std::string_view ended_kind = "ENDED";
// Stands for "no polygon before". It cannot be mistaken for a node list, since each node there
// holds a comma, nor for an empty list, which is written as an empty field.
constexpr std::string_view no_nodes = "-";

// Lines already on disk are checked against this sum, so any change to it makes them all
// unreadable. An empty text gives 811C9DC5.
std::uint32_t checksum(std::string_view text) {
    std::uint32_t h = 2166136261U;  // FNV-1a
    for (const char c : text) {
        // The cast keeps a byte above 127 from being sign-extended where char is signed, which
        // would alter the upper bits and make the sum depend on the platform.
        h ^= static_cast<unsigned char>(c);
        h *= 16777619U;
    }
    return h;
}

// Only the characters that would break the line's framing are coded, and the percent sign itself,
// so that unescaped can tell a code from plain text: "A%B" becomes "A%25B".
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\t' || c == '\n' || c == '\r' || c == '%') {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
            out += code;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<std::string> unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // A code needs two characters after the percent sign: "%09" passes with i = 0 and size 3,
        // while "%0" is cut short and the whole field is refused.
        if (i + 2 >= text.size()) return std::nullopt;
        const std::string code(text.substr(i + 1, 2));
        char* end = nullptr;
        const long value = std::strtol(code.c_str(), &end, 16);
        // strtol stops at the first character that is no hex digit, so an end short of two
        // characters means a bad code.
        if (end != code.c_str() + 2) return std::nullopt;
        out.push_back(static_cast<char>(value));
        i += 2;
    }
    return out;
}

// Empty fields are kept, so n tabs give n + 1 fields ("A", tab, tab, "B" gives three) and the
// parsers can rely on fixed positions. The views point into `text`, which must outlive them.
std::vector<std::string_view> fields_of(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t from = 0;
    for (;;) {
        const std::size_t tab = text.find('\t', from);
        fields.push_back(text.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
        if (tab == std::string_view::npos) return fields;
        from = tab + 1;
    }
}

// The text of a line with its checksum after a tab, a line end first.
std::string sealed(const std::string& text) {
    char sum[16];
    // Eight upper-case digits, padded with zeros: unsealed counts on this width and compares the
    // digits as text. The sum covers neither the leading line end nor the tab before it.
    std::snprintf(sum, sizeof sum, "\t%08X", checksum(text));
    return "\n" + text + sum;
}

// The text of a whole line without its checksum; nothing when it does not hold.
std::optional<std::string_view> unsealed(std::string_view line) {
    // Takes a line just as sealed made it, with its line end in front, as well as one that
    // each_line has already cut free of line ends.
    if (!line.empty() && line.front() == '\n') line.remove_prefix(1);
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    // The last tab is the one before the sum, as the text has tabs of its own. From there to the
    // end must be 9 characters: the tab and eight digits.
    const std::size_t tab = line.rfind('\t');
    if (tab == std::string_view::npos || line.size() - tab != 9) return std::nullopt;
    const std::string_view text = line.substr(0, tab);
    char sum[16];
    std::snprintf(sum, sizeof sum, "%08X", checksum(text));
    if (line.substr(tab + 1) != sum) return std::nullopt;
    return text;
}

// A number of a journal line: its whole text must be a number.
std::optional<decimal> number_of(std::string_view text) {
    if (text.empty() || text.size() > 40) return std::nullopt;
    const decimal value = decimal::parse(text);
    // The number must be spelled exactly as file_form writes it. A text that parse would read but
    // file_form would write differently is refused, so a value read back and written again gives
    // the same line.
    if (value.file_form() != text) return std::nullopt;
    return value;
}

// `count` may not exceed journal_slots. A count of 0 gives an empty field, which read_slots
// accepts as no slots.
std::string slots_text(const std::array<decimal, journal_slots>& values, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out.push_back(',');
        out += values[i].file_form();
    }
    return out;
}

// Fills slots from 0 up and leaves those beyond the list as they were, so the caller passes fresh
// arrays. After a false return some slots may already be overwritten.
bool read_slots(std::string_view text, std::array<decimal, journal_slots>& values) {
    std::size_t i = 0;
    std::size_t from = 0;
    // An empty text skips the loop and succeeds. With "1," the second pass starts at the end of
    // the text, finds an empty item, and number_of refuses it, so a list cut after a comma does
    // not pass.
    while (from <= text.size() && !text.empty()) {
        if (i >= journal_slots) return false;
        const std::size_t comma = text.find(',', from);
        const std::string_view item = text.substr(from, comma == std::string_view::npos ? text.npos : comma - from);
        const std::optional<decimal> value = number_of(item);
        if (!value) return false;
        values[i++] = *value;
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
    return true;
}

// Nodes are joined by single blanks, so a node's own text must hold none. With `any` true and no
// nodes the result is empty, not the dash.
std::string nodes_text(bool any, const std::vector<std::string>& nodes) {
    if (!any) return std::string(no_nodes);
    std::string out;
    for (const std::string& node : nodes) {
        if (!out.empty()) out.push_back(' ');
        out += node;
    }
    return out;
}

// The numbers are only checked; the nodes stay as text, as written. "1,2 3,4" gives two nodes, an
// empty text gives an empty list, and one bad node refuses the whole list.
std::optional<std::vector<std::string>> nodes_of(std::string_view text) {
    std::vector<std::string> nodes;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t blank = text.find(' ', from);
        const std::string_view node = text.substr(from, blank == text.npos ? text.npos : blank - from);
        const std::size_t comma = node.find(',');
        if (comma == node.npos || !number_of(node.substr(0, comma)) || !number_of(node.substr(comma + 1))) {
            return std::nullopt;
        }
        nodes.emplace_back(node);
        if (blank == text.npos) break;
        from = blank + 1;
    }
    return nodes;
}

// The path of a journal file on the disk.
std::optional<std::string> path_of(const record_files& files, const std::string& dos_name) {
    // A name that does not resolve throws a failure; here it becomes an empty result, which the
    // file functions report as io_error, so callers have only a status to handle.
    try {
        return resolve_dos_name(files.drives, dos_name, false, at_journal).path();
    } catch (const failure&) {
        return std::nullopt;
    }
}

// Lines of a file's text, each handed to `take`.
template <typename take_line>
void each_line(std::string_view text, take_line take) {
    // Empty lines are handed on too: a journal starts with a line end, so its first line is empty
    // and fails its checksum test like any line that is not whole. A text ending in a line end
    // gives no extra line after it.
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        take(text.substr(from, end == text.npos ? text.npos : end - from));
        if (end == text.npos) break;
        from = end + 1;
    }
}

}  // namespace

// The suffix is added as it is, with no dot put in: the database name must bring its own.
std::string unsaved_name(std::string_view database_name) { return std::string(database_name) + "UNS"; }
std::string saves_name(std::string_view database_name) { return std::string(database_name) + "JNL"; }

std::string unsaved_line(const journal_state& s) {
    // The slots up to the last one that holds anything, and at least the
    // polygon's nodes: slots beyond the last node keep what they held.
    std::size_t count = 0;
    for (std::size_t i = 0; i < journal_slots; ++i) {
        if (!s.x[i].is_zero() || !s.y[i].is_zero() || !s.mark[i].is_zero()) count = i + 1;
    }
    // last_node serves as an index only when it is a whole number from 0 to 72. With last_node 3
    // at least four slots are written, even if all are zero; if slot 9 holds something, ten are.
    if (s.last_node.is_whole() && !s.last_node.is_negative() &&
        s.last_node < decimal(static_cast<int>(journal_slots))) {
        count = std::max(count, static_cast<std::size_t>(s.last_node.to_integer()) + 1);
    }
    // The order here is the order of f[0] to f[11] in parse_unsaved_line; change both together.
    // `when` goes in unescaped, so it must hold no tab or line end, as the form from
    // journal_time_now does not.
    const std::string text = std::string(unsaved_kind) + "\t" + escaped(s.session) + "\t" + s.when + "\t" +
                             s.area.file_form() + "\t" + s.done.file_form() + "\t" + escaped(s.name) + "\t" +
                             escaped(s.pending_name) + "\t" + escaped(s.command) + "\t" + s.last_node.file_form() +
                             "\t" + slots_text(s.x, count) + "\t" + slots_text(s.y, count) + "\t" +
                             slots_text(s.mark, count);
    return sealed(text);
}

std::optional<journal_state> parse_unsaved_line(std::string_view line) {
    const std::optional<std::string_view> text = unsealed(line);
    if (!text) return std::nullopt;
    const std::vector<std::string_view> f = fields_of(*text);
    // The field count is exact, so a line with a field more or less is refused even when its
    // checksum holds.
    if (f.size() != 12 || f[0] != unsaved_kind) return std::nullopt;
    journal_state s;
    const std::optional<std::string> session = unescaped(f[1]);
    s.when = std::string(f[2]);
    const std::optional<decimal> area = number_of(f[3]);
    const std::optional<decimal> done = number_of(f[4]);
    const std::optional<std::string> name = unescaped(f[5]);
    const std::optional<std::string> pending = unescaped(f[6]);
    const std::optional<std::string> command = unescaped(f[7]);
    const std::optional<decimal> last = number_of(f[8]);
    if (!session || !area || !done || !name || !pending || !command || !last) return std::nullopt;
    // The slots that unsaved_line left off the end keep the initial value of a new journal_state.
    if (!read_slots(f[9], s.x) || !read_slots(f[10], s.y) || !read_slots(f[11], s.mark)) return std::nullopt;
    s.session = *session;
    s.area = *area;
    s.done = *done;
    s.name = *name;
    s.pending_name = *pending;
    s.command = *command;
    s.last_node = *last;
    return s;
}

std::string save_line(const journal_save& s) {
    // The nodes after the save are written as a list even when there are none, so only the field
    // before them can be the dash.
    const std::string text = std::string(save_kind) + "\t" + s.when + "\t" + escaped(s.user) + "\t" +
                             s.area.file_form() + "\t" + escaped(s.name) + "\t" + nodes_text(s.had_before, s.before) +
                             "\t" + nodes_text(true, s.after);
    return sealed(text);
}

std::optional<journal_save> parse_save_line(std::string_view line) {
    const std::optional<std::string_view> text = unsealed(line);
    if (!text) return std::nullopt;
    const std::vector<std::string_view> f = fields_of(*text);
    if (f.size() != 7 || f[0] != save_kind) return std::nullopt;
    journal_save s;
    s.when = std::string(f[1]);
    const std::optional<std::string> user = unescaped(f[2]);
    const std::optional<decimal> area = number_of(f[3]);
    const std::optional<std::string> name = unescaped(f[4]);
    s.had_before = f[5] != no_nodes;
    // Without an earlier polygon an empty list is put in, so that an empty optional below means
    // one thing only: a node list that could not be read.
    const std::optional<std::vector<std::string>> before =
        s.had_before ? nodes_of(f[5]) : std::optional<std::vector<std::string>>(std::vector<std::string>{});
    const std::optional<std::vector<std::string>> after = nodes_of(f[6]);
    if (!user || !area || !name || !before || !after) return std::nullopt;
    s.user = *user;
    s.area = *area;
    s.name = *name;
    s.before = *before;
    s.after = *after;
    return s;
}

// The run's name is escaped as in unsaved_line, so that both read back to the same text and
// open_sessions can match them.
std::string ended_line(std::string_view session) { return sealed(std::string(ended_kind) + "\t" + escaped(session)); }

// Replays the lines in order, keeping one state per run. The lines A1, B1, A2 and the end of B
// leave only A2. A run that writes again after its end is open again.
std::vector<journal_state> open_sessions(std::string_view text) {
    std::vector<journal_state> open;
    each_line(text, [&](std::string_view line) {
        std::optional<journal_state> state = parse_unsaved_line(line);
        std::string session;
        if (state) {
            session = state->session;
        } else if (const std::optional<std::string_view> ended = unsealed(line)) {
            const std::vector<std::string_view> f = fields_of(*ended);
            // Whole lines of another kind, or of a form not known here, change nothing.
            if (f.size() != 2 || f[0] != ended_kind) return;
            const std::optional<std::string> name = unescaped(f[1]);
            if (!name) return;
            session = *name;
        } else {
            return;
        }
        // The run's older state goes first, so that the new one lands at the back: this keeps the
        // list in the order of last lines, on which last_unsaved_state relies. For an end line
        // nothing is put back.
        std::erase_if(open, [&](const journal_state& s) { return s.session == session; });
        if (state) open.push_back(std::move(*state));
    });
    return open;
}

std::optional<journal_state> last_unsaved_state(std::string_view text) {
    std::vector<journal_state> open = open_sessions(text);
    if (open.empty()) return std::nullopt;
    return std::move(open.back());
}

std::vector<journal_save> saves_of(std::string_view text) {
    std::vector<journal_save> saves;
    each_line(text, [&](std::string_view line) {
        if (std::optional<journal_save> save = parse_save_line(line)) saves.push_back(std::move(*save));
    });
    return saves;
}

std::string journal_time_now() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string journal_user() {
    for (const char* variable : {"LOGNAME", "USER"}) {
        const char* value = std::getenv(variable);
        // A variable set to an empty text counts as unset, and the next source is tried.
        if (value != nullptr && *value != '\0') return value;
    }
    const passwd* entry = ::getpwuid(::getuid());
    if (entry != nullptr && entry->pw_name != nullptr) return entry->pw_name;
    return "uid " + std::to_string(::getuid());
}

disk_status append_journal(record_files& files, const std::string& dos_name, std::string_view line) {
    const std::optional<std::string> path = path_of(files, dos_name);
    if (!path) return disk_status::io_error;
    disk& d = files.storage;
    int handle = -1;
    disk_status status = d.open(*path, handle);
    // Created only when open says there is no such file; any other refusal is returned, so that a
    // file that is there but cannot be opened is not made anew.
    if (status == disk_status::not_found) status = d.create(*path, handle);
    if (status != disk_status::ok) return status;
    std::uint64_t size = 0;
    status = d.size_of_open(handle, size);
    if (status == disk_status::ok) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
        // Written at the size just read, so earlier lines stay untouched. The line's own leading
        // line end separates it from a last line that was cut short.
        status = d.write_bytes(handle, size, std::span<const std::uint8_t>(bytes, line.size()));
    }
    if (status == disk_status::ok) status = d.sync(handle);
    // The handle is closed whatever happened before, and the earliest failure is the one returned;
    // a failed close alone also counts as failure.
    const disk_status closed = d.close(handle);
    return status == disk_status::ok ? closed : status;
}

disk_status read_whole_file(disk& storage, const std::string& path, std::string& text) {
    text.clear();
    int handle = -1;
    disk_status status = storage.open(path, handle);
    if (status != disk_status::ok) return status;
    block_bytes block{};
    for (std::uint64_t n = 0;; ++n) {
        std::size_t count = 0;
        status = storage.read_block(handle, n, block, count);
        if (status != disk_status::ok) break;
        text.append(reinterpret_cast<const char*>(block.data()), count);
        // A block that is not full is the end of the file. When the size is an exact multiple of
        // block_size, one more read gives 0 bytes and ends the loop. After a failed read, `text`
        // holds the blocks read until then.
        if (count < block_size) break;
    }
    const disk_status closed = storage.close(handle);
    return status == disk_status::ok ? closed : status;
}

disk_status read_journal(record_files& files, const std::string& dos_name, std::string& text) {
    text.clear();
    const std::optional<std::string> path = path_of(files, dos_name);
    if (!path) return disk_status::io_error;
    return read_whole_file(files.storage, *path, text);
}

// Three outcomes: with runs A and B open, ending A appends its end line; with only A open, the
// file is removed; with only B open, ending A leaves the file alone.
disk_status end_unsaved_work(record_files& files, std::string_view database_name, std::string_view session) {
    const std::string name = unsaved_name(database_name);
    const std::optional<std::string> path = path_of(files, name);
    if (!path) return disk_status::io_error;
    std::string text;
    disk_status status = read_whole_file(files.storage, *path, text);
    if (status == disk_status::not_found) return disk_status::ok;
    if (status != disk_status::ok) return status;
    std::vector<journal_state> open = open_sessions(text);
    const bool mine =
        std::any_of(open.begin(), open.end(), [&](const journal_state& s) { return s.session == session; });
    if (mine && open.size() > 1) return append_journal(files, name, ended_line(session));
    // No other operator's work is in it: the file goes (a file of nothing
    // whole, or of ended work only, goes too).
    if (!mine && !open.empty()) return disk_status::ok;
    status = files.storage.remove(*path);
    // The folder is flushed so that the removal outlasts a crash; otherwise the file could return
    // with work already ended.
    if (status == disk_status::ok) status = files.storage.sync_folder(folder_of(*path));
    return status;
}

// The copy is written and flushed before the run is ended in the shared file. A failure or crash
// between the two leaves the work in both places rather than in neither.
disk_status set_session_aside(record_files& files, std::string_view database_name, const journal_state& work,
                              std::string& kept_as) {
    const std::string name = unsaved_name(database_name);
    for (int n = 1; n <= 99; ++n) {
        char extension[4];
        // U and two digits with the closing zero fill the four characters exactly, which is why n
        // stops at 99.
        std::snprintf(extension, sizeof extension, "U%02d", n);
        const std::string aside = std::string(database_name) + extension;
        const std::optional<std::string> to = path_of(files, aside);
        if (!to) return disk_status::io_error;
        std::uint64_t size = 0;
        const disk_status taken = files.storage.size_of(*to, size);
        if (taken == disk_status::ok) continue;
        // Only not_found means the name is free. Any other answer leaves that open, so the search
        // stops instead of risking an append to someone's kept work.
        if (taken != disk_status::not_found) return taken;
        disk_status status = append_journal(files, aside, unsaved_line(work));
        // append_journal flushes the file's data; the new name in its folder needs this flush of
        // its own.
        if (status == disk_status::ok) status = files.storage.sync_folder(folder_of(*to));
        if (status != disk_status::ok) return status;
        // Set before the run is ended, so the caller knows where the copy is even if that last
        // step fails.
        kept_as = aside;
        return end_unsaved_work(files, database_name, work.session);
    }
    return disk_status::no_room;
}

// Unlike set_session_aside, this moves the whole file, with the lines of every run in it, and
// rewrites none of them.
disk_status set_unsaved_work_aside(record_files& files, std::string_view database_name, std::string& kept_as) {
    const std::optional<std::string> from = path_of(files, unsaved_name(database_name));
    if (!from) return disk_status::io_error;
    std::uint64_t size = 0;
    const disk_status there = files.storage.size_of(*from, size);
    if (there != disk_status::ok) return there;  // not_found: none to set aside
    for (int n = 1; n <= 99; ++n) {
        char extension[4];
        std::snprintf(extension, sizeof extension, "U%02d", n);
        const std::string name = std::string(database_name) + extension;
        const std::optional<std::string> to = path_of(files, name);
        if (!to) return disk_status::io_error;
        const disk_status taken = files.storage.size_of(*to, size);
        if (taken == disk_status::ok) continue;
        if (taken != disk_status::not_found) return taken;
        disk_status status = files.storage.rename(*from, *to);
        if (status == disk_status::ok) status = files.storage.sync_folder(folder_of(*to));
        // `kept_as` is set only when both steps succeed. If the folder flush fails, the file may
        // already stand under the new name while `kept_as` is unchanged.
        if (status == disk_status::ok) kept_as = name;
        return status;
    }
    // Reached only when all 99 names are taken; the unsaved-work file then stays where it was.
    return disk_status::no_room;
}

}  // namespace kestran
