// A file number's buffers: records placed one after another wait and go to
// the disk in one transfer, the blocks they start or end filled out with
// end-of-file bytes; blocks loaded past the file's end read as end-of-file
// bytes; a record inside the loaded blocks goes into them.
#include "db/record_buffers.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "support/db_fixture.h"

namespace kestran::testing {
namespace {

using namespace record_buffers;
using record_buffers_test = db_test;
using call = faulty_disk::call;

TEST_F(record_buffers_test, records_placed_in_a_row_wait_and_go_in_one_transfer) {
    create_record_file(files, "D:ROW.DAT", 10, 1);
    file_slot& slot = open_slot(files, 1, at_write, codes::file_not_open);
    slot.position = record_offset(2, 10);  // bytes 10 to 39: records 2 to 4
    const int transfers = disk_.transfers(call::write_block);
    for (const char* record : {"AAAAAAAA\r\n", "BBBBBBBB\r\n", "CCCCCCCC\r\n"}) place_record(files, slot, record, 10);
    EXPECT_EQ(disk_.transfers(call::write_block), transfers);  // nothing written yet
    EXPECT_EQ(slot.pending_at, 10u);
    EXPECT_EQ(slot.pending.size(), 30u);

    flush(files, slot, at_write);
    EXPECT_EQ(disk_.transfers(call::write_block), transfers + 1);
    EXPECT_TRUE(slot.pending.empty());
    close_record_file(files, 1);
    EXPECT_EQ(bytes_of("d/ROW.DAT"), eofs(10) + "AAAAAAAA\r\nBBBBBBBB\r\nCCCCCCCC\r\n" + eofs(88));
}

TEST_F(record_buffers_test, blocks_past_the_end_load_as_end_of_file_bytes_and_take_the_records_inside_them) {
    put_file("d/TWO.DAT", std::string(128, '#') + std::string(20, '='));
    open_record_file(files, "D:TWO.DAT", 10, 1);
    file_slot& slot = open_slot(files, 1, at_read, codes::file_not_open);
    const std::uint8_t* const blocks = load(files, slot, 0, 3, at_read);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(blocks), 3 * 128),
              std::string(128, '#') + std::string(20, '=') + eofs(236));
    EXPECT_EQ(slot.size_at_least, 148u);

    // Record 14 (bytes 130 to 139) lies in the loaded blocks: it goes into
    // the buffer, and the blocks are written back whole at the flush.
    slot.position = record_offset(14, 10);
    place_record(files, slot, "XXXXXXXX\r\n", 10);
    EXPECT_TRUE(slot.pending.empty());
    EXPECT_TRUE(slot.dirty);
    close_record_file(files, 1);
    EXPECT_EQ(bytes_of("d/TWO.DAT"), std::string(128, '#') + "==XXXXXXXX\r\n" + std::string(8, '=') + eofs(236));
}

TEST_F(record_buffers_test, record_numbers_far_out_lie_beyond_any_file) {
    EXPECT_EQ(record_offset(1, 70), 0u);
    EXPECT_EQ(record_offset(3, 70), 140u);
    EXPECT_EQ(record_offset(std::numeric_limits<long long>::max(), 32767), farthest_offset);
    EXPECT_EQ(record_of_run(5, 2), 7);
    EXPECT_EQ(record_of_run(std::numeric_limits<long long>::max() - 1, 5), std::numeric_limits<long long>::max());
}

}  // namespace
}  // namespace kestran::testing
