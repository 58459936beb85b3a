/*
 * Turns a video screen into two lists of strings, its characters in UTF-8 and its attributes as
 * legend letters, and compares both with a golden. Both sides are brought to screen_rows rows so
 * that one index serves them, and the first row that differs ends the comparison with a message
 * showing the whole screen and the golden.
 */
#include "support/whole_screen.h"

#include <sstream>

#include "core/cp437.h"

namespace kestran {

namespace {

// An ASCII blank is never part of a multi-byte UTF-8 character, so popping single bytes cannot
// split one.
std::string cut_blanks(std::string row, char blank) {
    while (!row.empty() && row.back() == blank) row.pop_back();
    return row;
}

// The rows of a golden as many as the screen has.
std::vector<std::string> padded(std::vector<std::string> rows) {
    // Rows the golden leaves out become empty strings, which is what a blank screen row is once
    // cut.
    rows.resize(screen_rows);
    return rows;
}

std::string shown(const std::vector<std::string>& rows) {
    std::ostringstream out;
    for (std::size_t r = 0; r < rows.size(); ++r) out << (r < 10 ? " " : "") << r << "|" << rows[r] << "\n";
    return out.str();
}

}  // namespace

std::vector<std::string> screen_text(const video_screen& screen) {
    std::vector<std::string> rows;
    for (int r = 0; r < screen_rows; ++r) {
        std::string row;
        for (int c = 0; c < screen_columns; ++c) append_utf8(row, cp437_to_unicode(screen.at(r, c).character));
        rows.push_back(cut_blanks(row, ' '));
    }
    return rows;
}

std::vector<std::string> attribute_map(const video_screen& screen, const std::map<char, std::uint8_t>& legend,
                                       char blank) {
    std::vector<std::string> rows;
    // Without a legend entry for the blank letter, 0x07 counts as the blank attribute.
    const std::uint8_t blank_attribute = legend.contains(blank) ? legend.at(blank) : 0x07;
    for (int r = 0; r < screen_rows; ++r) {
        std::string row;
        for (int c = 0; c < screen_columns; ++c) {
            const std::uint8_t attribute = screen.at(r, c).attribute;
            char letter = '?';
            // The blank letter is tested first, so it wins over another letter with the same byte.
            // Among other letters that share a byte, the last in map order wins, since the loop
            // runs on.
            if (attribute == blank_attribute) letter = blank;
            else
                for (const auto& [name, byte] : legend)
                    if (byte == attribute) letter = name;
            row += letter;
        }
        rows.push_back(cut_blanks(row, blank));
    }
    return rows;
}

::testing::AssertionResult screen_is(const video_screen& screen, const screen_golden& golden) {
    const std::vector<std::string> text = screen_text(screen);
    const std::vector<std::string> wanted_text = padded(golden.rows);
    const std::vector<std::string> attributes = attribute_map(screen, golden.legend, golden.blank);
    std::vector<std::string> wanted_attributes = padded(golden.attributes);
    // Cut the same way as the screen's map: with '.' as blank, "HH.." becomes "HH". Text rows are
    // compared as given, so a golden text row with trailing spaces never matches.
    for (std::string& row : wanted_attributes) row = cut_blanks(row, golden.blank);
    for (int r = 0; r < screen_rows; ++r) {
        const auto row = static_cast<std::size_t>(r);
        if (text[row] != wanted_text[row])
            return ::testing::AssertionFailure() << "row " << r << " reads\n  [" << text[row] << "]\nnot\n  ["
                                                 << wanted_text[row] << "]\nthe screen:\n"
                                                 << shown(text) << "the golden:\n"
                                                 << shown(wanted_text);
        if (attributes[row] != wanted_attributes[row])
            return ::testing::AssertionFailure() << "row " << r << " has the attributes\n  [" << attributes[row]
                                                 << "]\nnot\n  [" << wanted_attributes[row] << "]\nthe attributes:\n"
                                                 << shown(attributes) << "the golden:\n"
                                                 << shown(wanted_attributes);
    }
    return ::testing::AssertionSuccess();
}

}  // namespace kestran
