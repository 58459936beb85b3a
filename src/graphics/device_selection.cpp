// The device list and the selection screen. The list is a sequential record
// file read one string item at a time; its end is the end of the list.
#include "graphics/device_selection.h"

#include <optional>
#include <string>

#include "console/keyboard.h"
#include "console/output.h"
#include "console/primitives.h"
#include "core/decimal.h"

namespace kestran {

namespace {

// The selection screen reads the list on file number 1, as every reader of
// a settings-like file does; the driver look-up of open_device uses a number
// the program never opens otherwise, so a display may hold file 1 or 2 open.
constexpr int list_file_number = 1;
constexpr int driver_lookup_file_number = 20;
constexpr std::size_t name_start = 8;  // characters 9 to 43
constexpr std::size_t name_length = 35;

struct device_entry {
    decimal number;
    std::string driver_item;
    std::string name;
};

decimal leading_value(const std::string& text, std::size_t characters) {
    return decimal::parse(std::string_view(text).substr(0, characters));
}

std::string read_string(record_files& files, int file_number) {
    std::string text;
    read_items(files, file_number, next_record, {&text});
    return text;
}

// The next device entry, or nothing at the end of the list (an entry cut off
// by the end counts as none).
std::optional<device_entry> next_entry(record_files& files, int file_number) {
    try {
        std::string number_item;
        do {
            number_item = read_string(files, file_number);
        } while (leading_value(number_item, 2).is_zero());
        device_entry entry;
        entry.number = leading_value(number_item, 3);
        entry.driver_item = read_string(files, file_number);
        const std::string description = read_string(files, file_number);
        if (description.size() > name_start) entry.name = description.substr(name_start, name_length);
        return entry;
    } catch (const end_of_file_reached&) {
        return std::nullopt;
    }
}

// Reads every entry of the open list, then closes it, also when a read fails.
template <typename Visit>
void each_entry(record_files& files, int file_number, Visit visit) {
    try {
        while (const std::optional<device_entry> entry = next_entry(files, file_number)) visit(*entry);
    } catch (...) {
        close_after_failure(files, file_number);
        throw;
    }
    close_record_file(files, file_number);
}

void line_in_scheme(console& con, std::string_view text, const colour_scheme& scheme) {
    write_attr(con, text, scheme.normal_attr);
    new_line(con);
}

void device_line(console& con, const std::string& name, std::string_view separator, const std::string& number) {
    put_text(con, name);
    put_text(con, separator);
    write_reverse(con, number);
    new_line(con);
}

}  // namespace

void read_device_list(graphics_state& gs, record_files& files, const settings& s) {
    open_record_file(files, device_list_name, 0, list_file_number);
    set_end_of_file_handler(files, list_file_number);
    const decimal editor = decimal::parse(s.editor_device);
    const decimal primary = decimal::parse(s.primary_device);
    const decimal secondary = decimal::parse(s.secondary_device);
    gs.other_devices.clear();
    each_entry(files, list_file_number, [&](const device_entry& entry) {
        if (entry.number == editor) gs.editor_device_name = entry.name;
        if (entry.number == primary) gs.primary_device_name = entry.name;
        if (entry.number == secondary) gs.secondary_device_name = entry.name;
        if (entry.number == editor || entry.number == primary || entry.number == secondary) return;
        std::string number = entry.number.file_form();
        if (number.size() < 2) number.insert(0, 2 - number.size(), '0');
        for (const graphics_state::listed_device& d : gs.other_devices) {
            if (d.number == number) return;
        }
        gs.other_devices.push_back({number, entry.name});
    });
}

void select_output_device(graphics_state& gs, console& con, record_files& files, const colour_scheme& scheme,
                          settings& s) {
    const std::string edge(37, '\xCD');
    for (;;) {
        clear_screen(con);
        read_device_list(gs, files, s);
        line_in_scheme(con, "\xC9" + edge + "\xBB", scheme);
        line_in_scheme(con, "\xBA        OUTPUT OPTIONS AVAILABLE     \xBA", scheme);
        line_in_scheme(con, "\xC8" + edge + "\xBC", scheme);
        device_line(con, gs.primary_device_name, "  = #", s.primary_device);
        device_line(con, gs.secondary_device_name, " = #", s.secondary_device);
        device_line(con, gs.editor_device_name, " = #", s.editor_device);
        // Every other device of the list below the three, as far as the rows
        // above the question hold them: each one can be typed.
        constexpr std::size_t most_other_devices = 12;
        for (std::size_t i = 0; i < gs.other_devices.size() && i < most_other_devices; ++i) {
            device_line(con, gs.other_devices[i].name, " = #", gs.other_devices[i].number);
        }
        line_in_scheme(con, std::string(39, '\xCD'), scheme);
        set_cursor(con, 19, 1);
        new_line(con);
        std::string answer = input_line(con, "ENTER THE DEVICE NUMBER TO USE ");
        if (answer.empty()) answer = "01";
        if (answer == "Q") return;
        if (decimal::parse(s.primary_device).is_zero()) s.primary_device = "01";
        const long long chosen = leading_value(answer, 2).to_rounded_integer();
        if (chosen >= 1) {
            gs.active_device = static_cast<int>(chosen);
            return;
        }
    }
}

driver_choice find_device_driver(record_files& files, int device_number) {
    set_end_of_file_handler(files, driver_lookup_file_number);
    try {
        open_record_file(files, device_list_name, 0, driver_lookup_file_number);
    } catch (const end_of_file_reached&) {
        return {};  // no list: every number draws on the screen
    }
    const decimal wanted(device_number);
    std::optional<std::string> driver_item;
    each_entry(files, driver_lookup_file_number, [&](const device_entry& entry) {
        if (entry.number == wanted) driver_item = entry.driver_item;
    });
    if (!driver_item) return {};
    return parse_driver_item(*driver_item).value_or(driver_choice{});
}

}  // namespace kestran
