"""What the numpy peers share: reading a BNA file into arrays, writing a
dBASE table from columns, and putting a file in place once complete (synced
to the disk first when QUORVAN_PEER_SYNC is set, as the program syncs its
outputs). The peers import it from their run folder's path to this folder."""
import os

import numpy as np


SPACES = bytes.maketrans(b",\r\n", b"   ")
SYNC = bool(os.environ.get("QUORVAN_PEER_SYNC"))


def put_in_place(work, path):
    """Renames a complete file over its target, synced first when asked."""
    if SYNC:
        descriptor = os.open(work, os.O_RDONLY)
        try:
            os.fsync(descriptor)
        finally:
            os.close(descriptor)
    os.replace(work, path)


def _spans(size, starts, stops):
    """A mask of `size` bytes true in every [start, stop); the spans lie
    apart, so no two starts (nor two stops) fall on one byte."""
    mark = np.zeros(size + 1, dtype=np.int8)
    mark[starts] += 1
    mark[stops] -= 1
    return np.cumsum(mark[:size], dtype=np.int8) > 0


def _texts(data, starts, stops, width):
    """The byte strings data[start:stop] (cut to `width`) as an array of
    S<width>: only their own bytes are moved, each to its string's slot."""
    out = np.zeros(len(starts) * width, dtype=np.uint8)
    inside = np.flatnonzero(_spans(len(data), starts, np.minimum(stops, starts + width)))
    owner = np.searchsorted(starts, inside, side="right") - 1
    out[owner * width + (inside - starts[owner])] = data[inside]
    return out.view(f"S{width}")


def read_bna(path):
    """The records of a BNA file: (names, ids, counts, xy) with the counts
    as the headers give them (negative for lines) and the points of all
    records one after another as an (n, 2) array of doubles."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.endswith(b"\n"):
        data += b"\n"
    raw = np.frombuffer(data, dtype=np.uint8)
    ends = np.flatnonzero(raw == ord("\n"))
    starts = np.concatenate([[0], ends[:-1] + 1])
    heads = raw[starts] == ord('"')
    lengths = ends - starts + 1
    # The header lines taken apart at their quotes, all at once: four quotes
    # each, the count after the last one's comma.
    head = raw[np.repeat(heads, lengths)]
    quotes = np.flatnonzero(head == ord('"')).reshape(-1, 4)
    line_ends = np.flatnonzero(head == ord("\n"))
    names = _texts(head, quotes[:, 0] + 1, quotes[:, 1], 32)
    ids = _texts(head, quotes[:, 2] + 1, quotes[:, 3], 32)
    number = _spans(len(head), quotes[:, 3] + 2, line_ends)
    counts = np.fromstring(np.where(number, head, ord(" ")).astype(np.uint8).tobytes(), sep=" ").astype(np.int64)
    body = raw[np.repeat(~heads, lengths)].tobytes().translate(SPACES)
    xy = np.fromstring(body, sep=" ").reshape(-1, 2)
    return names, ids, counts, xy


def merge_points(xy):
    """(points, inverse): the distinct points of an (n, 2) array in x, y
    order, and for each row the index of its point."""
    order = np.lexsort((xy[:, 1], xy[:, 0]))
    ordered = xy[order]
    new = np.ones(len(xy), dtype=bool)
    new[1:] = np.any(ordered[1:] != ordered[:-1], axis=1)
    inverse = np.empty(len(xy), dtype=np.int64)
    inverse[order] = np.cumsum(new) - 1
    return ordered[new], inverse


def write_dbf(path, columns):
    """A dBASE III table from columns (name, 'C' or 'N', width, decimals,
    values), every record formatted by numpy at once."""
    count = len(columns[0][4])
    width = 1 + sum(c[2] for c in columns)
    head = bytearray(32)
    head[0] = 3
    head[4:8] = count.to_bytes(4, "little")
    head[8:10] = (32 + 32 * len(columns) + 1).to_bytes(2, "little")
    head[10:12] = width.to_bytes(2, "little")
    for name, kind, size, decimals, _ in columns:
        field = bytearray(32)
        field[:len(name)] = name.encode()
        field[11] = ord(kind)
        field[16], field[17] = size, decimals
        head += field
    head += b"\r"
    records = np.full((count, width), ord(" "), dtype=np.uint8)
    at = 1
    for name, kind, size, decimals, values in columns:
        if kind == "C":
            text = np.asarray(values, dtype=f"S{size}")
            records[:, at:at + size] = text.view(np.uint8).reshape(count, size)
            records[:, at:at + size][records[:, at:at + size] == 0] = ord(" ")
        else:
            records[:, at:at + size] = fixed_text(values, size, decimals)
        at += size
    with open(path, "wb") as f:
        f.write(head)
        records.tofile(f)
        f.write(b"\x1a")


def fixed_text(values, size, decimals):
    """Numbers as right-aligned text of `decimals` decimals in `size` bytes,
    the digits made column by column for all numbers at once."""
    v = np.asarray(values, dtype=np.float64)
    left = np.rint(np.abs(v) * 10.0 ** decimals).astype(np.uint64)
    negative = np.signbit(v)
    out = np.full((len(v), size), ord(" "), dtype=np.uint8)
    live = np.ones(len(v), dtype=bool)
    written = 0
    for column in range(size - 1, -1, -1):
        if decimals and written == decimals:
            out[:, column] = ord(".")
            written += 1
            continue
        digits = written - (1 if decimals and written > decimals else 0)
        if digits > decimals:
            live = left > 0
            if not live.any():
                sign = negative
                out[sign, column] = ord("-")
                break
            out[live, column] = (left[live] % 10).astype(np.uint8) + ord("0")
            out[~live & negative, column] = ord("-")
            negative = negative & live
        else:
            out[:, column] = (left % 10).astype(np.uint8) + ord("0")
        left //= 10
        written += 1
    return out


class Replacing:
    """Writes beside `path` and renames over it when the block ends without
    an error, as the program puts its outputs in place."""

    def __init__(self, path, mode="wb"):
        self.path, self.work, self.mode = path, path + ".work", mode

    def __enter__(self):
        self.file = open(self.work, self.mode)
        return self.file

    def __exit__(self, kind, value, trace):
        self.file.close()
        if kind is None:
            put_in_place(self.work, self.path)
        else:
            os.unlink(self.work)


def bna_records(names, rings):
    """BNA text of closed rings, each under its name: one format per ring
    applied to all its numbers at once."""
    out = []
    for name, ring in zip(names, rings):
        out.append('"%s","",%d\r\n' % (name, len(ring)))
        out.append(("%.6f,%.6f\r\n" * len(ring)) % tuple(ring.ravel()))
    return "".join(out)

