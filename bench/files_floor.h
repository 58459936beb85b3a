/* The honest floor of leaving a command's new files on the disk to last:
 * what a plain C program needs to put `count` files, each given whole in
 * memory, under their names in the folder `into`. Each is made in the
 * folder `staging` (beside `into`, on the same file system) and written in
 * one call, the writing of all started to the device and each flushed, then
 * all are renamed into place and `into` is flushed once, so that a crash
 * finds each name holding the old file or the whole new one. Returns 0, or -1 when a call fails. */
#ifndef KESTRAN_BENCH_FILES_FLOOR_H
#define KESTRAN_BENCH_FILES_FLOOR_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct floor_file {
    const char* name;
    const char* bytes;
    size_t size;
};

int floor_put_files(const char* staging, const char* into, const struct floor_file* files, int count);

#ifdef __cplusplus
}
#endif

#endif
