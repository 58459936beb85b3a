/* The honest floors of the record benchmarks: what a plain C program needs
 * to move the same records with the same result. Each operation opens the
 * file, moves the record's bytes in one pread or pwrite, parses or formats
 * its numbers, and closes the file; the `_open` forms take a descriptor kept
 * open by the caller, for the floor that keeps the file open for a pass.
 * Numbers are held as digits and a count of decimals, as their text holds
 * them. Status records are 70 bytes (area k is record k + 1), a polygon slot
 * 73 records of 22 bytes from (p - 1) x 1606. Every function returns 0, or
 * -1 when a call fails or a record does not parse. */
#ifndef KESTRAN_BENCH_RECORD_FLOOR_H
#define KESTRAN_BENCH_RECORD_FLOOR_H

#ifdef __cplusplus
extern "C" {
#endif

struct floor_number {
    long long digits; /* the value is digits / 10^scale */
    int scale;
};

struct floor_area {
    char name[256];
    char flag[256];
    struct floor_number min_x, max_x, min_y, max_y;
};

struct floor_polygon {
    struct floor_number number, count;
    struct floor_number x[73], y[73]; /* nodes 1 to 72 */
};

/* Writes the number's text as the files hold it; returns the end. */
char* floor_format_number(char* out, struct floor_number n);

int floor_read_area(int fd, long k, struct floor_area* area);
int floor_write_area(int fd, long k, const struct floor_area* area);
int floor_read_polygon(int fd, long p, struct floor_polygon* polygon);
int floor_write_polygon(int fd, long p, const struct floor_polygon* polygon);

/* The same, opening the file (read only for a read, write only for a write)
 * and closing it around the one transfer. */
int floor_read_area_at(const char* path, long k, struct floor_area* area);
int floor_write_area_at(const char* path, long k, const struct floor_area* area);
int floor_read_polygon_at(const char* path, long p, struct floor_polygon* polygon);
int floor_write_polygon_at(const char* path, long p, const struct floor_polygon* polygon);

/* How a floor pass reaches its files: opening them per record, keeping
 * them open for the pass, or reading each whole in one call (its size from
 * fstat) and the records from memory. Every kind writes each changed record
 * in one pwrite. */
enum floor_pass_kind { floor_per_record, floor_kept_open, floor_whole_files };

/* One pass of a global replace of X `from` by `to` over areas 1 to `areas`:
 * each done area's status record and polygon read; where a node's X is
 * `from` it becomes `to`, the record's rectangle is made again from the
 * nodes, and both are written back. */
int floor_replace_pass(const char* status_path, const char* geometry_path, int areas, struct floor_number from,
                       struct floor_number to, enum floor_pass_kind kind);

#ifdef __cplusplus
}
#endif

#endif
