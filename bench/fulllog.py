"""Pieces shared by the bench trials that replay Full logs through `quorvan /RUN`:
the log's header, its keys and sections, and copies of a prepared folder."""
import hashlib
import os
import shutil

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

HEADER = "# ----------------QUORVAN FULL LOG FILE HEADER----------------\r\n"


def key(k, v):
    return "     # %s\r\n        %s\r\n" % (k, v)


def section(name, keys):
    return "# BEGIN %s SECTION\r\n%s# END %s SECTION\r\n" % (name, keys, name)


def conversion(option, source, target, extra=""):
    return section("FILE CONVERSION", key("CONVERT OPTION:", option) + key("INPUT FOLDER:", ".") +
                   key("INPUT FILE:", source) + key("OUTPUT FOLDER:", ".") + key("OUTPUT FILE:", target) +
                   key("OUTPUT FILE MODE:", "Overwrite") + extra)


def open_file(option, name):
    return section("FILE OPEN", key("FILE OPEN OPTION:", option) + key("FILE NAME:", name) +
                   key("FOLDER NAME:", "."))


def label(name, kind):
    return key("NAME LABEL ITEM:", name) + key("DATA TYPE LABEL ITEM:", kind)


def folder_state(folder, own=()):
    state = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if name in own or not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            state[name] = hashlib.sha1(f.read()).hexdigest()
    return state


def copy_base(base, folder):
    """Copies a prepared folder, its own path in its files replaced by the copy's (of the same length)."""
    os.makedirs(folder)
    old, new = base.encode(), folder.encode()
    assert len(old) == len(new)
    for name in os.listdir(base):
        with open(os.path.join(base, name), "rb") as f:
            data = f.read()
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data.replace(old, new))


def sample_folder(top, name):
    """A folder `name` in `top` holding the sample's inputs and its Full log (examples/sample)."""
    folder = os.path.join(top, name)
    os.makedirs(folder)
    for member in ("region.bna", "centres.bna", "roads.bna", "region.flg"):
        shutil.copy(os.path.join(ROOT, "examples", "sample", member), folder)
    return folder
