"""The benchmark's file trees: folders of equal files, and a mixed tree drawn from a fixed seed;
and the look at a copy of a tree that tells it is complete (every file there, whole, stamped)."""

import math
import os
import random

KIB = 1 << 10
MIB = 1 << 20

# Characters of the mixed tree's names: Windows accepts all of them in a name; the accented
# letters are in code page 1252, the one VOK's English runs use.
WORDS = ["report", "data", "photo", "backup", "notes", "draft", "final", "scan", "budget", "plan",
         "mail", "log", "music", "video", "source", "build", "test", "archive", "invoice", "map",
         "café", "über", "niño", "smörgås", "façade", "zoë", "crème", "año"]
SEPARATORS = [" ", "-", "_", ".", " - ", "+", ",", "; ", "'", "&", "=", "@"]
BRACKETS = ["(%d)", "[%d]", "{%d}", "#%d", "~%d", "%d%%", "!%d", "$%d", "^%d"]
EXTENSIONS = [".txt", ".jpg", ".dat", ".c", ".h", ".pdf", ".tar.gz", ".docx", ".PNG", ".Mp3", ""]
DEVICE_NAMES = {"con", "prn", "aux", "nul", "conin$", "conout$"} | \
    {"%s%d" % (kind, n) for kind in ("com", "lpt") for n in range(10)}
FOLDER_NAME_MAX, FILE_NAME_MAX, MAX_DEPTH = 24, 40, 4


def flat_tree(root, count, size, per_folder=100):
    """count files of size random bytes, per_folder a folder (folder000/file000.dat ...);
    made once, kept when it is there already."""
    if not os.path.isdir(root):
        for number in range(count):
            folder = os.path.join(root, "folder%03d" % (number // per_folder))
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "file%03d.dat" % (number % per_folder)), "wb") as out:
                out.write(os.urandom(size))
    return listing(root)


def mixed_tree(root, seed, files, folders):
    """files files in folders folders below root, sizes and names drawn from random.Random(seed):
    many small files, some of 64 KiB to 2 MiB, nested up to MAX_DEPTH deep; the names of one
    folder differ in more than their case. Every folder holds at least one file."""
    if not os.path.isdir(root):
        rng = random.Random(seed)
        taken = {"": set()}
        depth = {"": 0}
        places = [""]
        for _ in range(folders):
            parent = rng.choice([place for place in places if depth[place] < MAX_DEPTH])
            folder = os.path.join(parent, unique_name(rng, taken[parent], FOLDER_NAME_MAX, ""))
            taken[folder], depth[folder] = set(), depth[parent] + 1
            places.append(folder)
            os.makedirs(os.path.join(root, folder))
        homes = places[1:] + [rng.choice(places) for _ in range(files - folders)]
        for home in homes:
            name = unique_name(rng, taken[home], FILE_NAME_MAX, rng.choice(EXTENSIONS))
            with open(os.path.join(root, home, name), "wb") as out:
                out.write(rng.randbytes(mixed_size(rng)))
    return listing(root)


def mixed_size(rng):
    """A file size: 2 % empty, 78 % up to 16 KiB, 16.5 % 16-64 KiB, 3.5 % 64 KiB-2 MiB, each band
    log-uniform."""
    pick = rng.random()
    if pick < 0.02:
        return 0
    low, high = (1, 16 * KIB) if pick < 0.80 else (16 * KIB, 64 * KIB) if pick < 0.965 else (64 * KIB, 2 * MIB)
    return int(math.exp(rng.uniform(math.log(low), math.log(high))))


def unique_name(rng, taken, longest, extension):
    """A name not in taken (lower-cased names), nor a device name, not ending in a dot or a
    blank, at most longest characters; added to taken."""
    while True:
        words = [styled(rng, rng.choice(WORDS)) for _ in range(rng.randint(1, 3))]
        stem = words[0]
        for word in words[1:]:
            stem += rng.choice(SEPARATORS) + word
        if rng.random() < 0.5:
            stem += " " + rng.choice(BRACKETS) % rng.randint(1, 999)
        stem = stem[:longest - len(extension)].rstrip(" .")
        name = stem + extension
        if stem and stem.split(".")[0].strip().lower() not in DEVICE_NAMES and name.lower() not in taken:
            taken.add(name.lower())
            return name


def styled(rng, word):
    style = rng.randrange(4)
    return word if style == 0 else word.upper() if style == 1 else word.title() if style == 2 else word[0].upper() + word[1:]


def listing(root):
    """{path below root: (size, last-write time in ns)} of every file below root."""
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            status = os.stat(path)
            files[os.path.relpath(path, root)] = (status.st_size, status.st_mtime_ns)
    return files


def total_size(files):
    return sum(size for size, _ in files.values())


def copy_complete(files, root, stamped=True):
    """None when every file of the listing is below root whole (and, with stamped, with its
    last-write time); else the first file that is not yet so."""
    for path, (size, written) in files.items():
        try:
            status = os.stat(os.path.join(root, path))
        except OSError:
            return path
        if not whole(status, size, written if stamped else None):
            return path
    return None


def whole(status, size, written=None):
    """Whether a copy has the size and (unless written is None) the last-write time, within 2 s,
    of its original: a receiver stamps a file with the sender's time once it is complete, while
    a partial one carries its BaseTime of 1980."""
    return status.st_size == size and (written is None or abs(status.st_mtime_ns - written) <= 2_000_000_000)


def folder_count(root):
    return sum(len(subfolders) for _, subfolders, _ in os.walk(root))
