#include "db/area_variables.h"

namespace kestran {

long long variable_block_start(const decimal& planned_count, long long k) {
    return (planned_count.to_integer() + 1) * (k - 1) + 2;
}

long long variable_value_record(const decimal& planned_count, long long k, long long j) {
    return variable_block_start(planned_count, k) + j;
}

bool variable_file_exists(record_files& files, const settings& names) {
    return file_opens(files, names.database_name + "INF", 1);
}

bool variable_data_added(record_files& files, const settings& names) {
    return file_size_kb(files, names.database_name + "INF") >= 128;
}

}  // namespace kestran
