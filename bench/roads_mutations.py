#!/usr/bin/python3
"""Mutation table of the roads trial: each check shown a wrong output it must refuse.

Every road of bench/roads_trial.py is walked once; then each wrong output
of MUTATIONS is made in a copy of the road's folder (a label moved to the
next record, a record taken away, a value changed, origin and destination
swapped, an output replaced by its input) and the road's check is run on
it again. A check that lets a wrong output through is a check that would
let the program's fault through. Prints one line per mutation,

    refused   the check broke on the wrong output (the reason it gave)
    PASSED    the check took the wrong output for right
    skipped   its oracle is not installed

and exits 1 when a road does not hold on the program's own output, a road
has no mutation, or a wrong output passed.

    bench/roads_mutations.py [--program build/quorvan] [--only KIND]
"""
import argparse
import os
import shutil
import sys
import tempfile

from roads_trial import ROOT, RawTable, roads, verdict, walk, make_base


# ---- wrong outputs -------------------------------------------------------

def number_text(text, value):
    """`value` written with as many decimals as `text` has."""
    text = text.strip()
    decimals = len(text.split(".")[1]) if "." in text else 0
    return "%.*f" % (decimals, value)


def labels_shifted(table, field):
    def mutate(folder):
        t = RawTable(os.path.join(folder, table))
        values = [t.get(k, field) for k in range(len(t.records))]
        for k in range(len(values)):
            t.put(k, field, values[(k + 1) % len(values)])
        t.save()
    return "%s of %s shifted by one record" % (field, table), mutate


def record_dropped(table):
    def mutate(folder):
        t = RawTable(os.path.join(folder, table))
        del t.records[len(t.records) // 2]
        t.save()
    return "the middle record of %s taken away" % table, mutate


def record_doubled(table):
    def mutate(folder):
        t = RawTable(os.path.join(folder, table))
        t.records.append(bytearray(t.records[len(t.records) // 2]))
        t.save()
    return "a record of %s written twice" % table, mutate


def value_changed(table, field):
    def mutate(folder):
        t = RawTable(os.path.join(folder, table))
        numbers = [(abs(float(t.get(k, field) or 0)), k) for k in range(len(t.records)) if t.get(k, field).strip()]
        _, k = max(numbers)
        old = t.get(k, field).decode()
        t.put(k, field, number_text(old, float(old) * 1.5 + 1))
        t.save()
    return "the largest %s of %s changed" % (field, table), mutate


def fields_swapped(table, first, second):
    def mutate(folder):
        t = RawTable(os.path.join(folder, table))
        for k in range(len(t.records)):
            a, b = t.get(k, first), t.get(k, second)
            t.put(k, first, b.strip())
            t.put(k, second, a.strip())
        t.save()
    return "%s and %s of %s swapped" % (first, second, table), mutate


def replaced(target, source):
    def mutate(folder):
        shutil.copyfile(os.path.join(folder, source), os.path.join(folder, target))
    return "%s replaced by %s" % (target, source), mutate


def bna_objects(text):
    """[(header line, [point lines])] of a BNA file's text."""
    lines = [l for l in text.split("\r\n") if l.strip().strip("\x1a")]
    objects, i = [], 0
    while i < len(lines):
        count = abs(int(lines[i].rsplit(",", 1)[1]))
        objects.append((lines[i], lines[i + 1:i + 1 + count]))
        i += 1 + count
    return objects


def edit_bna(name, change):
    def mutate(folder):
        path = os.path.join(folder, name)
        with open(path, encoding="cp1252", newline="") as f:
            objects = bna_objects(f.read())
        objects = change(objects)
        with open(path, "w", encoding="cp1252", newline="") as f:
            f.write("".join(head + "\r\n" + "".join(p + "\r\n" for p in points) for head, points in objects))
    return mutate


def bna_labels_shifted(name):
    def change(objects):
        labels = [head.split('"')[1] for head, _ in objects]
        return [(head.replace('"%s"' % labels[k], '"%s"' % labels[(k + 1) % len(labels)], 1), points)
                for k, (head, points) in enumerate(objects)]
    return "the first labels of %s shifted by one object" % name, edit_bna(name, change)


def bna_object_dropped(name):
    def change(objects):
        return objects[:len(objects) // 2] + objects[len(objects) // 2 + 1:]
    return "the middle object of %s taken away" % name, edit_bna(name, change)


def bna_vertex_moved(name):
    """The second point of the object with the most points moved by a tenth of its extent."""
    def change(objects):
        k = max(range(len(objects)), key=lambda k: len(objects[k][1]))
        head, points = objects[k]
        xy = [[float(v) for v in p.split(",")] for p in points]
        extent = max(max(p[0] for p in xy) - min(p[0] for p in xy), max(p[1] for p in xy) - min(p[1] for p in xy))
        at = 1 if len(xy) > 1 else 0
        xy[at][0] += extent / 10 or 1.0
        moved = list(points)
        moved[at] = "%r,%r" % tuple(xy[at])
        return objects[:k] + [(head, moved)] + objects[k + 1:]
    return "a vertex of %s moved" % name, edit_bna(name, change)


def edit_lines(name, change):
    def mutate(folder):
        path = os.path.join(folder, name)
        with open(path, encoding="cp1252", newline="") as f:
            lines = f.read().split("\r\n")
        end = lines.pop() if lines and not lines[-1] else None
        lines = change(lines)
        with open(path, "w", encoding="cp1252", newline="") as f:
            f.write("\r\n".join(lines) + ("\r\n" if end is not None else ""))
    return mutate


def text_half_dropped(name):
    return "the last half of %s's lines taken away" % name, edit_lines(name, lambda lines: lines[:len(lines) // 2])


def text_line_dropped(name):
    return "one line of %s taken away" % name, edit_lines(
        name, lambda lines: lines[:len(lines) // 2] + lines[len(lines) // 2 + 1:])


def text_transposed(name):
    def change(lines):
        out = []
        for line in lines:
            value, origin, destination = line.split(",", 2)[0], *line.split(",", 1)[1].rsplit(",", 1)
            out.append("%s,%s,%s" % (value, destination, origin))
        return out
    return "origin and destination of %s swapped" % name, edit_lines(name, change)


def text_value_changed(name):
    def change(lines):
        k = max(range(len(lines)), key=lambda k: abs(float(lines[k].split(",", 1)[0])))
        value, rest = lines[k].split(",", 1)
        return lines[:k] + ["%s,%s" % (repr(float(value) * 1.5 + 1), rest)] + lines[k + 1:]
    return "the largest value of %s changed" % name, edit_lines(name, change)


def mid_rows_shifted(name):
    def change(lines):
        rows = [l for l in lines if l.strip()]
        keys = [r.split(",", 1)[1] for r in rows]
        return ["%s,%s" % (r.split(",", 1)[0], keys[(k + 1) % len(keys)]) for k, r in enumerate(rows)]
    return "the rows of %s shifted by one" % name, edit_lines(name, change)


def mif_vertex_moved(name):
    """The second vertex of the first region of a MIF file moved by 5."""
    def change(lines):
        first = next(k for k, l in enumerate(lines) if l.strip().lower().startswith("region"))
        x, y = lines[first + 3].split()
        return lines[:first + 3] + [" %r %s" % (float(x) + 5, y)] + lines[first + 4:]
    return "a vertex of %s moved" % name, edit_lines(name, change)


def moss_names_shifted(name):
    def change(lines):
        heads = [k for k, l in enumerate(lines) if l[:1] == "-" or (len(l) > 40 and l[:5].strip().lstrip("-").isdigit()
                                                                     and not l[5:10].strip())]
        names = [lines[k][10:40] for k in heads]
        out = list(lines)
        for n, k in enumerate(heads):
            out[k] = lines[k][:10] + names[(n + 1) % len(names)] + lines[k][40:]
        return out
    return "the names of %s shifted by one object" % name, edit_lines(name, change)


# ---- the table -----------------------------------------------------------

def table_wrongs(table, label, value):
    return [labels_shifted(table, label), record_dropped(table), record_doubled(table), value_changed(table, value)]


def bna_wrongs(name):
    return [bna_labels_shifted(name), bna_object_dropped(name), bna_vertex_moved(name)]


def text_wrongs(name, transposed=False):
    return [text_half_dropped(name), text_line_dropped(name), text_value_changed(name)] + (
        [text_transposed(name)] if transposed else [])


def flow_wrongs(table, value="SCORE"):
    return (table_wrongs(table, "LABEL1", value) + [labels_shifted(table, "LABEL2"),
                                                    fields_swapped(table, "LABEL1", "LABEL2")])


# (writer kind, reader as the trial names it) -> the wrong outputs its check must refuse.
MUTATIONS = {
    ("areas", "Mapfile -> BNA"): bna_wrongs("zones_out.bna"),
    ("areas", "Dissolve (by an aggregation's result field)"): bna_wrongs("joined.bna"),
    ("areas", "Generalise"): bna_wrongs("simple.bna") + [replaced("simple.bna", "region.bna")],
    ("areas", "Tessellation"): bna_wrongs("TILEX.bna") + table_wrongs("TILEX001.DBF", "LABEL", "SIZE"),
    ("areas", "Point in polygon"): [labels_shifted("TOWNS001.DBF", "PIPLABEL"), record_dropped("TOWNS001.DBF"),
                                    record_doubled("TOWNS001.DBF")],
    ("areas", "Centroid network"): bna_wrongs("TIN.BNA"),
    ("areas", "Footprints"): [bna_vertex_moved("hull.bna"), replaced("hull.bna", "region.bna")],
    ("BNA", "BNA -> Quorvan (a map's export read back)"): table_wrongs("BACK0001.DBF", "LABEL", "SIZE"),
    ("lines", "Mapfile -> BNA"): bna_wrongs("ways_out.bna"),
    ("BNA", "BNA -> Quorvan (lines, their lengths)"): table_wrongs("WAYS0003.DBF", "LABEL", "LENGTH"),
    ("lines", "Network distance table"): text_wrongs("net.txt"),
    ("BNA", "BNA -> Quorvan (points)"): table_wrongs("TOWNS001.DBF", "LABEL", "XCOORD"),
    ("locations", "Airline distance table"): text_wrongs("air.txt"),
    ("locations", "Origin file -> BNA"): table_wrongs("AGAIN001.DBF", "LABEL", "YCOORD"),
    ("locations", "Voronoi"): bna_wrongs("CELLX.bna"),
    ("distance table", "Spanning tree"): bna_wrongs("tree.bna"),
    ("distance table", "Distance table -> dBASE (then to a table and to text)"): text_wrongs("back.txt"),
    ("distance table", "Model"): flow_wrongs("GRAVF.DBF"),
    ("interaction table", "Distance table -> text"): text_wrongs("grav.txt", transposed=True),
    ("interaction table", "Combine flows (the table opened as flow table)"): flow_wrongs("BOTH0001.DBF", "SCORE1") + [
        value_changed("BOTH0001.DBF", "SCORE2"), fields_swapped("BOTH0001.DBF", "SCORE1", "SCORE2")],
    ("pair and flow tables", "Sum interaction (the file opened as flow file)"): [
        labels_shifted("REGION01.DBF", "ORIGNSUM1"), value_changed("REGION01.DBF", "DESTNSUM1"),
        fields_swapped("REGION01.DBF", "ORIGNSUM1", "DESTNSUM1"), value_changed("REGION01.DBF", "ORIGINTRA1")],
    ("pair and flow tables", "Flow selection -> BNA (and on to a line map)"): bna_wrongs("flows.bna") + table_wrongs(
        "FLOWMAP3.DBF", "LABEL", "LENGTH"),
    ("pair and flow tables", "Flow assignment"): [labels_shifted("WAYS0003.DBF", "FAANYDIR"),
                                                  value_changed("WAYS0003.DBF", "FAANYDIR"),
                                                  replaced("WAYS0003.DBF", "WAYS0003.BAK")],
    ("pair and flow tables", "Sum interaction (a centroid network saved as flow file)"): [
        labels_shifted("ZONES001.DBF", "ORIGNSUM1"), value_changed("ZONES001.DBF", "DESTNSUM1"),
        fields_swapped("ZONES001.DBF", "ORIGNSUM1", "DESTNSUM1")],
    ("pair and flow tables", "Aggregate flows"): [record_dropped("REGIONS2.DBF"), record_doubled("REGIONS2.DBF"),
                                                  value_changed("REGIONS2.DBF", "SCORE")],
    ("result fields", "Compute variable"): [labels_shifted("REGION01.DBF", "TWICE"),
                                            value_changed("REGION01.DBF", "TWICE")],
    ("result fields", "Service location model (weighted by SIZE)"): [labels_shifted("ZONES001.DBF", "PICK")],
    ("BNA", "BNA -> Quorvan (areas)"): table_wrongs("ZONES001.DBF", "LABEL", "SIZE"),
    ("BNA", "BNA -> MIF"): [mid_rows_shifted("zones_out.MID"), mif_vertex_moved("zones_out.MIF")],
    ("BNA", "Clean BNA (a map's export moved)"): bna_wrongs("moved.bna") + [replaced("moved.bna", "zones_out.bna")],
    ("BNA", "BNA -> MOSS"): [moss_names_shifted("ways_out.ee")],
    ("MIF", "MIF -> BNA"): bna_wrongs("zones_back.bna"),
    ("MOSS", "MOSS -> BNA"): bna_wrongs("ways_back.bna"),
    ("shapefile (made by the trial)", "Shape -> BNA"): table_wrongs("SHZONES1.DBF", "LABEL", "SIZE"),
    # The error display file holds one point: a label shifted is no change.
    ("error pairs", "BNA -> Quorvan (the error display file as points)"): table_wrongs("ERRPTS01.DBF", "LABEL",
                                                                                      "XCOORD")[1:],
    ("projects", "Open project"): text_wrongs("again.txt"),
    ("symbology", "Open project (a project naming it)"): text_wrongs("after.txt"),
    ("BNA", "BNA Lat/Lon -> Planar (128 cities)"): table_wrongs("PLANAR01.DBF", "LABEL", "XCOORD"),
    ("locations", "Origin file -> BNA (128 cities, commas in their names)"): table_wrongs("BACK0001.DBF", "LABEL",
                                                                                         "XCOORD"),
    ("locations", "Airline distance table (128 cities)"): text_wrongs("cityair.txt"),
    ("distance table", "Distance table -> dBASE (road miles, to a table and to text)"): text_wrongs("miles.txt"),
    ("distance table", "Spanning tree (road miles)"): bna_wrongs("citytree.bna"),
    ("pair and flow tables", "Sum interaction (a spanning tree over the road miles saved as flow file)"): [
        labels_shifted("CITIES01.DBF", "ORIGNSUM1"), value_changed("CITIES01.DBF", "DESTNSUM1"),
        fields_swapped("CITIES01.DBF", "ORIGNSUM1", "DESTNSUM1"), record_dropped("citytree.dbf"),
        labels_shifted("citytree.dbf", "LABEL2")],
    ("distance table", "Model (road miles, populations)"): flow_wrongs("ROADMF.DBF"),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default=os.path.join(ROOT, "build", "quorvan"))
    parser.add_argument("--only", default="", help="the writer kinds that start so")
    parser.add_argument("--timeout", type=float, default=60)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    top = tempfile.mkdtemp(prefix="quorvan-mutations-")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    counts = {"refused": 0, "PASSED": 0, "skipped": 0}
    faults = 0
    try:
        base = make_base(program, top, env)
        chosen = [r for r in roads() if r[0].startswith(args.only)]
        for number, road in enumerate(chosen, 1):
            kind, reader, _, check, _ = road
            name = "%s -> %s" % (kind, reader)
            folder = os.path.join(top, "r%05d" % number)
            outcome, why = walk(program, base, folder, road, env, args.timeout)
            wrongs = MUTATIONS.get((kind, reader))
            if outcome != "holds" or not wrongs:
                faults += 1
                print("%-9s %s: %s" % ("ROAD", name, why if outcome != "holds" else "no wrong output in the table"),
                      flush=True)
                continue
            for what, mutate in wrongs:
                copy = folder + "m"
                shutil.copytree(folder, copy)
                try:
                    mutate(copy)
                    outcome, why = verdict(check, copy)
                except (OSError, ValueError, IndexError, KeyError) as e:
                    outcome, why = "error", "the wrong output could not be made: %s: %s" % (type(e).__name__, e)
                finally:
                    shutil.rmtree(copy)
                result = {"breaks": "refused", "holds": "PASSED"}.get(outcome, outcome)
                counts[result] = counts.get(result, 0) + 1
                print("%-9s %s | %s%s" % (result, name, what, " | " + why if why else ""), flush=True)
            shutil.rmtree(folder)
    finally:
        shutil.rmtree(top)
    print("mutations %d: %s; roads without a holding run or a mutation: %d" % (
        sum(counts.values()), ", ".join("%s %d" % kv for kv in counts.items()), faults))
    return 1 if faults or any(v for k, v in counts.items() if k not in ("refused", "skipped")) else 0


if __name__ == "__main__":
    sys.exit(main())
