/*
 * Finishes each stage for the whole batch before the next begins: write, start write-back, flush,
 * rename, flush the folder. The define must precede the includes, or sync_file_range is not
 * declared.
 */
#define _GNU_SOURCE
#include "files_floor.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

static int flush_folder(const char* folder) {
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int ok = fsync(fd) == 0;
    /* close is tested first, so the descriptor is released even when fsync failed. */
    return close(fd) == 0 && ok ? 0 : -1;
}

int floor_put_files(const char* staging, const char* into, const struct floor_file* files, int count) {
    char from[4096], to[4096];
    int fds[64];
    /* fds has 64 slots; a batch of 65 is refused before any file is created. */
    if (count > 64) return -1;
    for (int i = 0; i < count; ++i) {
        snprintf(from, sizeof from, "%s/%s", staging, files[i].name);
        fds[i] = open(from, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fds[i] < 0 || write(fds[i], files[i].bytes, files[i].size) != (ssize_t)files[i].size) return -1;
    }
    /* The writing of every file started before any flush waits for it. */
    for (int i = 0; i < count; ++i) sync_file_range(fds[i], 0, 0, SYNC_FILE_RANGE_WRITE);
    for (int i = 0; i < count; ++i) {
        const int ok = fsync(fds[i]) == 0;
        if (close(fds[i]) != 0 || !ok) return -1;
    }
    for (int i = 0; i < count; ++i) {
        snprintf(from, sizeof from, "%s/%s", staging, files[i].name);
        snprintf(to, sizeof to, "%s/%s", into, files[i].name);
        if (rename(from, to) != 0) return -1;
    }
    /* The renames change the folder, not the files, so the earlier fsyncs do not cover them. */
    return flush_folder(into);
}
