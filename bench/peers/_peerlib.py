"""What the numpy peers share: reading a BNA file into arrays, writing a
dBASE table from columns, and putting a file in place once complete. The
peers import it from their run folder's path to this folder."""
import os
import re

import numpy as np


SPACES = bytes.maketrans(b",\r\n", b"   ")
HEADER = re.compile(rb'"([^"\r\n]*)","([^"\r\n]*)",[ \t]*(-?[0-9]+)')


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
    # The header lines matched at once, the point lines parsed at once.
    fields = HEADER.findall(raw[np.repeat(heads, lengths)].tobytes())
    names = [field[0] for field in fields]
    ids = [field[1] for field in fields]
    counts = np.array([field[2] for field in fields]).astype(np.int64)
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
            text = np.char.ljust(np.asarray(values, dtype=f"S{size}"), size)
        else:
            text = np.char.rjust(np.char.mod(f"%.{decimals}f", np.asarray(values, dtype=np.float64)).astype(
                f"S{size}"), size)
        records[:, at:at + size] = np.frombuffer(text.astype(f"S{size}").tobytes(), dtype=np.uint8).reshape(
            count, size)
        at += size
    with open(path, "wb") as f:
        f.write(head)
        records.tofile(f)
        f.write(b"\x1a")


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
            os.replace(self.work, self.path)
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

