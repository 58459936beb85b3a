#include "app/edit_commands.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>

#include "core/error.h"
#include "core/held_signals.h"
#include "core/operator_console.h"
#include "db/area_record.h"
#include "db/area_status.h"
#include "db/definition.h"
#include "db/locks.h"
#include "db/polygon_geometry.h"
#include "db/polygon_slot.h"
#include "db/settings.h"

namespace kestran {
namespace {

constexpr std::size_t longest_name = 20;  // as the editor stores a new name
constexpr std::uint16_t at_replay = 0x0660;
// What a read that would ask the operator to press a key fails with here:
// the end of what the commands can read.
constexpr std::string_view no_answer = codes::end_of_file;

// The commands have no screen: a read that would ask the operator fails.
class no_operator : public operator_console {
public:
    void show_line(std::string_view) override {}
    std::string prompt_on_screen(std::string_view) override { fail(no_answer, at_replay); }
};

std::string nodes_words(const std::vector<std::string>& nodes) {
    std::string out;
    for (const std::string& node : nodes) {
        if (!out.empty()) out.push_back(' ');
        out += node;
    }
    return out;
}

// "polygon 2" or "polygons 2, 3 and 5".
std::string polygons_words(const std::vector<long long>& areas) {
    std::string out = areas.size() == 1 ? "polygon " : "polygons ";
    for (std::size_t i = 0; i < areas.size(); ++i) {
        if (i > 0) out += i + 1 == areas.size() ? " and " : ", ";
        out += std::to_string(areas[i]);
    }
    return out;
}

// A whole number from its text, or nothing.
std::optional<decimal> whole_number(std::string_view text) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    return decimal::parse(text);
}

// A number from its text: digits with an optional sign, point and exponent.
std::optional<decimal> number(std::string_view text) {
    if (text.empty() || text.size() > 30) return std::nullopt;
    const std::string_view allowed = "0123456789+-.Ee";
    if (text.find_first_not_of(allowed) != std::string_view::npos) return std::nullopt;
    if (text.find_first_of("0123456789") == std::string_view::npos) return std::nullopt;
    return decimal::parse(text);
}

std::optional<std::pair<decimal, decimal>> pair_of(std::string_view text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const std::optional<decimal> x = number(text.substr(0, comma));
    const std::optional<decimal> y = number(text.substr(comma + 1));
    if (!x || !y) return std::nullopt;
    return std::make_pair(*x, *y);
}

// The words of a line: blank-separated, a quoted word whole (quotes taken
// off), up to a "#" outside quotes. False when a quote is not closed.
bool words_of(std::string_view line, std::vector<std::string>& words, std::vector<bool>& quoted) {
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#') break;
        if (c == '"') {
            const std::size_t end = line.find('"', i + 1);
            if (end == std::string_view::npos) return false;
            words.emplace_back(line.substr(i + 1, end - i - 1));
            quoted.push_back(true);
            i = end + 1;
            continue;
        }
        const std::size_t end = line.find_first_of(" \t\r#\"", i);
        words.emplace_back(line.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
        quoted.push_back(false);
        i = end == std::string_view::npos ? line.size() : end;
    }
    return true;
}

parsed_line refused(std::string why) { return parsed_line{std::nullopt, std::move(why)}; }

// One area as the replay holds it.
struct area_work {
    area_record record;
    bool done = false;  // had a stored polygon before the replay
    std::vector<std::pair<decimal, decimal>> nodes;
    std::vector<std::pair<decimal, decimal>> loaded;  // the stored nodes before the replay
    bool changed = false;
};

stored_polygon stored_of(const std::vector<std::pair<decimal, decimal>>& nodes) {
    stored_polygon s;
    s.node_count = decimal(static_cast<int>(nodes.size()));
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        s.stored_x[i + 1] = nodes[i].first;
        s.stored_y[i + 1] = nodes[i].second;
    }
    return s;
}

std::string node_words(const std::pair<decimal, decimal>& n) {
    return n.first.file_form() + "," + n.second.file_form();
}

class replay {
public:
    replay(record_files& f, settings& s, definition& d) : files_(f), setup_(s), def_(d) {}

    // Applies one edit in memory; the refusal, empty when taken.
    std::string apply(const replay_edit& e) {
        if (!e.area.is_zero() || e.kind != edit_kind::replace) {
            if (e.kind != edit_kind::replace && (e.area < decimal(1) || e.area > def_.planned_count)) {
                return "no polygon " + e.area.file_form() + " in this database (1 to " +
                       def_.planned_count.file_form() + ")";
            }
        }
        if (e.kind == edit_kind::replace) return replace_everywhere(e);
        area_work* a = area(e.area);
        if (a == nullptr) return "the status record of polygon " + e.area.file_form() + " cannot be read";
        std::vector<std::pair<decimal, decimal>> nodes = a->nodes;
        std::string name = a->record.area_name;
        const bool has_nodes = !nodes.empty();
        auto node_index = [&](const decimal& n) -> std::optional<std::size_t> {
            if (!n.is_whole() || n.is_negative() || n >= decimal(static_cast<int>(nodes.size()))) return std::nullopt;
            return static_cast<std::size_t>(n.to_integer());
        };
        if (e.kind != edit_kind::set && e.kind != edit_kind::rename && !has_nodes) {
            return "polygon " + e.area.file_form() + " has no nodes to change";
        }
        switch (e.kind) {
        case edit_kind::set:
            if (e.nodes.empty() || e.nodes.size() > static_cast<std::size_t>(most_nodes)) {
                return "a polygon has 1 to 72 nodes";
            }
            nodes = e.nodes;
            if (e.name) name = *e.name;
            for (const auto& n : nodes) {
                if (std::string why = in_map(n); !why.empty()) return why;
            }
            break;
        case edit_kind::change: {
            const std::optional<std::size_t> k = node_index(e.node);
            if (!k) return "no node " + e.node.file_form() + " in polygon " + e.area.file_form();
            if (std::string why = in_map(e.nodes.front()); !why.empty()) return why;
            nodes[*k] = e.nodes.front();
            break;
        }
        case edit_kind::insert: {
            const std::optional<std::size_t> k = node_index(e.node);
            if (!k) return "no node " + e.node.file_form() + " in polygon " + e.area.file_form();
            if (nodes.size() >= static_cast<std::size_t>(most_nodes)) return "the polygon has 72 nodes already";
            if (std::string why = in_map(e.nodes.front()); !why.empty()) return why;
            nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(*k) + 1, e.nodes.front());
            break;
        }
        case edit_kind::remove: {
            const std::optional<std::size_t> k = node_index(e.node);
            if (!k) return "no node " + e.node.file_form() + " in polygon " + e.area.file_form();
            if (nodes.size() == 1) return "the last node of a polygon cannot be deleted";
            nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(*k));
            break;
        }
        case edit_kind::shift:
            for (auto& n : nodes) {
                n.first += e.nodes.front().first;
                n.second += e.nodes.front().second;
            }
            break;
        case edit_kind::mirror:
            for (auto& n : nodes) n.second = def_.max_y - n.second;
            break;
        case edit_kind::rename: name = *e.name; break;
        case edit_kind::replace: break;
        }
        if (std::string why = storable(nodes, name); !why.empty()) return why;
        a->nodes = std::move(nodes);
        a->record.area_name = name;
        a->changed = true;
        return {};
    }

    // What the replay would change, one line per area.
    std::string changes() const {
        std::string out;
        for (const auto& [k, a] : areas_) {
            if (!a.changed) continue;
            out += "polygon " + std::to_string(k) + " \"" + a.record.area_name +
                   "\": " + std::to_string(a.nodes.size()) + " nodes" + (a.done ? "" : ", newly stored") + "\n";
        }
        return out.empty() ? "nothing would change\n" : out;
    }

    // Writes the changed areas: every slot and status record, then the
    // definition, whole or not at all. A failed write puts back what had
    // been written, byte for byte. Once the database is whole, the journal
    // of saves takes one entry per changed area, as a save appends; the
    // ending signals wait until both are done. The journal's answer comes
    // back, with the areas it lacks: a journal that refuses leaves the
    // written edits standing.
    disk_status write(std::vector<long long>& unjournalled) {
        std::vector<kept_bytes> kept;
        int newly = 0;
        for (const auto& [k, a] : areas_) {
            if (!a.changed) continue;
            kept.push_back(keep_polygon_slot(files_, setup_, decimal(static_cast<int>(k))));
            kept.push_back(keep_area_record(files_, setup_, decimal(static_cast<int>(k))));
            if (!a.done) ++newly;
        }
        if (kept.empty()) return disk_status::ok;
        if (newly > 0) kept.push_back(keep_definition(files_, setup_));
        const held_signals hold(ending_signals);
        try {
            for (auto& [k, a] : areas_) {
                if (!a.changed) continue;
                const decimal p(static_cast<int>(k));
                stored_polygon s = stored_of(a.nodes);
                write_polygon(files_, setup_, s, p);
                area_record r = a.record;
                r.done_flag = "1";
                polygon_extents(s, r);
                write_area_record(files_, setup_, r, p);
            }
            if (newly > 0) {
                def_.loaded_count += decimal(newly);
                write_definition(files_, setup_, def_);
            }
        } catch (...) {
            close_all_quietly();
            // The last write first.
            std::for_each(kept.rbegin(), kept.rend(), [&](const kept_bytes& k) { (void)put_back_bytes(files_, k); });
            throw;
        }
        return journal_changes(unjournalled);
    }

private:
    // The journal of saves' entries of the changed areas, one each, in the
    // areas' order. An entry the disk refuses ends the appending: the areas
    // from it on come back in `left_out`, the entries before it stand whole.
    disk_status journal_changes(std::vector<long long>& left_out) const {
        const std::string when = journal_time_now();
        const std::string user = journal_user();
        disk_status status = disk_status::ok;
        for (const auto& [k, a] : areas_) {
            if (!a.changed) continue;
            if (status != disk_status::ok) {
                left_out.push_back(k);
                continue;
            }
            journal_save s;
            s.when = when;
            s.user = user;
            s.area = decimal(static_cast<int>(k));
            s.name = a.record.area_name;
            s.had_before = a.done;
            for (const auto& n : a.loaded) s.before.push_back(node_words(n));
            for (const auto& n : a.nodes) s.after.push_back(node_words(n));
            status = append_journal(files_, saves_name(setup_.database_name), save_line(s));
            if (status != disk_status::ok) left_out.push_back(k);
        }
        return status;
    }

    void close_all_quietly() {
        for (int n = 1; n <= highest_file_number; ++n) close_after_failure(files_, n);
    }

    area_work* area(const decimal& p) {
        const long long k = p.to_integer();
        auto found = areas_.find(k);
        if (found != areas_.end()) return &found->second;
        area_work a;
        try {
            read_area_record(files_, console_, setup_, a.record, p);
            a.done = !decimal::parse(a.record.done_flag).is_zero();
            if (a.done) {
                stored_polygon s;
                read_polygon(files_, console_, setup_, s, p);
                const long long count = std::min<long long>(s.node_count.to_integer(), most_nodes);
                for (long long i = 1; i <= count; ++i) {
                    const auto n = static_cast<std::size_t>(i);
                    a.nodes.emplace_back(s.stored_x[n], s.stored_y[n]);
                }
                a.loaded = a.nodes;
            }
        } catch (const failure&) {
            return nullptr;
        }
        return &areas_.emplace(k, std::move(a)).first->second;
    }

    std::string in_map(const std::pair<decimal, decimal>& n) const {
        if (n.first < def_.min_x || n.first > def_.max_x || n.second < def_.min_y || n.second > def_.max_y) {
            return "node " + node_words(n) + " lies outside the map (X " + def_.min_x.file_form() + " to " +
                   def_.max_x.file_form() + ", Y " + def_.min_y.file_form() + " to " + def_.max_y.file_form() + ")";
        }
        return {};
    }

    static std::string storable(const std::vector<std::pair<decimal, decimal>>& nodes, const std::string& name) {
        for (const auto& n : nodes) {
            if (!node_record_fits(n.first, n.second))
                return "node " + node_words(n) + " does not fit a geometry record";
        }
        if (!storable_area_name(name) || name.size() > longest_name) {
            return "a name has up to 20 characters and no double quote";
        }
        area_record r{name, "1", 0, 0, 0, 0};
        polygon_extents(stored_of(nodes), r);
        if (!area_record_fits(r)) return "the status record cannot hold the name beside the extents";
        return {};
    }

    std::string replace_everywhere(const replay_edit& e) {
        for (long long k = 1; decimal(static_cast<int>(k)) <= def_.planned_count; ++k) {
            area_work* a = area(decimal(static_cast<int>(k)));
            if (a == nullptr || a->nodes.empty()) continue;
            bool any = false;
            std::vector<std::pair<decimal, decimal>> nodes = a->nodes;
            for (auto& n : nodes) {
                decimal& value = e.axis == 'x' ? n.first : n.second;
                if (value == e.old_value) {
                    value = e.new_value;
                    any = true;
                }
            }
            if (!any) continue;
            if (std::string why = storable(nodes, a->record.area_name); !why.empty()) {
                return "polygon " + std::to_string(k) + ": " + why;
            }
            a->nodes = std::move(nodes);
            a->changed = true;
        }
        return {};
    }

    record_files& files_;
    settings& setup_;
    definition& def_;
    no_operator console_;
    std::map<long long, area_work> areas_;
};

// The database of the current folder, as the settings name it.
std::string open_database(record_files& files, settings& setup, definition& def) {
    try {
        read_settings(files, setup);
    } catch (const failure& f) {
        return "cannot read the settings file QUORIL here (" + f.code() + ")";
    }
    try {
        read_definition(files, setup, def);
    } catch (const failure& f) {
        return "cannot read the definition " + setup.database_name + "DBD (" + f.code() + ")";
    }
    return {};
}

constexpr const char* journal_usage = "usage: kestran journal [--since TIME] [--area N]\n";
constexpr const char* replay_usage = "usage: kestran replay FILE [--dry-run]\n";

}  // namespace

std::string journal_listing_line(const journal_save& s) {
    std::string line = "set " + s.area.file_form() + " \"" + s.name + "\" " + nodes_words(s.after);
    line += "  # " + s.when + " " + s.user + ", before: " + (s.had_before ? nodes_words(s.before) : "none");
    return line;
}

bool journal_time_valid(std::string_view t) {
    if (!t.empty() && t.back() == 'Z') t.remove_suffix(1);
    const std::string_view shape = "dddd-dd-ddTdd:dd:dd";
    if (t.size() != 10 && t.size() != 16 && t.size() != 19) return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (shape[i] == 'd' ? (t[i] < '0' || t[i] > '9') : t[i] != shape[i]) return false;
    }
    return true;
}

command_outcome journal_command(record_files& files, const std::vector<std::string>& args) {
    std::optional<std::string> since;
    std::optional<decimal> area;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") return {0, journal_usage, {}};
        if ((a == "--since" || a == "--area") && i + 1 < args.size()) {
            const std::string& value = args[++i];
            if (a == "--since") {
                if (!journal_time_valid(value)) {
                    return {
                        2, {}, "kestran journal: --since takes a UTC time such as 2027-01-04 or 2027-01-04T09:30\n"};
                }
                since = value.back() == 'Z' ? value.substr(0, value.size() - 1) : value;
            } else {
                area = whole_number(value);
                if (!area) return {2, {}, "kestran journal: --area takes a polygon number\n"};
            }
            continue;
        }
        return {2, {}, "kestran journal: unknown argument '" + a + "'\n" + journal_usage};
    }
    settings setup;
    definition def;
    if (std::string why = open_database(files, setup, def); !why.empty()) {
        return {1, {}, "kestran journal: " + why + "\n"};
    }
    std::string text;
    const disk_status status = read_journal(files, saves_name(setup.database_name), text);
    if (status == disk_status::not_found) return {0, {}, {}};
    if (status != disk_status::ok) {
        return {
            1, {}, "kestran journal: cannot read " + saves_name(setup.database_name) + ": " + words_of(status) + "\n"};
    }
    command_outcome out;
    for (const journal_save& s : saves_of(text)) {
        if (area && !(s.area == *area)) continue;
        if (since && s.when.substr(0, since->size()) < *since) continue;
        out.out += journal_listing_line(s) + "\n";
    }
    return out;
}

parsed_line parse_replay_line(std::string_view line) {
    std::vector<std::string> w;
    std::vector<bool> quoted;
    if (!words_of(line, w, quoted)) return refused("a quote is not closed");
    if (w.empty()) return {};
    static const std::map<std::string, edit_kind, std::less<>> kinds = {
        {"set", edit_kind::set},       {"change", edit_kind::change},   {"insert", edit_kind::insert},
        {"delete", edit_kind::remove}, {"shift", edit_kind::shift},     {"mirror", edit_kind::mirror},
        {"rename", edit_kind::rename}, {"replace", edit_kind::replace},
    };
    const auto kind = kinds.find(w[0]);
    if (kind == kinds.end() || quoted[0]) return refused("unknown edit '" + w[0] + "'");
    replay_edit e;
    e.kind = kind->second;
    if (e.kind == edit_kind::replace) {
        if (w.size() != 4 || (w[1] != "x" && w[1] != "y" && w[1] != "X" && w[1] != "Y")) {
            return refused("replace takes x or y, the old value and the new one");
        }
        const std::optional<decimal> from = number(w[2]);
        const std::optional<decimal> to = number(w[3]);
        if (!from || !to) return refused("replace takes two numbers");
        e.axis = static_cast<char>(w[1][0] | 0x20);
        e.old_value = *from;
        e.new_value = *to;
        return {e, {}};
    }
    if (w.size() < 2) return refused(w[0] + " takes a polygon number");
    const std::optional<decimal> area = whole_number(w[1]);
    if (!area) return refused("'" + w[1] + "' is not a polygon number");
    e.area = *area;
    std::size_t next = 2;
    auto want = [&](std::size_t count) { return w.size() == next + count; };
    switch (e.kind) {
    case edit_kind::set:
        if (next < w.size() && quoted[next]) e.name = w[next++];
        if (next == w.size()) return refused("set takes the polygon's nodes");
        for (; next < w.size(); ++next) {
            const std::optional<std::pair<decimal, decimal>> n = pair_of(w[next]);
            if (!n || quoted[next]) return refused("'" + w[next] + "' is not a node X,Y");
            e.nodes.push_back(*n);
        }
        break;
    case edit_kind::change:
    case edit_kind::insert: {
        if (!want(2)) return refused(w[0] + " takes a polygon, a node number and X,Y");
        const std::optional<decimal> node = whole_number(w[2]);
        const std::optional<std::pair<decimal, decimal>> n = pair_of(w[3]);
        if (!node) return refused("'" + w[2] + "' is not a node number");
        if (!n) return refused("'" + w[3] + "' is not a node X,Y");
        e.node = *node;
        e.nodes.push_back(*n);
        break;
    }
    case edit_kind::remove: {
        if (!want(1)) return refused("delete takes a polygon and a node number");
        const std::optional<decimal> node = whole_number(w[2]);
        if (!node) return refused("'" + w[2] + "' is not a node number");
        e.node = *node;
        break;
    }
    case edit_kind::shift: {
        const std::optional<std::pair<decimal, decimal>> n = want(1) ? pair_of(w[2]) : std::nullopt;
        if (!n) return refused("shift takes a polygon and DX,DY");
        e.nodes.push_back(*n);
        break;
    }
    case edit_kind::mirror:
        if (!want(0)) return refused("mirror takes a polygon only");
        break;
    case edit_kind::rename:
        if (!want(1) || !quoted[2]) return refused("rename takes a polygon and a \"NAME\"");
        e.name = w[2];
        break;
    case edit_kind::replace: break;
    }
    return {e, {}};
}

command_outcome replay_command(record_files& files, const std::vector<std::string>& args) {
    std::optional<std::string> file;
    bool dry_run = false;
    for (const std::string& a : args) {
        if (a == "-h" || a == "--help") return {0, replay_usage, {}};
        if (a == "--dry-run") {
            dry_run = true;
        } else if (!file && (a.empty() || a[0] != '-')) {
            file = a;
        } else {
            return {2, {}, "kestran replay: unknown argument '" + a + "'\n" + replay_usage};
        }
    }
    if (!file) return {2, {}, std::string("kestran replay: which file of edits?\n") + replay_usage};
    std::string text;
    const disk_status status = read_whole_file(files.storage, *file, text);
    if (status != disk_status::ok)
        return {1, {}, "kestran replay: cannot read " + *file + ": " + words_of(status) + "\n"};
    settings setup;
    definition def;
    if (std::string why = open_database(files, setup, def); !why.empty()) {
        return {1, {}, "kestran replay: " + why + "\n"};
    }
    // The edits are read and written with every area locked, as the editor's
    // whole-database commands do: an area in an operator's editor stops the
    // replay before it starts. A dry run only reads, under the shared lock.
    std::optional<whole_database_hold> every_area;
    if (!dry_run) {
        every_area.emplace(files, setup, "REPLAY");
        if (every_area->answer() == lock_answer::refused) {
            return {1,
                    {},
                    "kestran replay: the database " + setup.database_name + " is in use by " +
                        holder_text(every_area->holder()) + "; nothing was changed\n"};
        }
    }
    const database_gate gate(files, setup, dry_run ? lock_mode::shared : lock_mode::exclusive, !dry_run);
    if (gate.answer() == lock_answer::refused) {
        return {1,
                {},
                "kestran replay: the database " + setup.database_name + " is busy: " + holder_text(gate.holder()) +
                    "; nothing was changed\n"};
    }
    replay work(files, setup, def);
    std::size_t number = 0;
    std::size_t from = 0;
    while (from < text.size()) {
        ++number;
        const std::size_t end = text.find('\n', from);
        const std::string_view line =
            std::string_view(text).substr(from, end == std::string::npos ? std::string::npos : end - from);
        from = end == std::string::npos ? text.size() : end + 1;
        const parsed_line parsed = parse_replay_line(line);
        std::string why = parsed.refusal;
        if (why.empty() && parsed.edit) why = work.apply(*parsed.edit);
        if (!why.empty()) {
            return {1,
                    {},
                    "kestran replay: " + *file + ":" + std::to_string(number) + ": " + why + "; nothing was changed\n"};
        }
    }
    if (dry_run) return {0, work.changes(), {}};
    disk_status journalled = disk_status::ok;
    std::vector<long long> unjournalled;
    try {
        journalled = work.write(unjournalled);
    } catch (const failure& f) {
        return {
            1, {}, "kestran replay: the database could not be written (" + f.code() + "); every file is as it was\n"};
    }
    if (journalled != disk_status::ok) {
        // The edits stand, and say so; the status says the journal lacks them.
        return {1, work.changes(),
                "kestran replay: the edits were written, but the journal of saves " + saves_name(setup.database_name) +
                    " refused the entries of " + polygons_words(unjournalled) + " (" +
                    std::string(words_of(journalled)) + "): kestran journal does not list them\n"};
    }
    return {0, work.changes(), {}};
}

}  // namespace kestran
