/* See record_floor.h. */
#include "record_floor.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* A slot is 73 records of 22 bytes, 1606 in all: one record for the polygon's number and count,
   then 72 for nodes. */
enum { status_length = 70, node_length = 22, slot_records = 73, slot_bytes = slot_records * node_length };

/* The index is the exponent, so a scale used with this table must lie between 0 and 10. */
static const long long powers[] = {1,         10,         100,         1000,         10000,        100000,
                                   1000000,   10000000,   100000000,   1000000000,   10000000000LL};

/* A number item from *at up to its comma, blank or CR. */
static int parse_number(const char** at, const char* end, struct floor_number* out) {
    /* Digits gather in one integer while scale counts those after the point. "-12.50," first gives
       1250 with scale 2, then loses its trailing zero and ends as -125 with scale 1. */
    const char* p = *at;
    int negative = 0;
    long long digits = 0;
    int scale = 0, fraction = 0;
    if (p < end && *p == '-') negative = 1, ++p;
    for (; p < end; ++p) {
        if (*p >= '0' && *p <= '9') {
            digits = digits * 10 + (*p - '0');
            /* fraction is 0 before the point and 1 after it, so only decimals raise the scale. */
            scale += fraction;
        } else if (*p == '.' && !fraction) {
            fraction = 1;
        } else {
            break;
        }
    }
    while (scale > 0 && digits % 10 == 0) digits /= 10, --scale;
    out->digits = negative ? -digits : digits;
    out->scale = scale;
    while (p < end && *p == ' ') ++p;
    /* Just one comma is passed, so an empty item reads as 0 and the next call starts at the item
       after it. */
    if (p < end && *p == ',') ++p;
    *at = p;
    return 0;
}

/* A quoted string item and its comma. */
static int parse_string(const char** at, const char* end, char* out) {
    /* On failure *at is left where it was. On success out holds up to 255 characters and a closing
       NUL, so it needs room for 256 bytes. */
    const char* p = *at;
    if (p >= end || *p != '"') return -1;
    /* The search stops at the record's end, so a missing closing quote fails instead of reading
       into the next record. */
    const char* close = memchr(p + 1, '"', (size_t)(end - p - 1));
    if (close == NULL || close - p - 1 > 255) return -1;
    memcpy(out, p + 1, (size_t)(close - p - 1));
    out[close - p - 1] = '\0';
    p = close + 1;
    if (p < end && *p == ',') ++p;
    *at = p;
    return 0;
}

/* Writes no closing NUL and returns the place after the last character, so that calls can be
   chained. Digits -125 with scale 1 become "-12.5". */
char* floor_format_number(char* out, struct floor_number n) {
    long long digits = n.digits;
    if (digits < 0) *out++ = '-', digits = -digits;
    const long long whole = digits / powers[n.scale];
    long long part = digits % powers[n.scale];
    char text[24];
    int length = 0;
    long long w = whole;
    /* Digits come out lowest first and are copied back in reverse. The body runs once even for 0,
       which gives "0.05" its leading zero. */
    do text[length++] = (char)('0' + w % 10), w /= 10;
    while (w > 0);
    while (length > 0) *out++ = text[--length];
    if (n.scale > 0) {
        *out++ = '.';
        /* Filling from the right keeps zeros just after the point: a part of 5 with scale 2 is
           written "05". */
        for (int i = n.scale - 1; i >= 0; --i) out[i] = (char)('0' + part % 10), part /= 10;
        out += n.scale;
    }
    return out;
}

/* Blanks up to the record's last two bytes, then CR LF. */
static void end_record(char* start, char* at, int length) {
    while (at < start + length - 2) *at++ = ' ';
    /* The line end always takes the record's last two bytes, so the items must end before them. */
    start[length - 2] = '\r';
    start[length - 1] = '\n';
}

/* A status record's items from its 70 bytes. */
static int parse_area(const char* bytes, struct floor_area* area) {
    const char* at = bytes;
    const char* end = bytes + status_length;
    /* Only the two strings can make a record fail; a missing number reads as 0. */
    if (parse_string(&at, end, area->name) != 0 || parse_string(&at, end, area->flag) != 0) return -1;
    parse_number(&at, end, &area->min_x);
    parse_number(&at, end, &area->max_x);
    parse_number(&at, end, &area->min_y);
    parse_number(&at, end, &area->max_y);
    return 0;
}

/* Records count from 0 at the file's start, so area 3 is read from byte 210. A short read, as past
   the end of the file, gives -1. */
int floor_read_area(int fd, long k, struct floor_area* area) {
    char bytes[status_length];
    if (pread(fd, bytes, sizeof bytes, (off_t)k * status_length) != (ssize_t)sizeof bytes) return -1;
    return parse_area(bytes, area);
}

int floor_write_area(int fd, long k, const struct floor_area* area) {
    /* Far larger than a record, so that the items can be laid out in full before their length is
       checked. */
    char text[2 * 256 + 4 * 24 + 8];
    char* at = text;
    const size_t name = strnlen(area->name, 255), flag = strnlen(area->flag, 255);
    *at++ = '"', memcpy(at, area->name, name), at += name, *at++ = '"', *at++ = ',';
    *at++ = '"', memcpy(at, area->flag, flag), at += flag, *at++ = '"', *at++ = ',';
    at = floor_format_number(at, area->min_x), *at++ = ',';
    at = floor_format_number(at, area->max_x), *at++ = ',';
    at = floor_format_number(at, area->min_y), *at++ = ',';
    at = floor_format_number(at, area->max_y);
    /* Items get 68 of the 70 bytes. Longer ones are refused before anything is written, which
       leaves the old record whole. */
    if (at - text > status_length - 2) return -1;
    char bytes[status_length];
    memcpy(bytes, text, (size_t)(at - text));
    end_record(bytes, bytes + (at - text), status_length);
    return pwrite(fd, bytes, sizeof bytes, (off_t)k * status_length) == (ssize_t)sizeof bytes ? 0 : -1;
}

/* A polygon slot's numbers from its 73 records. */
static void parse_polygon(const char* bytes, struct floor_polygon* polygon) {
    /* Node i comes from record i, so index 0 of x and y is not set here. */
    const char* record = bytes;
    const char* at = record;
    parse_number(&at, record + node_length, &polygon->number);
    parse_number(&at, record + node_length, &polygon->count);
    for (int i = 1; i < slot_records; ++i) {
        record += node_length;
        at = record;
        parse_number(&at, record + node_length, &polygon->x[i]);
        parse_number(&at, record + node_length, &polygon->y[i]);
    }
}

int floor_read_polygon(int fd, long p, struct floor_polygon* polygon) {
    char bytes[slot_bytes];
    /* Polygons count from 1, unlike status records: polygon 2 starts at byte 1606. */
    if (pread(fd, bytes, sizeof bytes, (off_t)(p - 1) * slot_bytes) != (ssize_t)sizeof bytes) return -1;
    parse_polygon(bytes, polygon);
    return 0;
}

int floor_write_polygon(int fd, long p, const struct floor_polygon* polygon) {
    char bytes[slot_bytes];
    char* record = bytes;
    char* at = floor_format_number(record, polygon->number);
    *at++ = ',';
    end_record(record, floor_format_number(at, polygon->count), node_length);
    /* All 72 node records are written whatever the count, so the caller must have filled every x
       and y from 1 to 72, as a read of the slot does. */
    for (int i = 1; i < slot_records; ++i) {
        record += node_length;
        at = floor_format_number(record, polygon->x[i]);
        *at++ = ',';
        end_record(record, floor_format_number(at, polygon->y[i]), node_length);
    }
    return pwrite(fd, bytes, sizeof bytes, (off_t)(p - 1) * slot_bytes) == (ssize_t)sizeof bytes ? 0 : -1;
}

/* Makes a variant of a record function that opens the path, does one operation and closes again. A
   failing close turns a good result into -1. The record type is a parameter because the writers
   take a const pointer and the readers do not. */
#define FLOOR_AT(name, flags, type)                    \
    int name##_at(const char* path, long n, type record) {  \
        const int fd = open(path, flags | O_CLOEXEC);       \
        if (fd < 0) return -1;                              \
        const int result = name(fd, n, record);             \
        return close(fd) == 0 ? result : -1;                \
    }
FLOOR_AT(floor_read_area, O_RDONLY, struct floor_area*)
FLOOR_AT(floor_write_area, O_WRONLY, const struct floor_area*)
FLOOR_AT(floor_read_polygon, O_RDONLY, struct floor_polygon*)
FLOOR_AT(floor_write_polygon, O_WRONLY, const struct floor_polygon*)

/* a < b, a == b, a > b as -1, 0, 1. */
static int compare(struct floor_number a, struct floor_number b) {
    /* Both numbers are raised to the larger scale before comparing, so 125 with scale 1 equals
       1250 with scale 2. */
    const int scale = a.scale > b.scale ? a.scale : b.scale;
    const long long x = a.digits * powers[scale - a.scale];
    const long long y = b.digits * powers[scale - b.scale];
    return (x > y) - (x < y);
}

/* The whole file in one pread (its size from fstat); NULL when a call fails. */
static char* read_whole(int fd, size_t* size) {
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < 0) return NULL;
    /* The extra byte keeps the request above zero for an empty file, so NULL can only mean
       failure. The caller frees the buffer. */
    char* bytes = malloc((size_t)st.st_size + 1);
    if (bytes == NULL) return NULL;
    if (pread(fd, bytes, (size_t)st.st_size, 0) != (ssize_t)st.st_size) {
        free(bytes);
        return NULL;
    }
    *size = (size_t)st.st_size;
    return bytes;
}

/* Replaces X `from` by `to` in the polygon and makes the area's rectangle
 * again from its nodes; 1 when a node changed. */
static int replace_nodes(struct floor_area* area, struct floor_polygon* polygon, struct floor_number from,
                         struct floor_number to) {
    /* The count is used as a plain integer. Parsing drops trailing zeros only after a point, so a
       count of 70 stays 70. */
    const int count = (int)polygon->count.digits;
    int changed = 0;
    /* The second bound keeps a count above 72 from running past the slot's nodes. */
    for (int i = 1; i <= count && i < slot_records; ++i) {
        if (compare(polygon->x[i], from) == 0) polygon->x[i] = to, changed = 1;
    }
    /* Without a change the area's stored rectangle stays as it was read. */
    if (!changed) return 0;
    /* A change means there is at least one node, so node 1 can start all four limits. */
    area->min_x = area->max_x = polygon->x[1];
    area->min_y = area->max_y = polygon->y[1];
    for (int i = 2; i <= count && i < slot_records; ++i) {
        if (compare(polygon->x[i], area->min_x) < 0) area->min_x = polygon->x[i];
        if (compare(polygon->x[i], area->max_x) > 0) area->max_x = polygon->x[i];
        if (compare(polygon->y[i], area->min_y) < 0) area->min_y = polygon->y[i];
        if (compare(polygon->y[i], area->max_y) > 0) area->max_y = polygon->y[i];
    }
    return 1;
}

/* Both files opened once and read whole, each in one call; the records
 * parsed from memory; each changed record written in one pwrite. */
static int replace_from_whole_files(const char* status_path, const char* geometry_path, int areas,
                                    struct floor_number from, struct floor_number to) {
    const int status = open(status_path, O_RDWR | O_CLOEXEC);
    const int geometry = open(geometry_path, O_RDWR | O_CLOEXEC);
    size_t status_size = 0, geometry_size = 0;
    char* status_bytes = status >= 0 ? read_whole(status, &status_size) : NULL;
    char* geometry_bytes = geometry >= 0 ? read_whole(geometry, &geometry_size) : NULL;
    /* Either file failing to open or to be read skips the loop, but the cleanup below still runs. */
    int result = status_bytes != NULL && geometry_bytes != NULL ? 0 : -1;
    struct floor_area area;
    struct floor_polygon polygon;
    for (long k = 1; k <= areas && result == 0; ++k) {
        /* Area k needs k + 1 status records, since record 0 comes first, but only k slots: area 1
           needs 140 and 1606 bytes. */
        if ((size_t)(k + 1) * status_length > status_size || (size_t)k * slot_bytes > geometry_size ||
            parse_area(status_bytes + k * status_length, &area) != 0) {
            result = -1;
            break;
        }
        parse_polygon(geometry_bytes + (k - 1) * slot_bytes, &polygon);
        /* The flag is tested first, so nodes are replaced only in areas flagged "1". A replacement
           alters area and polygon together, which is why both are written. */
        if (strcmp(area.flag, "1") != 0 || !replace_nodes(&area, &polygon, from, to)) continue;
        /* A failed write ends the pass, but records already written stay changed. */
        if (floor_write_area(status, k, &area) != 0 || floor_write_polygon(geometry, k, &polygon) != 0) result = -1;
    }
    /* free accepts NULL, so this also serves when a read failed. */
    free(status_bytes);
    free(geometry_bytes);
    if (status >= 0) close(status);
    if (geometry >= 0) close(geometry);
    return result;
}

int floor_replace_pass(const char* status_path, const char* geometry_path, int areas, struct floor_number from,
                       struct floor_number to, enum floor_pass_kind kind) {
    if (kind == floor_whole_files) return replace_from_whole_files(status_path, geometry_path, areas, from, to);
    /* Any kind other than whole files or kept open takes the path that opens and closes a file for
       each record. */
    const int keep_open = kind == floor_kept_open;
    int status = -1, geometry = -1, result = 0;
    if (keep_open) {
        status = open(status_path, O_RDWR | O_CLOEXEC);
        geometry = open(geometry_path, O_RDWR | O_CLOEXEC);
        if (status < 0 || geometry < 0) result = -1;
    }
    struct floor_area area;
    struct floor_polygon polygon;
    for (long k = 1; k <= areas && result == 0; ++k) {
        /* The polygon is read before the flag is looked at, so unflagged areas cost two reads as
           well. In the reopening kind a changed area takes four opens, two to read and two to
           write. */
        if ((keep_open ? floor_read_area(status, k, &area) : floor_read_area_at(status_path, k, &area)) != 0 ||
            (keep_open ? floor_read_polygon(geometry, k, &polygon)
                       : floor_read_polygon_at(geometry_path, k, &polygon)) != 0) {
            result = -1;
            break;
        }
        if (strcmp(area.flag, "1") != 0 || !replace_nodes(&area, &polygon, from, to)) continue;
        if ((keep_open ? floor_write_area(status, k, &area) : floor_write_area_at(status_path, k, &area)) != 0 ||
            (keep_open ? floor_write_polygon(geometry, k, &polygon)
                       : floor_write_polygon_at(geometry_path, k, &polygon)) != 0)
            result = -1;
    }
    /* In the reopening kind both descriptors are still -1 and there is nothing to close. */
    if (status >= 0) close(status);
    if (geometry >= 0) close(geometry);
    return result;
}
