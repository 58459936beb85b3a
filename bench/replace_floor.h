/* The floor of the global replace benchmark: the system calls one pass of a
 * global replace makes over a database of fixed-length status and geometry
 * records, in plain C, with nothing else. */
#ifndef KESTRAN_BENCH_REPLACE_FLOOR_H
#define KESTRAN_BENCH_REPLACE_FLOOR_H

#ifdef __cplusplus
extern "C" {
#endif

struct replace_floor_calls {
    long stats;
    long opens;
    long reads;
    long writes;
    long closes;
};

/* One pass over areas 1 to `areas` of the status file `status_path` (records
 * of 70 bytes, area k in record k + 1) and the geometry file `geometry_path`
 * (73 records of 22 bytes per polygon). Each area's status record and polygon
 * slot are read; with `rewrite` both are then written back, block by block,
 * each block read before it is written. The calls made are added to `calls`.
 * Returns 0, or -1 when a call fails. */
int replace_floor_pass(const char* status_path, const char* geometry_path, int areas, int rewrite,
                       struct replace_floor_calls* calls);

#ifdef __cplusplus
}
#endif

#endif
