#include "core/number_format.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace kestran {

namespace {

// One numeric field of a format: the digit positions before the point
// (commas among them count as positions), the point, the decimals.
struct field {
    std::size_t begin = 0;
    std::size_t end = 0;  // one past the field's last character
    int integer_positions = 0;
    bool grouped = false;  // a comma among the integer positions
    bool point = false;
    int decimals = 0;
};

bool starts_field(std::string_view format, std::size_t i) {
    if (format[i] == '#') return true;
    return format[i] == '.' && i + 1 < format.size() && format[i + 1] == '#';
}

// The field at i, which starts_field accepted. A comma belongs to the field
// only when more digit positions or the point follow it; otherwise it is
// printed as it stands.
field read_field(std::string_view format, std::size_t i) {
    field f;
    f.begin = i;
    std::size_t j = i;
    const std::size_t n = format.size();
    while (j < n) {
        if (format[j] == '#') {
            ++f.integer_positions;
            ++j;
        } else if (format[j] == ',' && j > i) {
            std::size_t k = j;
            while (k < n && format[k] == ',') ++k;
            if (k == n || (format[k] != '#' && format[k] != '.')) break;
            f.integer_positions += static_cast<int>(k - j);
            f.grouped = true;
            j = k;
        } else {
            break;
        }
    }
    if (j < n && format[j] == '.') {
        f.point = true;
        ++j;
        while (j < n && format[j] == '#') {
            ++f.decimals;
            ++j;
        }
    }
    f.end = j;
    return f;
}

std::optional<field> next_field(std::string_view format, std::size_t from) {
    for (std::size_t i = from; i < format.size(); ++i)
        if (starts_field(format, i)) return read_field(format, i);
    return std::nullopt;
}

// Adds one unit in the last place of a string of decimal digits.
void increment(std::string& digits) {
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
}

std::string group_by_three(const std::string& digits) {
    std::string out;
    std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// The value in the field, right-aligned, its magnitude rounded half up (away
// from zero) to the field's decimals; "%" and the screen form when the
// integer digits and the sign need more positions than the field has.
std::string render(const field& f, const decimal& value) {
    std::string all = std::to_string(value.coefficient());  // the coefficient's digits
    long long exponent = value.exponent();
    std::string whole;
    std::string fraction;
    if (value.is_zero()) {
        whole = "0";
    } else if (exponent >= 0) {
        whole = all + std::string(static_cast<std::size_t>(exponent), '0');
    } else {
        auto places = static_cast<std::size_t>(-exponent);
        if (all.size() > places) {
            whole = all.substr(0, all.size() - places);
            fraction = all.substr(all.size() - places);
        } else {
            fraction = std::string(places - all.size(), '0') + all;
        }
    }
    auto decimals = static_cast<std::size_t>(f.decimals);
    if (fraction.size() > decimals) {
        bool up = fraction[decimals] >= '5';
        fraction.resize(decimals);
        if (up) {
            std::string joined = whole + fraction;
            std::size_t before = joined.size();
            increment(joined);
            std::size_t whole_size = whole.size() + (joined.size() - before);
            whole = joined.substr(0, whole_size);
            fraction = joined.substr(whole_size);
        }
    } else {
        fraction.append(decimals - fraction.size(), '0');
    }
    std::size_t first = whole.find_first_not_of('0');
    whole = first == std::string::npos ? std::string() : whole.substr(first);
    if (f.grouped) whole = group_by_three(whole);

    std::string sign = value.is_negative() ? "-" : "";
    auto needed = static_cast<int>(sign.size() + whole.size());
    if (needed > f.integer_positions) return "%" + value.screen_form();
    if (whole.empty() && needed < f.integer_positions) {
        whole = "0";  // a value below 1 shows a 0 before the point when there is room
        ++needed;
    }
    std::string out(static_cast<std::size_t>(f.integer_positions - needed), ' ');
    out += sign;
    out += whole;
    if (f.point) {
        out += '.';
        out += fraction;
    }
    return out;
}

}  // namespace

std::string format_using(std::string_view format, std::span<const decimal> values) {
    if (!next_field(format, 0)) return std::string(format);  // no field: the text once
    std::string out;
    std::size_t pos = 0;
    std::size_t next_value = 0;
    for (;;) {
        std::optional<field> f = next_field(format, pos);
        if (!f) {
            out.append(format.substr(pos));
            if (next_value == values.size()) break;
            pos = 0;  // more values: the format starts again
            continue;
        }
        out.append(format.substr(pos, f->begin - pos));
        if (next_value == values.size()) break;
        out += render(*f, values[next_value++]);
        pos = f->end;
    }
    return out;
}

int decimals_of(const decimal& value) {
    const std::string text = value.file_form();
    const std::size_t e = text.find('E');
    const std::string mantissa = text.substr(0, e);
    const std::size_t point = mantissa.find('.');
    int decimals = point == std::string::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
    if (e != std::string::npos) decimals -= std::stoi(text.substr(e + 1));
    return decimals < 0 ? 0 : decimals;
}

std::string format_fitted(std::string_view format, const decimal& value) {
    const std::size_t first = format.find_first_of("#.");
    const std::size_t last = format.find_last_of("#.");
    const std::array<decimal, 1> values{value};
    if (first == std::string_view::npos) return format_using(format, values);
    const std::string_view field = format.substr(first, last - first + 1);
    const std::size_t point = field.find('.');
    const int width = static_cast<int>(field.size());
    const int format_decimals = point == std::string_view::npos ? 0 : static_cast<int>(field.size() - point - 1);
    for (int d = decimals_of(value); d > format_decimals; --d) {
        const int whole_positions = width - d - 1;
        if (whole_positions < 1) continue;
        const std::string wider = std::string(static_cast<std::size_t>(whole_positions), '#') + "." +
                                  std::string(static_cast<std::size_t>(d), '#');
        const std::string text = format_using(wider, values);
        // A blank stays at the field's start, so that the value never runs
        // into the one before it.
        if (text.size() == field.size() && text.front() == ' ') {
            return std::string(format.substr(0, first)) + text + std::string(format.substr(last + 1));
        }
    }
    return format_using(format, values);
}

}  // namespace kestran
