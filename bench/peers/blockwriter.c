/* The compiled peer of the tables of pairs: the dBASE bytes of a model's
 * pairs table or of a distance table's export, written from a matrix of
 * cells. Blocks of origins are formatted on every core, a wave of blocks at
 * a time, and each block goes to the file with one write() while the next
 * wave is formatted; the count goes into the header at the end, and the
 * file is synced (under QUORVAN_PEER_SYNC, its writeback started every
 * 16 MiB) and renamed into place.
 *
 *     blockwriter pairs|export N MATRIX OUTPUT
 *
 * MATRIX holds a record of the counts and then N x N cells, Singles or
 * Doubles (read as Singles). The places are labelled Z0 ... Z(N-1). */
#define _GNU_SOURCE
#include <fcntl.h>
#include <math.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { LABEL = 32 };

static long n;
static int pairs; /* 1: the pairs table, 0: the export */
static const unsigned char *cells;
static int cell_size;
static int record, number_width;
static char *labels; /* n blocks of LABEL bytes */

static float cell(long i, long j)
{
    const size_t at = (size_t)i * (size_t)n + (size_t)j;
    if (cell_size == 8) {
        double v;
        memcpy(&v, cells + 2 * 8 + at * 8, 8);
        return (float)v;
    }
    float v;
    memcpy(&v, cells + 2 * 4 + at * 4, 4);
    return v;
}

/* |value| rounded half away from zero at `decimals` decimals from its 15
 * significant digits, in units of the last decimal: integer arithmetic where
 * it settles the rounding, the digits printf gives otherwise. */
static uint64_t units_of(double a, int decimals)
{
    static const uint64_t powers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    const double x = a * (double)powers[decimals];
    if (x < 0.25)
        return 0;
    if (x < 1e13) {
        uint64_t bits;
        memcpy(&bits, &a, 8);
        const int shift = 1075 - (int)(bits >> 52);
        const uint64_t m = (bits & ((UINT64_C(1) << 52) - 1)) | (UINT64_C(1) << 52);
        if (shift > 0 && shift <= 120) {
            const unsigned __int128 v = (unsigned __int128)m * powers[decimals];
            const unsigned __int128 rest = v & ((((unsigned __int128)1) << shift) - 1);
            const unsigned __int128 half = ((unsigned __int128)1) << (shift - 1);
            const unsigned __int128 gap = rest >= half ? rest - half : half - rest;
            if ((double)gap > ldexp(x * 6e-15, shift))
                return (uint64_t)(v >> shift) + (rest >= half);
        }
    }
    char text[40];
    snprintf(text, sizeof text, "%.14e", a);
    int digits[15], k = 0;
    for (const char *p = text; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits[k++] = *p - '0';
    const int exponent = atoi(strchr(text, 'e') + 1);
    uint64_t units = 0;
    for (int i = 0; i < 15 && exponent - i + decimals >= 0; ++i)
        units = units * 10 + (uint64_t)digits[i];
    for (int i = 15; exponent - i + decimals >= 0; ++i)
        units *= 10;
    const int next = exponent + decimals + 1;
    if (next >= 0 && next < 15 && digits[next] >= 5)
        ++units;
    return units;
}

/* A number with a pattern of `decimals` '#' decimals and at least `zeros`
 * integer digits; its length. */
static int patterned(char *out, uint64_t units, int decimals, int zeros)
{
    static const uint64_t powers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    uint64_t whole = units / powers[decimals], part = units % powers[decimals];
    char digits[24];
    int count = 0, at = 0;
    for (; whole > 0; whole /= 10)
        digits[count++] = (char)('0' + whole % 10);
    for (; count < zeros;)
        digits[count++] = '0';
    while (count > 0)
        out[at++] = digits[--count];
    out[at++] = '.';
    int kept = decimals;
    while (kept > 0 && part % 10 == 0) {
        part /= 10;
        --kept;
    }
    for (int i = kept - 1; i >= 0; --i, part /= 10)
        out[at + i] = (char)('0' + part % 10);
    return at + kept;
}

/* The print form of a Single: a blank or "-", seven significant digits, no
 * 0 before the point, exponent form where plain digits cannot show it. */
static int print_form(char *out, float value)
{
    const double a = fabs((double)value);
    int at = 0;
    out[at++] = value < 0 ? '-' : ' ';
    if (a == 0 || !isfinite(a)) {
        out[at++] = '0';
        return at;
    }
    char text[32];
    snprintf(text, sizeof text, "%.6e", a);
    char mantissa[8];
    int count = 0;
    for (const char *p = text; *p != 'e'; ++p)
        if (*p != '.')
            mantissa[count++] = *p;
    while (count > 1 && mantissa[count - 1] == '0')
        --count;
    const int exponent = atoi(strchr(text, 'e') + 1);
    if (exponent >= 7 || exponent < -4) {
        out[at++] = mantissa[0];
        if (count > 1) {
            out[at++] = '.';
            memcpy(out + at, mantissa + 1, (size_t)count - 1);
            at += count - 1;
        }
        return at + sprintf(out + at, "E%c%02d", exponent < 0 ? '-' : '+', abs(exponent));
    }
    if (exponent < 0) {
        out[at++] = '.';
        for (int i = 0; i < -exponent - 1; ++i)
            out[at++] = '0';
        memcpy(out + at, mantissa, (size_t)count);
        return at + count;
    }
    for (int i = 0; i <= exponent; ++i)
        out[at++] = i < count ? mantissa[i] : '0';
    if (count > exponent + 1) {
        out[at++] = '.';
        memcpy(out + at, mantissa + exponent + 1, (size_t)(count - exponent - 1));
        at += count - exponent - 1;
    }
    return at;
}

typedef struct {
    long top, bottom;
    char *bytes;
    size_t size;
    long records;
} block_t;

static void *format_block(void *argument)
{
    block_t *b = argument;
    char *out = b->bytes;
    for (long i = b->top; i < b->bottom; ++i) {
        for (long j = 0; j < n; ++j) {
            const float v = cell(i, j);
            out[0] = ' ';
            int length;
            if (pairs) {
                const uint64_t units = isfinite(v) ? units_of(fabs((double)v), 2) : 0;
                if (v < 0 || units == 0)
                    continue;
                length = patterned(out + 1, units, 2, 1);
            } else if (v >= 0.0001f && v <= 1e10f) {
                length = patterned(out + 1, units_of((double)v, 7), 7, 0);
            } else {
                length = print_form(out + 1, v);
            }
            memset(out + 1 + length, ' ', (size_t)(number_width - length));
            memcpy(out + 1 + number_width, labels + i * LABEL, LABEL);
            memcpy(out + 1 + number_width + LABEL, labels + j * LABEL, LABEL);
            out += record;
            ++b->records;
        }
    }
    b->size = (size_t)(out - b->bytes);
    return NULL;
}

static void header(unsigned char *head, long count, const char *names[3])
{
    const time_t now = time(NULL);
    const struct tm *today = localtime(&now);
    memset(head, 0, 32 + 32 * 3 + 1);
    head[0] = 3;
    head[1] = (unsigned char)today->tm_year;
    head[2] = (unsigned char)(today->tm_mon + 1);
    head[3] = (unsigned char)today->tm_mday;
    const uint32_t records = (uint32_t)count;
    memcpy(head + 4, &records, 4);
    const uint16_t length = 32 + 32 * 3 + 1, width = (uint16_t)record;
    memcpy(head + 8, &length, 2);
    memcpy(head + 10, &width, 2);
    head[29] = 3;
    const int widths[3] = {number_width, LABEL, LABEL};
    uint32_t offset = 1;
    for (int f = 0; f < 3; ++f) {
        unsigned char *d = head + 32 + 32 * f;
        memcpy(d, names[f], strlen(names[f]));
        d[11] = 'C';
        memcpy(d + 12, &offset, 4);
        d[16] = (unsigned char)widths[f];
        offset += (uint32_t)widths[f];
    }
    head[32 + 32 * 3] = '\r';
}

/* Under QUORVAN_PEER_SYNC the file is started on its way to the disk every
 * 16 MiB, as the program's writers do, so that the final sync waits for the
 * last stretch only. */
static int early_writeback;

static void write_all(int fd, const void *bytes, size_t size)
{
    static size_t unstarted;
    const char *p = bytes;
    while (size > 0) {
        const ssize_t done = write(fd, p, size);
        if (done <= 0) {
            perror("write");
            exit(1);
        }
        p += done;
        size -= (size_t)done;
        unstarted += (size_t)done;
    }
    if (early_writeback && unstarted >= (size_t)16 << 20) {
        unstarted = 0;
        sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
}

int main(int argc, char **argv)
{
    if (argc != 5) {
        fprintf(stderr, "blockwriter pairs|export N MATRIX OUTPUT\n");
        return 2;
    }
    pairs = strcmp(argv[1], "pairs") == 0;
    n = atol(argv[2]);
    const char *sync = getenv("QUORVAN_PEER_SYNC");
    early_writeback = sync && *sync;
    number_width = pairs ? 19 : 16;
    record = 1 + number_width + 2 * LABEL;
    const char *names[3] = {pairs ? "SCORE" : "DISTANCE", pairs ? "LABEL1" : "ORIGIN", pairs ? "LABEL2" : "DESTIN"};

    const int in = open(argv[3], O_RDONLY);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0) {
        perror(argv[3]);
        return 1;
    }
    cell_size = (size_t)st.st_size >= 8 * (size_t)n * (size_t)n ? 8 : 4;
    cells = mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, in, 0);
    if (cells == MAP_FAILED) {
        perror("mmap");
        return 1;
    }
    labels = malloc((size_t)n * LABEL);
    for (long k = 0; k < n; ++k) {
        char text[LABEL + 1];
        const int length = snprintf(text, sizeof text, "Z%ld", k);
        memset(labels + k * LABEL, ' ', LABEL);
        memcpy(labels + k * LABEL, text, (size_t)length);
    }

    char work[4096];
    snprintf(work, sizeof work, "%s.work", argv[4]);
    const int out = open(work, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) {
        perror(work);
        return 1;
    }
    unsigned char head[32 + 32 * 3 + 1];
    header(head, 0, names);
    write_all(out, head, sizeof head);

    /* Blocks of about 2^17 cells; a wave is one block a core, two waves
     * held: the one written and the one formatted. */
    const long threads = sysconf(_SC_NPROCESSORS_ONLN) > 0 ? sysconf(_SC_NPROCESSORS_ONLN) : 1;
    const long step = (1L << 17) / n > 0 ? (1L << 17) / n : 1;
    const long blocks = (n + step - 1) / step;
    block_t *wave[2];
    pthread_t *workers = malloc(sizeof(pthread_t) * (size_t)threads);
    for (int w = 0; w < 2; ++w) {
        wave[w] = calloc((size_t)threads, sizeof(block_t));
        for (long t = 0; t < threads; ++t)
            wave[w][t].bytes = malloc((size_t)step * (size_t)n * (size_t)record);
    }
    long count = 0, started[2] = {0, 0};
    for (long first = 0, w = 0;; first += threads, w ^= 1) {
        /* Format this wave on the cores while the last one is written. */
        started[w] = 0;
        for (long t = 0; t < threads && first + t < blocks; ++t) {
            block_t *b = &wave[w][t];
            b->top = (first + t) * step;
            b->bottom = b->top + step < n ? b->top + step : n;
            b->records = 0;
            pthread_create(&workers[t], NULL, format_block, b);
            ++started[w];
        }
        for (long t = 0; t < started[w ^ 1]; ++t) {
            write_all(out, wave[w ^ 1][t].bytes, wave[w ^ 1][t].size);
            count += wave[w ^ 1][t].records;
        }
        started[w ^ 1] = 0;
        for (long t = 0; t < started[w]; ++t)
            pthread_join(workers[t], NULL);
        if (started[w] == 0)
            break;
    }
    write_all(out, "\x1a", 1);
    header(head, count, names);
    if (pwrite(out, head, sizeof head, 0) != (ssize_t)sizeof head) {
        perror("pwrite");
        return 1;
    }
    if (early_writeback && fsync(out) != 0) {
        perror("fsync");
        return 1;
    }
    close(out);
    if (rename(work, argv[4]) != 0) {
        perror("rename");
        return 1;
    }
    return 0;
}
