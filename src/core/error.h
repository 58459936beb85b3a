// The one error mechanism: a failing operation throws a `failure` carrying the
// two-letter error_code and the error_location that identifies the failing
// operation. The place loop catches it and continues at the error handler in
// force; the few operations that handle their own failures catch it locally.
//
// error_location numbering, by layer (four hexadecimal digits on screen):
//   0x01xx decimal arithmetic        0x02xx console, keyboard, printer
//   0x03xx record file layer         0x04xx settings, definition, area, polygon files
//   0x05xx graphics layer and device selection
//   0x06xx program frame and data manager functions
//   0x07xx polygon editor            0x08xx GIS exchange
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace kestran {

class failure : public std::exception {
public:
    failure(std::string_view code, std::uint16_t location);
    std::string code() const { return std::string(code_.data(), 2); }
    std::uint16_t location() const { return location_; }
    const char* what() const noexcept override { return what_.data(); }

private:
    std::array<char, 3> code_{};
    std::uint16_t location_ = 0;
    std::array<char, 24> what_{};
};

[[noreturn]] void fail(std::string_view code, std::uint16_t location);

// Every failure's code, named once; the codes themselves are what the error
// screen shows and what callers compare.
namespace codes {
// The record file layer (record_file.h says when each is thrown).
inline constexpr std::string_view end_of_file = "EF";
inline constexpr std::string_view open_failed = "OE";
inline constexpr std::string_view record_too_long = "ER";
inline constexpr std::string_view items_missing = "RE";
inline constexpr std::string_view out_of_range = "IR";
inline constexpr std::string_view record_of_sequential_file = "RU";
inline constexpr std::string_view file_not_open = "FU";
inline constexpr std::string_view file_already_open = "DF";
inline constexpr std::string_view bad_file_number = "NF";
inline constexpr std::string_view close_unopened = "CU";
inline constexpr std::string_view close_refused = "CE";
inline constexpr std::string_view no_room = "ME";
inline constexpr std::string_view write_refused = "DW";
inline constexpr std::string_view disk_failed = "IO";
inline constexpr std::string_view bad_file_name = "IF";
// The database files: a polygon header's node count that is no whole number
// from 0 to 72; and the end of a read whose data is not there, once the
// operator has been told so on the screen (the record layer's code for it).
inline constexpr std::string_view bad_node_count = "BD";
inline constexpr std::string_view not_available = close_unopened;
// Arithmetic, devices and programs.
inline constexpr std::string_view division_by_zero = "DZ";
inline constexpr std::string_view overflow = "OV";
inline constexpr std::string_view printer_fault = "PF";
inline constexpr std::string_view chain_failed = "CF";
inline constexpr std::string_view graphics_error = "GE";
inline constexpr std::string_view no_graphics_layer = "NG";
}  // namespace codes

}  // namespace kestran
