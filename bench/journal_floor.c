/*
 * Builds one journal line in a stack buffer by handing a write position from helper to helper,
 * each returning the place after its last byte, then appends it with a single write.
 */
#include "journal_floor.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static char* put_text(char* at, const char* text) {
    const size_t n = strlen(text);
    memcpy(at, text, n);
    return at + n;
}

static char* put_list(char* at, const struct floor_number* values, int nodes) {
    for (int i = 0; i < nodes; ++i) {
        if (i > 0) *at++ = ',';
        at = floor_format_number(at, values[i]);
    }
    return at;
}

int floor_journal_node(const char* path, const struct floor_number* x, const struct floor_number* y, int nodes) {
    char line[8192];
    char* at = line;
    *at++ = '\n';
    at = put_text(at, "UNSAVED\t2027-01-04T03:50:12Z\t57\t1\tDISTRICT NAME\t\tNODE 71 TYPED\t71\t");
    at = put_list(at, x, nodes), *at++ = '\t';
    at = put_list(at, y, nodes), *at++ = '\t';
    for (int i = 0; i < nodes; ++i) at = put_text(at, i > 0 ? ",0" : "0");
    unsigned int h = 2166136261U; /* FNV-1a over the text after the line end */
    /* Starting at line + 1 leaves the leading line feed out of the checksum. */
    for (const char* c = line + 1; c < at; ++c) h = (h ^ (unsigned char)*c) * 16777619U;
    at += snprintf(at, 16, "\t%08X", h);
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    const ssize_t n = (ssize_t)(at - line);
    /* A short write counts as failure and skips the flush; the file is closed either way. */
    const int ok = write(fd, line, (size_t)n) == n && fdatasync(fd) == 0;
    return close(fd) == 0 && ok ? 0 : -1;
}
