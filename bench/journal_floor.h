/* The honest floor of journaling one accepted node: what a plain C program
 * needs to append the working polygon's line of unsaved work and have it on
 * the device. It formats the same numbers (held as digits and a count of
 * decimals) into the line with its checksum, opens the file to append,
 * writes the line in one call, flushes its data (fdatasync) and closes it.
 * Returns 0, or -1 when a call fails. */
#ifndef KESTRAN_BENCH_JOURNAL_FLOOR_H
#define KESTRAN_BENCH_JOURNAL_FLOOR_H

#include "record_floor.h"

#ifdef __cplusplus
extern "C" {
#endif

int floor_journal_node(const char* path, const struct floor_number* x, const struct floor_number* y, int nodes);

#ifdef __cplusplus
}
#endif

#endif
