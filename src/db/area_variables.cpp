#include "db/area_variables.h"

#include <limits>

namespace kestran {

namespace {

// Record arithmetic on counts read from a file: a result beyond the range of
// long long becomes the nearest end of it, a record no file reaches (or, below
// zero, a record number the record layer refuses).
long long saturated(bool overflowed, long long value, bool positive) {
    if (!overflowed) return value;
    return positive ? std::numeric_limits<long long>::max() : std::numeric_limits<long long>::min();
}

long long add(long long a, long long b) {
    long long sum = 0;
    const bool overflowed = __builtin_add_overflow(a, b, &sum);
    return saturated(overflowed, sum, b > 0);
}

long long multiply(long long a, long long b) {
    long long product = 0;
    const bool overflowed = __builtin_mul_overflow(a, b, &product);
    return saturated(overflowed, product, (a < 0) == (b < 0));
}

}  // namespace

long long variable_block_start(const decimal& planned_count, long long k) {
    return add(multiply(add(planned_count.to_integer(), 1), add(k, -1)), 2);
}

long long variable_value_record(const decimal& planned_count, long long k, long long j) {
    return add(variable_block_start(planned_count, k), j);
}

bool variable_file_exists(record_files& files, const settings& names) {
    return file_opens(files, names.database_name + "INF", 1);
}

bool variable_data_added(record_files& files, const settings& names) {
    return file_size_kb(files, names.database_name + "INF") >= 128;
}

}  // namespace kestran
