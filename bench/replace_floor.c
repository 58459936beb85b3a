/* See replace_floor.h. The blocks touched are those the record layer touches:
 * a read scans a record up to its CR (the byte before its LF); a write covers
 * the whole record, LF included. */
#include "replace_floor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

enum { block = 128, status_length = 70, slot_bytes = 73 * 22 };

static int read_range(int fd, long first, long last, struct replace_floor_calls* calls) {
    unsigned char buffer[block];
    for (long b = first; b <= last; ++b) {
        if (pread(fd, buffer, block, (off_t)(b * block)) < 0) return -1;
        ++calls->reads;
    }
    return 0;
}

/* Each block read, then written once the next one is needed or the file is
 * closed: read b0, write b0, read b1, ..., write the last. */
static int rewrite_range(int fd, long first, long last, struct replace_floor_calls* calls) {
    unsigned char buffer[block];
    for (long b = first; b <= last; ++b) {
        if (pread(fd, buffer, block, (off_t)(b * block)) < 0) return -1;
        ++calls->reads;
        if (pwrite(fd, buffer, block, (off_t)(b * block)) != block) return -1;
        ++calls->writes;
    }
    return 0;
}

/* A size look-up, an open, the blocks, a close: one record file operation. */
static int transfer(const char* path, long start, long scanned_end, long written_end, int write,
                    struct replace_floor_calls* calls) {
    struct stat info;
    if (stat(path, &info) != 0) return -1;
    ++calls->stats;
    int fd = open(path, O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    ++calls->opens;
    int result = write ? rewrite_range(fd, start / block, written_end / block, calls)
                       : read_range(fd, start / block, scanned_end / block, calls);
    close(fd);
    ++calls->closes;
    return result;
}

int replace_floor_pass(const char* status_path, const char* geometry_path, int areas, int rewrite,
                       struct replace_floor_calls* calls) {
    for (long k = 1; k <= areas; ++k) {
        const long status_start = k * status_length;
        const long slot_start = (k - 1) * slot_bytes;
        const long status_cr = status_start + status_length - 2;
        const long slot_cr = slot_start + slot_bytes - 2;
        if (transfer(status_path, status_start, status_cr, 0, 0, calls) != 0) return -1;
        if (transfer(geometry_path, slot_start, slot_cr, 0, 0, calls) != 0) return -1;
        if (!rewrite) continue;
        if (transfer(status_path, status_start, 0, status_start + status_length - 1, 1, calls) != 0) return -1;
        if (transfer(geometry_path, slot_start, 0, slot_start + slot_bytes - 1, 1, calls) != 0) return -1;
    }
    return 0;
}
