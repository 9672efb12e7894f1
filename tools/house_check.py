#!/usr/bin/env python3
"""Checks the layout of VOK's source tree (run by ctest as layout.house).

The folders of src/ are floors, the program's top first:
    program > send, receive > connection > protocol > digest > net > ui > crypto > ground
A file includes only headers of its own floor or lower ones; an include that must run up
says why on its own line with a comment "// up: <reason>". The two roles, send and receive,
share a floor but not their rooms: neither includes the other's headers, marked or not, so
what both use lives on a floor beneath them. No two files (a .cpp and its .h count as one)
include each other in a circle, and no product file is over 400 lines.

With --objects (the vokcore objects) and --nm, the functions each object file defines and
calls are read from its symbols: a circle of calls between files fails as well, and so does
a call from one role's file into the other's. Calls made through a registered function
pointer are not seen, which is how an arrow that must run up is made (and it says so where
it is registered).

    house_check.py SRC [--objects DIR --nm NM]
    house_check.py --self-test
"""
import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile

FLOORS = {
    "program": 8,
    "send": 7,
    "receive": 7,
    "connection": 6,
    "protocol": 5,
    "digest": 4.5,
    "net": 4,
    "ui": 3,
    "crypto": 2,
    "ground": 1,
}
UNFLOORED = {"res"}  # resources: no code
ROLES = {"send", "receive"}  # one floor, two rooms that never reach into each other
MAX_LINES = 400
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"(.*)$')
UP_MARK = re.compile(r"//\s*up:\s*\S")


def source_files(src):
    for folder in sorted(os.listdir(src)):
        path = os.path.join(src, folder)
        if not os.path.isdir(path) or folder in UNFLOORED:
            continue
        for name in sorted(os.listdir(path)):
            if name.endswith((".cpp", ".h")):
                yield folder, name


def unit_of(folder, name):
    return folder + "/" + os.path.splitext(name)[0]


def strongly_connected(graph):
    """The components of more than one node (Tarjan, iterative)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for root in list(graph):
        if root in index:
            continue
        work = [(root, iter(sorted(graph[root])))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, edges = work[-1]
            advanced = False
            for target in edges:
                if target not in index:
                    index[target] = low[target] = counter
                    counter += 1
                    stack.append(target)
                    on_stack.add(target)
                    work.append((target, iter(sorted(graph.get(target, ())))))
                    advanced = True
                    break
                if target in on_stack:
                    low[node] = min(low[node], index[target])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return found


def check_includes(src):
    problems = []
    graph = collections.defaultdict(set)
    where = {}  # (unit, unit): the first include that makes the arrow
    for folder, name in source_files(src):
        here = folder + "/" + name
        if folder not in FLOORS:
            problems.append(f"{here}: folder {folder}/ has no floor")
            continue
        with open(os.path.join(src, folder, name), encoding="utf-8") as text:
            lines = text.read().split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        if len(lines) > MAX_LINES:
            problems.append(f"{here}: {len(lines)} lines, more than {MAX_LINES}")
        graph[unit_of(folder, name)]
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            target_folder, _, target_name = target.rpartition("/")
            target_folder = target_folder or folder
            if target_folder not in FLOORS:
                problems.append(f"{here}:{number}: includes {target} of a folder with no floor")
                continue
            if folder in ROLES and target_folder in ROLES and target_folder != folder:
                problems.append(f"{here}:{number}: includes {target} of the other role "
                                f"({folder}/ and {target_folder}/ never include each other)")
            elif FLOORS[target_folder] > FLOORS[folder] and not UP_MARK.search(match.group(2)):
                problems.append(f"{here}:{number}: includes {target} from a higher floor "
                                f"({target_folder}/ above {folder}/) without '// up: <reason>'")
            target_unit = unit_of(target_folder, target_name)
            if target_unit != unit_of(folder, name):
                graph[unit_of(folder, name)].add(target_unit)
                where.setdefault((unit_of(folder, name), target_unit), f"{here}:{number}")
    for circle in strongly_connected(graph):
        arrows = [f"{where[(a, b)]} includes {b}" for a in circle for b in sorted(graph[a]) if b in circle]
        problems.append("include circle between files: " + ", ".join(circle) + "\n    " +
                        "\n    ".join(arrows))
    return problems


def check_calls(src, objects, nm):
    """Function symbols defined and referenced by each object whose source still exists."""
    defined, used = {}, collections.defaultdict(set)
    for folder, name in source_files(src):
        if not name.endswith(".cpp"):
            continue
        path = os.path.join(objects, folder, name + ".obj")
        if not os.path.exists(path):
            path = os.path.join(objects, folder, name + ".o")
        if not os.path.exists(path):
            continue
        here = folder + "/" + name
        listing = subprocess.run([nm, path], capture_output=True, text=True, check=True).stdout
        for line in listing.splitlines():
            fields = line.split()
            if len(fields) == 3 and fields[1] == "T":
                defined.setdefault(fields[2], here)
            elif len(fields) == 2 and fields[0] == "U":
                used[here].add(fields[1])
    if not used and not defined:
        return [f"no objects of src/ found under {objects}"]
    graph = collections.defaultdict(set)
    calls = collections.defaultdict(list)
    for caller, symbols in used.items():
        for symbol in sorted(symbols):
            callee = defined.get(symbol)
            if callee and callee != caller:
                graph[caller].add(callee)
                calls[(caller, callee)].append(symbol)
    problems = []
    for (caller, callee), symbols in sorted(calls.items()):
        roles = caller.split("/")[0], callee.split("/")[0]
        if roles[0] in ROLES and roles[1] in ROLES and roles[0] != roles[1]:
            problems.append(f"{caller} calls into the other role, {callee}: {' '.join(symbols)}")
    for circle in strongly_connected(graph):
        arrows = [f"{a} calls {b}: {' '.join(calls[(a, b)])}" for a in circle for b in sorted(graph[a])
                  if b in circle]
        problems.append("call circle between files: " + ", ".join(circle) + "\n    " +
                        "\n    ".join(arrows))
    return problems


def self_test():
    """The checker on small trees of known faults: each must be found, and only it."""
    cases = [
        ("a lower floor includes a higher one",
         {"ground/log.cpp": '#include "ui/pane.h"\n', "ui/pane.h": ""}, ["from a higher floor"]),
        ("the same include marked with its reason",
         {"ground/log.cpp": '#include "ui/pane.h"  // up: the pane is told of each line\n',
          "ui/pane.h": ""}, []),
        ("includes run down and within one folder",
         {"send/a.cpp": '#include "send/b.h"\n#include "digest/d.h"\n#include "ground/c.h"\n',
          "send/b.h": "", "digest/d.h": "", "ground/c.h": ""}, []),
        ("the sending role includes the receiving one",
         {"send/a.cpp": '#include "receive/b.h"\n', "receive/b.h": ""}, ["of the other role"]),
        ("the receiving role includes the sending one, marked as if it ran up",
         {"receive/a.cpp": '#include "send/b.h"  // up: the sender is told\n', "send/b.h": ""},
         ["of the other role"]),
        ("a role includes the floor beneath both",
         {"receive/a.cpp": '#include "digest/b.h"\n', "digest/b.h": "",
          "digest/b.cpp": '#include "net/c.h"\n', "net/c.h": ""}, []),
        ("the floor beneath the roles includes one of them",
         {"digest/a.cpp": '#include "receive/b.h"\n', "receive/b.h": ""}, ["from a higher floor"]),
        ("two files include each other",
         {"net/a.cpp": '#include "net/b.h"\n', "net/a.h": "",
          "net/b.cpp": '#include "a.h"\n', "net/b.h": ""}, ["include circle"]),
        ("a file over the limit", {"ui/long.cpp": "x\n" * (MAX_LINES + 1)}, ["more than"]),
        ("a folder with no floor", {"misc/a.cpp": ""}, ["has no floor"]),
    ]
    failures = 0
    for what, files, expected in cases:
        with tempfile.TemporaryDirectory() as src:
            for path, text in files.items():
                os.makedirs(os.path.join(src, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(src, path), "w", encoding="utf-8") as out:
                    out.write(text)
            problems = check_includes(src)
        found = len(problems) == len(expected) and all(
            word in problem for word, problem in zip(expected, problems))
        if not found:
            failures += 1
            print(f"FAILED {what}: expected {expected}, got {problems}")
    print(f"{len(cases) - failures} of {len(cases)} cases")
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("src", nargs="?")
    parser.add_argument("--objects")
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--self-test", action="store_true")
    arguments = parser.parse_args()
    if arguments.self_test:
        return self_test()
    if not arguments.src:
        parser.error("SRC is needed")
    problems = check_includes(arguments.src)
    if arguments.objects:
        problems += check_calls(arguments.src, arguments.objects, arguments.nm)
    for problem in problems:
        print(problem)
    print(f"{len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
