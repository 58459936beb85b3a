// Number text against a slow model of its rules: the conversion of text and
// the file and screen forms, over a table of edge cases and many generated
// texts and values. The model works digit by digit on strings, the way the
// rules read, so a shortcut in the fast conversions that changes any result
// shows here.
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/decimal.h"

namespace kestran {
namespace {

struct parts {
    bool negative = false;
    std::uint64_t coefficient = 0;
    int exponent = 0;
    bool operator==(const parts&) const = default;
};

parts parts_of(const decimal& v) { return {v.sign_negative(), v.coefficient(), v.exponent()}; }

std::string shown(const parts& p) {
    return std::string(p.negative ? "-" : "+") + std::to_string(p.coefficient) + "E" + std::to_string(p.exponent);
}

// Leading blanks, a sign, digits with one point, E or e with a sign and at
// most two digits; the first 14 significant digits kept; zero below 1E-99;
// beyond the largest value, the largest value.
parts model_parse(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::string kept;
    long long scale = 0;
    bool any_digit = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '.' && !point) {
            point = true;
            continue;
        }
        if (ch < '0' || ch > '9') break;
        any_digit = true;
        if (kept.empty() && ch == '0') {
            if (point) --scale;
        } else if (kept.size() < 14) {
            kept += ch;
            if (point) --scale;
        } else if (!point) {
            ++scale;
        }
    }
    if (!any_digit) return {};
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool down = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) down = text[i++] == '-';
        int x = 0;
        for (int taken = 0; taken < 2 && i < text.size() && text[i] >= '0' && text[i] <= '9'; ++taken)
            x = x * 10 + (text[i++] - '0');
        scale += down ? -x : x;
    }
    while (!kept.empty() && kept.back() == '0') {
        kept.pop_back();
        ++scale;
    }
    if (kept.empty()) return {};
    const long long scientific = scale + static_cast<long long>(kept.size()) - 1;
    if (scientific < -99) return {};
    if (scientific > 99 || (scientific == 99 && kept + std::string(14 - kept.size(), '0') > "99999999999949"))
        return {negative, 99999999999949ULL, 86};
    return {negative, std::stoull(kept), static_cast<int>(scale)};
}

// Twelve digits rounded half up on the 13th, trailing zeros dropped; fixed
// notation for magnitudes from 0.01 up to below 10^12, else d.ddE-xx.
std::string model_text(const parts& p, bool screen) {
    const std::string sign = p.negative && p.coefficient != 0 ? "-" : screen ? " " : "";
    if (p.coefficient == 0) return sign + "0";
    std::string digits = std::to_string(p.coefficient);
    int e = p.exponent + static_cast<int>(digits.size());  // 0.ddd x 10^e
    if (digits.size() > 12) {
        const bool up = digits[12] >= '5';
        digits.resize(12);
        for (std::size_t k = 12; up && k-- > 0;) {
            if (digits[k] != '9') {
                ++digits[k];
                break;
            }
            digits[k] = '0';
            if (k == 0) {
                digits.insert(digits.begin(), '1');
                ++e;
            }
        }
        while (digits.back() == '0') digits.pop_back();
    }
    const int n = static_cast<int>(digits.size());
    if (e >= -1 && e <= 12) {
        if (e <= 0) return sign + "0." + std::string(static_cast<std::size_t>(-e), '0') + digits;
        if (n <= e) return sign + digits + std::string(static_cast<std::size_t>(e - n), '0');
        return sign + digits.substr(0, static_cast<std::size_t>(e)) + "." + digits.substr(static_cast<std::size_t>(e));
    }
    std::string text = sign + digits.substr(0, 1) + (n > 1 ? "." + digits.substr(1) : "") + "E";
    int x = e - 1;
    if (x < 0) {
        text += '-';
        x = -x;
    } else if (screen) {
        text += ' ';
    }
    return text + static_cast<char>('0' + x / 10) + static_cast<char>('0' + x % 10);
}

// Parses the text and checks its parts and both forms against the model.
void expect_as_model(const std::string& text) {
    const decimal v = decimal::parse(text);
    const parts p = parts_of(v);
    ASSERT_EQ(shown(p), shown(model_parse(text))) << '"' << text << '"';
    ASSERT_EQ(v.file_form(), model_text(p, false)) << '"' << text << '"';
    ASSERT_EQ(v.screen_form(), model_text(p, true)) << '"' << text << '"';
    std::string placed(decimal::longest_number_text, '#');
    placed.resize(v.put_file_form(placed.data()));
    ASSERT_EQ(placed, model_text(p, false)) << '"' << text << '"';
}

TEST(decimal_text_model, edge_cases) {
    const std::vector<std::string> texts = {
        "",
        " ",
        "   ",
        "-",
        "+",
        ".",
        "-.",
        "+.",
        "..",
        "0",
        "-0",
        "+0",
        "-0.0",
        "0.",
        "-0.",
        ".5",
        "-.5",
        "5.",
        "-5.",
        "00000000000000000001",
        "0000000000000.5",
        "12345678901234",
        "123456789012345",
        "-99999999999999",
        "1234567890123.4",
        "1234567890.1234",
        "12345678901234.",
        ".12345678901234",
        ".123456789012345",
        "0.00000000000001",
        "999999999999.5",
        "999999999999.49",
        "-999999999999.5",
        "99999999999.95",
        "9.9999999999995",
        "0.0099999999999995",
        "0.0099999999999949",
        "0.00999999999995",
        "100",
        "1000",
        "32000",
        "-32000",
        "1200000000000",
        "120000000000",
        "12000000000000",
        "1234",
        "-567",
        "12.5",
        "0.05",
        "123456.25",
        "1244.5",
        "5677.25",
        "-0.005",
        "0.01",
        "0.0100",
        "10.10",
        "1E99",
        "9.9999999999949E99",
        "9.999999999995E99",
        "99999999999949E86",
        "99999999999950E86",
        "1E-99",
        "0.1E-98",
        "1E-100",
        "9E-100",
        "1E",
        "1E+",
        "1E-",
        "1e5",
        "1e-5",
        "1E05",
        "1E+05",
        "1E123",
        "1e-1x",
        "5.E3",
        ".E3",
        "E3",
        "-E3",
        "  -12.5",
        "  +0.5",
        "12.5 ",
        " 12.5",
        "1,5",
        "1.2.3",
        "\t5",
        "5\t",
        "12abc",
        "0x10",
        "1E99999",
        "100000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
        "0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
        "0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
    };
    for (const std::string& text : texts) expect_as_model(text);
}

// Random texts from the pieces the rules name, and random values in every
// notation, with a fixed seed so a failure repeats.
TEST(decimal_text_model, generated_texts_and_values) {
    std::mt19937_64 random(20260518);
    const auto pick = [&](int below) { return static_cast<int>(random() % static_cast<std::uint64_t>(below)); };
    const auto digit_run = [&](int longest) {
        std::string run;
        const int length = pick(longest + 1);
        const int style = pick(4);  // any digits, mostly nines, mostly zeros, a digit then zeros
        for (int k = 0; k < length; ++k) {
            char digit = static_cast<char>('0' + pick(10));
            if (style == 1 && pick(8) != 0) digit = '9';
            if (style == 2 && pick(8) != 0) digit = '0';
            if (style == 3 && k > 0) digit = '0';
            run += digit;
        }
        return run;
    };
    const char* const signs[] = {"", "", "-", "+"};
    const char* const tails[] = {"", "", "", " ", "x", ",", ".", "E", "e-", "\r"};
    for (int round = 0; round < 40000; ++round) {
        // plain texts as the files hold them, and texts with every extra
        std::string plain = signs[pick(4)] + digit_run(16);
        if (pick(2) != 0) plain += "." + digit_run(16);
        expect_as_model(plain);
        std::string text = std::string(static_cast<std::size_t>(pick(3) == 0 ? pick(3) : 0), ' ') + plain;
        if (pick(3) == 0) {
            text += pick(2) != 0 ? 'E' : 'e';
            text += signs[pick(4)];
            text += digit_run(3);
        }
        text += tails[pick(10)];
        expect_as_model(text);
        // a value of 1 to 14 digits at any exponent in range
        const std::string value = signs[pick(4)] + std::string("1") + digit_run(13) + "E" + (pick(2) != 0 ? "-" : "") +
                                  std::to_string(pick(100));
        expect_as_model(value);
    }
}

}  // namespace
}  // namespace kestran
