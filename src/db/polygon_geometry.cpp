/*
 * Stores, reads back and measures one polygon at a time. polygon_record_base turns a polygon
 * number into the first record of its slot, and the writer, the reader and keep_polygon_slot start
 * from it, so they agree on the place. The writer and the reader open the file, pass over header
 * and nodes in that order, and close it again. keep_polygon_slot copies the bytes as they stand at
 * the call, so a change that may be undone calls it before write_polygon.
 */
#include "db/polygon_geometry.h"

#include <limits>
#include <span>
#include <string>

#include "core/error.h"
#include "db/area_status.h"

namespace kestran {

namespace {

// Shared by write_polygon and read_polygon, so the number must be closed when either is called:
// opening it twice fails with file_already_open.
constexpr int file_number = 1;
constexpr std::uint16_t at_read_polygon = 0x0406;

std::string file_name(const settings& names) { return database_file_name(names, "GEO"); }

}  // namespace

// Of the 22 bytes, CR and LF take two and the comma between the numbers one, which leaves 19.
bool node_record_fits(const decimal& x, const decimal& y) { return record_fits({x, y}, polygon_record_length); }

// Polygon 2.9 counts as 2 and starts at (2 - 1) x 73 + 1 = 74. Zero gives -72, which the record
// layer refuses as out of range.
long long polygon_record_base(const decimal& p) {
    const long long number = p.truncated().to_integer();
    // Far beyond any file: the slot is placed where no file reaches.
    constexpr long long highest = (std::numeric_limits<long long>::max() - 1) / polygon_slot_records;
    if (number > highest) return highest * polygon_slot_records + 1;
    if (number < -highest) return -highest * polygon_slot_records + 1;
    return (number - 1) * polygon_slot_records + 1;
}

void write_polygon(record_files& files, const settings& names, stored_polygon& polygon, const decimal& p) {
    const long long base = polygon_record_base(p);
    const std::string name = file_name(names);
    open_record_file_to_write(files, name, polygon_record_length, file_number);
    try {
        // The slot's records go out in one write at the close.
        write_items(files, file_number, base, {p, polygon.node_count});
        // A whole node number lies above the count exactly when it lies above
        // the count's whole part.
        const long long count = polygon.node_count.to_integer();
        // A count of 3 clears indexes 4 to 72, so nodes left over from a larger polygon do not
        // reach the file.
        for (int i = 1; i <= most_nodes; ++i) {
            const auto at = static_cast<std::size_t>(i);
            if (i > count) {
                polygon.stored_x[at] = decimal{};
                polygon.stored_y[at] = decimal{};
            }
        }
        // Leaving out the unused index 0 puts node i into record base + i.
        write_number_pairs(files, file_number, base + 1, std::span(polygon.stored_x).subspan(1),
                           std::span(polygon.stored_y).subspan(1));
    } catch (...) {
        close_after_failure(files, file_number);
        throw;
    }
    // Outside the try, because close_record_file frees the file number even when its last write
    // fails.
    close_record_file(files, file_number);
}

kept_bytes keep_polygon_slot(record_files& files, const settings& names, const decimal& p) {
    const long long base = polygon_record_base(p);
    constexpr auto length = static_cast<std::uint64_t>(polygon_record_length);
    // A slot before the first lies nowhere a write reaches.
    const std::uint64_t record = base < 1 ? 0 : static_cast<std::uint64_t>(base - 1);
    // Polygon 2 gives record 73 and offset 73 x 22 = 1606. A product past 64 bits is held at the
    // top, since wrapping round would keep the wrong bytes.
    const std::uint64_t offset = record > UINT64_MAX / length ? UINT64_MAX : record * length;
    return keep_bytes(files, file_name(names), offset, length * polygon_slot_records);
}

void read_polygon(record_files& files, operator_console& con, const settings& names, stored_polygon& polygon,
                  const decimal& p) {
    const long long base = polygon_record_base(p);
    const std::string name = file_name(names);
    const auto no_data = [&]() {
        (void)con.prompt_on_screen(no_polygon_data);
        fail(codes::not_available, at_read_polygon);
    };
    // A missing or empty file holds no polygon. The size is asked only when
    // the reading meets the end of the file.
    if (!open_record_file_if_present(files, name, polygon_record_length, file_number)) no_data();
    try {
        decimal number;
        decimal count;
        hold_records(files, file_number, base, polygon_slot_records);
        read_items(files, file_number, base, {&number, &count});
        if (!count.is_whole() || count.is_negative() || count > decimal(most_nodes))
            fail(codes::bad_node_count, at_read_polygon);
        // From here on the polygon in memory changes: if a node record fails, the new count stays
        // with the nodes read so far.
        polygon.node_count = count;
        read_number_pairs(files, file_number, base + 1, std::span(polygon.stored_x).subspan(1),
                          std::span(polygon.stored_y).subspan(1));
    } catch (const failure& f) {
        close_after_failure(files, file_number);
        // file_size_kb rounds up, so a single byte already gives 1 and a size below 1 means an
        // empty file. The close comes first because no_data throws.
        if (f.code() == codes::end_of_file && file_size_kb(files, name) < 1) no_data();
        throw;
    } catch (...) {
        close_after_failure(files, file_number);
        throw;
    }
    close_record_file(files, file_number);
}

// The corners of the rectangle of a polygon without nodes.
constexpr int extent_start = 32000;

void polygon_extents(const stored_polygon& polygon, area_record& extents) {
    const long long claimed = polygon.node_count.to_integer();
    // Held between 0 and 72 so that the loop stays inside the arrays: 80 gives 72, -5 gives 0.
    const std::size_t count = claimed < 1 ? 0 : static_cast<std::size_t>(claimed > most_nodes ? most_nodes : claimed);
    if (count == 0) {
        extents.area_min_x = extents.area_min_y = decimal(extent_start);
        extents.area_max_x = extents.area_max_y = decimal(-extent_start);
        return;
    }
    extents.area_min_x = extents.area_max_x = polygon.stored_x[1];
    extents.area_min_y = extents.area_max_y = polygon.stored_y[1];
    for (std::size_t i = 2; i <= count; ++i) {
        const decimal& x = polygon.stored_x[i];
        const decimal& y = polygon.stored_y[i];
        if (x < extents.area_min_x) extents.area_min_x = x;
        if (x > extents.area_max_x) extents.area_max_x = x;
        if (y < extents.area_min_y) extents.area_min_y = y;
        if (y > extents.area_max_y) extents.area_max_y = y;
    }
}

}  // namespace kestran
