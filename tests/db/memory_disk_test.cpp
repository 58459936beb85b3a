// The disk held in memory: the record layer writes the same bytes on it as
// on the real disk, and it refuses what it cannot hold as a full disk.
#include "db/memory_disk.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/area_record.h"
#include "db/definition.h"
#include "db/polygon_slot.h"
#include "db/record_file.h"
#include "db/settings.h"
#include "support/scratch_folder.h"
#include "support/values.h"

namespace kestran {
namespace {

// A database written by the record layer as an import writes one (the
// definition, the title and status records, the polygon slots), with the
// writes that reach past the end, leave a gap, go back into a file and
// make a sequential file shorter.
void write_sample(record_files& files) {
    settings names;
    names.database_name = "MAP.";
    definition values;
    values.loaded_count = values.area_count = decimal(3);
    values.min_x = d("-84.4");
    values.max_x = d("-75.4");
    values.min_y = d("33.8");
    values.max_y = d("36.6");
    write_definition(files, names, values);
    area_record title;
    title.area_name = "nc";
    title.done_flag = "0";
    write_area_record(files, names, title, decimal{});
    for (int k : {1, 3, 2}) {
        area_record record;
        record.area_name = "AREA " + std::to_string(k);
        record.done_flag = "1";
        record.area_min_x = d("-81.25");
        record.area_max_x = decimal(k);
        record.area_min_y = d("34.5");
        record.area_max_y = d("35.125");
        write_area_record(files, names, record, decimal(k));
        stored_polygon polygon;
        polygon.node_count = decimal(3 + k);
        for (int n = 1; n <= 3 + k; ++n) {
            polygon.stored_x[static_cast<std::size_t>(n)] = d("-80.123456") + decimal(n);
            polygon.stored_y[static_cast<std::size_t>(n)] = d("35.5") - decimal(k);
        }
        write_polygon(files, names, polygon, decimal(k));
    }
    // A sequential file written again, shorter.
    create_record_file(files, "NOTES", 0, 2);
    for (int i = 0; i < 12; ++i) write_items(files, 2, next_record, {"a line of some length", decimal(i)});
    close_record_file(files, 2);
    open_record_file(files, "NOTES", 0, 2);
    write_items(files, 2, next_record, {"short"});
    close_record_file(files, 2);
    // A fixed-length record far past the end: the gap between reads as zero bytes.
    create_record_file(files, "GAPS", 30, 3);
    write_items(files, 3, 40, {decimal(40)});
    write_items(files, 3, 2, {decimal(2)});
    close_record_file(files, 3);
}

TEST(memory_disk_test, the_record_layer_writes_the_same_bytes_as_on_the_real_disk) {
    scratch_folder folder;
    const std::string root = folder.path.string();
    drive_map drives;
    drives.current = root;
    posix_disk real;
    {
        record_files on_disk(real, drives);
        write_sample(on_disk);
    }
    memory_disk memory({root}, memory_disk::bounded_file);
    {
        record_files in_memory(memory, drives);
        write_sample(in_memory);
    }
    EXPECT_EQ(memory.open_handles(), 0u);
    std::vector<directory_entry> made;
    ASSERT_EQ(memory.list(root, made), disk_status::ok);
    std::vector<std::string> names;
    for (const directory_entry& entry : made) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"GAPS", "MAP.DBD", "MAP.GEO", "MAP.REC", "NOTES"}));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string* bytes = memory.file_at(root + "/" + name);
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(*bytes, folder.read(name));
    }
}

// Bytes past its largest file, or past what memory holds, are a full disk,
// the file as it was; a file is made only in its folders.
TEST(memory_disk_test, what_it_cannot_hold_is_refused_as_a_full_disk) {
    memory_disk memory({"/made"}, 1000);
    int handle = -1;
    ASSERT_EQ(memory.create("/made/MAP.GEO", handle), disk_status::ok);
    const std::vector<std::uint8_t> bytes(600, 'x');
    EXPECT_EQ(memory.write_bytes(handle, 0, bytes), disk_status::ok);
    EXPECT_EQ(memory.write_bytes(handle, 500, bytes), disk_status::disk_full);
    block_bytes block{};
    EXPECT_EQ(memory.write_block(handle, 7, block), disk_status::disk_full);
    EXPECT_EQ(memory.truncate(handle, 1001), disk_status::disk_full);
    EXPECT_EQ(*memory.file_at("/made/MAP.GEO"), std::string(600, 'x'));
    EXPECT_EQ(memory.close(handle), disk_status::ok);

    memory_disk unbounded({"/made"}, UINT64_MAX);
    ASSERT_EQ(unbounded.create("/made/MAP.GEO", handle), disk_status::ok);
    EXPECT_EQ(unbounded.write_bytes(handle, UINT64_MAX / 2, bytes), disk_status::disk_full);
    EXPECT_EQ(*unbounded.file_at("/made/MAP.GEO"), "");

    EXPECT_EQ(memory.create("/elsewhere/MAP.GEO", handle), disk_status::io_error);
    std::vector<directory_entry> entries;
    EXPECT_EQ(memory.list("/elsewhere", entries), disk_status::not_found);
    EXPECT_EQ(memory.sync_folder("/elsewhere"), disk_status::not_found);

    // Through the record layer: the write refused ("DW").
    drive_map drives;
    drives.current = "/made";
    record_files files(memory, drives);
    create_record_file(files, "MAP.REC", 70, 1);
    EXPECT_EQ(code_of([&] {
                  write_items(files, 1, 20, {"FAR"});
                  close_record_file(files, 1);
              }),
              "DW");
}

}  // namespace
}  // namespace kestran
