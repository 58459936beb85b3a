/*
 * Turns the text of a CRS file into a unit of measure and works out that unit's length at a given
 * y. read_crs_units fetches the text through the disk layer and hands it to parse_crs_units, where
 * wkt_reader builds a tree of wkt_node and units_of picks the unit and ellipsoid out of it by
 * keyword. Failure travels upwards as an empty optional, so a CRS is either understood in the
 * parts needed here or gives no units at all. metres_per_unit works later on the finished result
 * and needs neither the text nor the tree.
 */
#include "graphics/crs_units.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <numbers>
#include <vector>

#include "core/error.h"
#include "db/disk.h"
#include "db/dos_name.h"
#include "db/record_file.h"
#include "graphics/plain_maths.h"

namespace kestran {

namespace {

// Longer than any CRS: a NAME.PRJ beyond it is not read.
constexpr std::size_t longest_crs_text = std::size_t{64} * 1024;
// Deeper than any CRS nests.
constexpr int deepest_nesting = 32;
constexpr std::uint16_t at_crs_name = 0x0520;

// One KEYWORD[...] of the WKT: its plain values (quoted texts, numbers, bare
// words) in order, and the keywords inside it.
struct wkt_node {
    std::string keyword;  // upper case
    std::vector<std::string> values;
    std::vector<wkt_node> children;

    // Looks at direct children only, and the order of the children decides, not that of the names.
    // The pointer leads into this tree and is good only while the tree lives.
    const wkt_node* child(std::initializer_list<std::string_view> names) const {
        for (const wkt_node& c : children)
            for (std::string_view n : names)
                if (c.keyword == n) return &c;
        return nullptr;
    }
    // The first node of one of these names at any depth below this one.
    const wkt_node* find(std::initializer_list<std::string_view> names) const {
        // A direct child wins over a deeper one. The depth is needed for the ellipsoid, which WKT
        // places inside the datum and not directly in the CRS.
        if (const wkt_node* c = child(names)) return c;
        for (const wkt_node& c : children)
            if (const wkt_node* found = c.find(names)) return found;
        return nullptr;
    }
};

// Recursive reader with a single position, at_, shared by all its methods. It keeps only a view,
// so the text must outlive it, and a failed read does not move the position back.
class wkt_reader {
public:
    explicit wkt_reader(std::string_view text) : text_(text) {}

    // Reads one KEYWORD[...] and leaves the position just behind its closing bracket.
    // UNIT["metre",1] gives the keyword UNIT and the values metre and 1; numbers stay text until
    // number() converts them.
    std::optional<wkt_node> node(int depth) {
        // Bounds the recursion, so that a file of nothing but opening brackets cannot use up the
        // stack.
        if (depth > deepest_nesting) return std::nullopt;
        blanks();
        wkt_node out;
        while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) != 0 || text_[at_] == '_'))
            out.keyword += static_cast<char>(std::toupper(static_cast<unsigned char>(text_[at_++])));
        blanks();
        if (out.keyword.empty() || at_ >= text_.size() || (text_[at_] != '[' && text_[at_] != '(')) return std::nullopt;
        // WKT allows either kind of bracket, but a node must close with the kind it opened with.
        const char close = text_[at_] == '[' ? ']' : ')';
        ++at_;
        for (;;) {
            blanks();
            if (at_ >= text_.size()) return std::nullopt;
            const char c = text_[at_];
            if (c == '"') {
                std::string value;
                if (!quoted(value)) return std::nullopt;
                out.values.push_back(std::move(value));
            } else if (std::isalpha(static_cast<unsigned char>(c)) != 0) {
                // A keyword with brackets, or a bare word (an axis direction).
                const std::size_t start = at_;
                while (at_ < text_.size() &&
                       (std::isalnum(static_cast<unsigned char>(text_[at_])) != 0 || text_[at_] == '_'))
                    ++at_;
                const std::size_t word_end = at_;
                blanks();
                if (at_ < text_.size() && (text_[at_] == '[' || text_[at_] == '(')) {
                    // Goes back to the start of the word, because the nested call reads the
                    // keyword itself.
                    at_ = start;
                    std::optional<wkt_node> inner = node(depth + 1);
                    if (!inner) return std::nullopt;
                    out.children.push_back(std::move(*inner));
                } else {
                    out.values.emplace_back(text_.substr(start, word_end - start));
                }
            } else {
                const std::size_t start = at_;
                while (at_ < text_.size() && text_[at_] != ',' && text_[at_] != close && text_[at_] != ' ') ++at_;
                // Nothing stands where a value should be, as in UNIT[] or between two commas; the
                // whole text is refused.
                if (at_ == start) return std::nullopt;
                out.values.emplace_back(text_.substr(start, at_ - start));
            }
            blanks();
            if (at_ >= text_.size()) return std::nullopt;
            if (text_[at_] == close) {
                ++at_;
                return out;
            }
            if (text_[at_] != ',') return std::nullopt;
            ++at_;
        }
    }

    bool at_end() {
        blanks();
        return at_ == text_.size();
    }

private:
    void blanks() {
        // 0x1A is the end-of-file mark of DOS text files; counted as blank, it does not make
        // at_end() fail.
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' ||
                                      text_[at_] == '\n' || text_[at_] == '\x1a'))
            ++at_;
    }
    // A text in double quotes, a doubled quote standing for one.
    bool quoted(std::string& value) {
        ++at_;
        for (;;) {
            if (at_ >= text_.size()) return false;
            if (text_[at_] == '"') {
                if (at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
                    value += '"';
                    at_ += 2;
                    continue;
                }
                ++at_;
                return true;
            }
            value += text_[at_++];
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

// The index counts plain values only, from 0, not nested nodes: in
// UNIT["metre",1,AUTHORITY["EPSG","9001"]] index 1 is the factor 1.
std::optional<double> number(const wkt_node& n, std::size_t index) {
    if (index >= n.values.size()) return std::nullopt;
    const std::string& text = n.values[index];
    // A plain decimal number (strtod alone would also take blanks before
    // it, a plus sign and hexadecimal); the program's numbers are read in
    // the C locale's form.
    if (text.empty() || text.find_first_not_of("0123456789.-eE") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text must be used up: 1.2.3 passes the character test, but strtod stops after 1.2.
    // 1e999 overflows to infinity and is refused too.
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The unit a CRS node gives its coordinates: its own UNIT, or that of its
// first axis (the second form of WKT may give it there only).
std::optional<crs_units> unit_of(const wkt_node& crs, std::initializer_list<std::string_view> names) {
    const wkt_node* unit = crs.child(names);
    if (unit == nullptr)
        if (const wkt_node* axis = crs.child({"AXIS"})) unit = axis->child(names);
    if (unit == nullptr || unit->values.empty()) return std::nullopt;
    const std::optional<double> factor = number(*unit, 1);
    // A zero or negative factor would give a unit without a usable length.
    if (!factor || *factor <= 0) return std::nullopt;
    crs_units out;
    out.unit_name = unit->values.front();
    out.unit_factor = *factor;
    return out;
}

std::optional<crs_units> units_of(const wkt_node& crs) {
    const std::string& k = crs.keyword;
    // unit_of looks at direct children, so the degree unit of the GEOGCS nested in a PROJCS is not
    // taken for the projected unit.
    if (k == "PROJCS" || k == "PROJCRS" || k == "PROJECTEDCRS") return unit_of(crs, {"UNIT", "LENGTHUNIT"});
    if (k == "GEOGCS" || k == "GEOGCRS" || k == "GEOGRAPHICCRS" || k == "GEODCRS" || k == "GEODETICCRS") {
        // A geodetic CRS in Cartesian coordinates has no angular unit.
        std::optional<crs_units> out = unit_of(crs, {"UNIT", "ANGLEUNIT"});
        if (!out) return std::nullopt;
        out->geographic = true;
        // Without an ellipsoid node the defaults of crs_units stay. One that is there but cannot
        // be read refuses the CRS, since lengths would otherwise come from the wrong figure.
        if (const wkt_node* ellipsoid = crs.find({"SPHEROID", "ELLIPSOID"})) {
            const std::optional<double> a = number(*ellipsoid, 1);
            const std::optional<double> inverse = number(*ellipsoid, 2);
            if (!a || *a <= 0 || !inverse || *inverse < 0) return std::nullopt;
            out->semi_major = *a;
            out->inverse_flattening = *inverse;
            // An ellipsoid measured in another length unit than the metre.
            if (const wkt_node* length = ellipsoid->child({"LENGTHUNIT", "UNIT"})) {
                const std::optional<double> metres = number(*length, 1);
                if (!metres || *metres <= 0) return std::nullopt;
                // Only the axis is a length; the inverse flattening is a ratio and stays as it is.
                out->semi_major *= *metres;
            }
        }
        return out;
    }
    // A compound CRS draws in its horizontal part; a bound one in its source.
    if (k == "COMPD_CS" || k == "COMPOUNDCRS") {
        // The first part that yields units wins; a vertical part has a keyword not known here,
        // yields nothing and is passed over.
        for (const wkt_node& c : crs.children)
            if (std::optional<crs_units> out = units_of(c)) return out;
        return std::nullopt;
    }
    if (k == "BOUNDCRS") {
        // SOURCECRS is only a wrapper; the CRS itself is its first child.
        if (const wkt_node* source = crs.child({"SOURCECRS"}); source != nullptr && !source->children.empty())
            return units_of(source->children.front());
    }
    return std::nullopt;
}

}  // namespace

// A projected unit has the same length everywhere. A degree of longitude shrinks with the cosine
// of the latitude: on a sphere of radius 6378137 it is about 111319 m at y = 0 and half that,
// about 55660 m, at y = 60.
std::optional<double> crs_units::metres_per_unit(double y) const {
    if (!geographic) return unit_factor;
    const double latitude = y * unit_factor;
    // Stops just short of the pole, where the parallel shrinks to a point, and also refuses a y
    // beyond it: 95 degrees is about 1.658 radians, more than pi / 2.
    if (!std::isfinite(latitude) || std::abs(latitude) >= std::numbers::pi / 2 - 1e-6) return std::nullopt;
    // The radius of the parallel through that latitude on the ellipsoid.
    const double f = inverse_flattening == 0 ? 0 : 1 / inverse_flattening;
    // The square of the eccentricity, 0 for a sphere, in which case the root below is 1 and only
    // the cosine counts.
    const double e2 = f * (2 - f);
    const std::optional<cosine_and_sine> angle = cos_sin(latitude);
    if (!angle) return std::nullopt;
    const double s = angle->sine;
    return semi_major * angle->cosine / std::sqrt(1 - e2 * s * s) * unit_factor;
}

std::optional<crs_units> parse_crs_units(std::string_view wkt) {
    if (wkt.size() > longest_crs_text) return std::nullopt;
    wkt_reader reader(wkt);
    const std::optional<wkt_node> root = reader.node(0);
    // The text must be exactly one node; anything but blanks behind it refuses the whole.
    if (!root || !reader.at_end()) return std::nullopt;
    return units_of(*root);
}

// Where it stops tells the caller what happened: before a directory entry matches, present stays
// false; after that it is true, and units stays empty if the file is too long, unreadable or not
// understood.
database_crs_file read_crs_units(record_files& files, const std::string& database_name) {
    database_crs_file out;
    dos_path path;
    try {
        path = resolve_dos_name(files.drives, database_name + "PRJ", false, at_crs_name);
    } catch (const failure&) {
        return out;
    }
    std::vector<directory_entry> entries;
    if (files.storage.list(path.directory, entries) != disk_status::ok) return out;
    const directory_entry* found = nullptr;
    // The directory is searched so that the file can be opened under the name as stored there,
    // which may be spelled differently from the DOS name; the first match is taken.
    for (const directory_entry& entry : entries)
        if (dos_name_matches(path, entry.name)) {
            found = &entry;
            break;
        }
    if (found == nullptr) return out;
    out.present = true;
    if (found->size > longest_crs_text) return out;
    int handle = -1;
    if (files.storage.open(path.directory + "/" + found->name, handle) != disk_status::ok) return out;
    std::string text;
    block_bytes block{};
    // Limits the text by what is actually read, not only by the size listed. It can overshoot by
    // part of a block, and parse_crs_units then refuses it.
    for (std::uint64_t b = 0; text.size() <= longest_crs_text; ++b) {
        std::size_t count = 0;
        if (files.storage.read_block(handle, b, block, count) != disk_status::ok) {
            // Half a file is never parsed: the emptied text has no keyword and so gives no units,
            // and the handle is still closed below.
            text.clear();
            break;
        }
        text.append(reinterpret_cast<const char*>(block.data()), count);
        if (count < block_size) break;
    }
    (void)files.storage.close(handle);
    // WKT is plain text; a NUL byte points to something else, such as UTF-16.
    if (text.find('\0') != std::string::npos) return out;
    out.units = parse_crs_units(text);
    return out;
}

}  // namespace kestran
