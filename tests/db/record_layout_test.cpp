// The layout of items in a record, over bytes alone: how an item text and a
// fixed-length record are laid out, and which items a record held whole is
// read from where it lies (the rest go to the byte-by-byte item rules).
#include "db/record_layout.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kestran::record_layout {
namespace {

const std::uint8_t* bytes_of(std::string_view text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

// What an item reader found in `text`: the item, and how many bytes it took
// with its separator; nothing when the item is not plain.
struct found {
    std::string item;
    std::size_t taken = 0;
    bool operator==(const found&) const = default;
};

template <typename Reader>
std::optional<found> read_with(Reader reader, std::string_view text, std::size_t longest) {
    std::string_view item;
    const std::uint8_t* const next = reader(bytes_of(text), bytes_of(text) + text.size(), longest, item);
    if (next == nullptr) return std::nullopt;
    return found{std::string(item), static_cast<std::size_t>(next - bytes_of(text))};
}

TEST(record_layout, plain_items_are_read_where_they_lie_or_left_to_the_item_rules) {
    const struct {
        std::string_view text;
        std::size_t longest;
        std::optional<found> expected;
    } cases[] = {
        {"12.5,7", 50, found{"12.5", 5}},
        {"12.5    \r\n", 50, found{"12.5", 9}},  // the padding of a fixed-length record
        {"-3\r", 50, found{"-3", 3}},
        {"1 2,", 50, std::nullopt},      // a blank inside the item
        {"12\n,", 50, std::nullopt},     // an LF on the way
        {"12\x1A,", 50, std::nullopt},   // an end-of-file byte
        {"12345,", 4, std::nullopt},     // longer than the reader takes
        {"1234,", 4, found{"1234", 5}},  // exactly as long
        {"12  ", 50, std::nullopt},      // no separator before the end
    };
    for (const auto& c : cases) EXPECT_EQ(read_with(plain_item, c.text, c.longest), c.expected) << '"' << c.text << '"';
}

TEST(record_layout, quoted_items_end_at_their_quote_and_a_separator_at_once) {
    const struct {
        std::string_view text;
        std::optional<found> expected;
    } cases[] = {
        {"\"NORTH\",1", found{"NORTH", 8}},
        {"\"A, B\"\r\n", found{"A, B", 7}},  // a comma inside the quotes is the item's
        {"\"\",", found{"", 3}},
        {"\"AB\" ,", std::nullopt},  // a blank before the separator
        {"\"A\nB\",", std::nullopt},
        {"\"AB", std::nullopt},  // no closing quote
        {"AB\",", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_with(quoted_item, c.text, item_byte_limit), c.expected) << '"' << c.text << '"';
}

TEST(record_layout, a_record_held_whole_is_read_in_place_only_when_every_item_is_plain) {
    const std::string_view plain = "\"NORTH\",1,10.5      \r\n";
    std::string name;
    decimal flag;
    decimal x;
    ASSERT_TRUE(read_plain_record(bytes_of(plain), bytes_of(plain) + plain.size(), {&name, &flag, &x}));
    EXPECT_EQ(name, "NORTH");
    EXPECT_EQ(flag, decimal(1));
    EXPECT_EQ(x, decimal::parse("10.5"));

    for (const std::string_view unplain : {"NORTH,1,10.5\r\n", "\"NORTH\",1 0,10.5\r\n", "\"NORTH\",1\n,10.5\r\n"}) {
        EXPECT_FALSE(read_plain_record(bytes_of(unplain), bytes_of(unplain) + unplain.size(), {&name, &flag, &x}))
            << unplain;
    }
}

TEST(record_layout, items_are_laid_out_with_commas_and_a_fixed_record_padded_to_cr_lf) {
    EXPECT_EQ(items_text({"NORTH", decimal(1), decimal::parse("-10.5")}), "\"NORTH\",1,-10.5");
    EXPECT_EQ(items_text({}), "");

    std::array<char, 24 + decimal::longest_number_text> record{};
    std::size_t used = 0;
    ASSERT_TRUE(lay_out_items({"NORTH", decimal(1), decimal::parse("10.5")}, record.data(), 22, used));
    EXPECT_EQ(used, 14u);
    end_record(record.data(), used, 24);
    EXPECT_EQ(std::string(record.data(), 24), "\"NORTH\",1,10.5        \r\n");

    // One byte too many for the room, in a string and in a number.
    EXPECT_FALSE(lay_out_items({"ABCDEFGHIJKLMNOPQRSTU"}, record.data(), 22, used));
    EXPECT_TRUE(lay_out_items({"ABCDEFGHIJKLMNOPQRST"}, record.data(), 22, used));
    EXPECT_FALSE(lay_out_items({"ABCDEFGHIJKLMNOPQRS", decimal(1)}, record.data(), 22, used));
    EXPECT_TRUE(lay_out_items({"ABCDEFGHIJKLMNOPQR", decimal(1)}, record.data(), 22, used));
    EXPECT_TRUE(text_fits("\"ABCDEFGHIJKLMNOPQRST\"", 24));
    EXPECT_FALSE(text_fits("\"ABCDEFGHIJKLMNOPQRSTU\"", 24));
}

TEST(record_layout, a_number_pair_fills_its_record_or_is_refused) {
    std::array<char, 2 * decimal::longest_number_text + 1> record{};
    ASSERT_TRUE(lay_out_number_pair(record.data(), decimal(500), decimal::parse("-40.25"), 22));
    EXPECT_EQ(std::string(record.data(), 22), "500,-40.25" + std::string(10, ' ') + "\r\n");
    // "1234567890,123456789" is 20 bytes: it fits 22 exactly, not 21.
    EXPECT_TRUE(lay_out_number_pair(record.data(), decimal::parse("1234567890"), decimal(123456789), 22));
    EXPECT_EQ(std::string(record.data(), 22), "1234567890,123456789\r\n");
    EXPECT_FALSE(lay_out_number_pair(record.data(), decimal::parse("1234567890"), decimal(123456789), 21));
}

}  // namespace
}  // namespace kestran::record_layout
