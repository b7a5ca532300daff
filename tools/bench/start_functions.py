#!/usr/bin/env python3
"""Writes the list of the application library's functions that a start runs, for the release link's order.

    tools/bench/start_functions.py CALLGRIND_OUT APP_SO [LOADED_UNITS] [--also LIBRARY...] > app/main/start_functions.txt

CALLGRIND_OUT is a callgrind profile (`--demangle=no`) of the client from its launch to the sign-in page
(docs/architecture.md, "Memory at the sign-in page"); APP_SO the application library it ran. Every function
of that library the profile saw is listed by its symbol name, and, for each compiled QML document whose
functions ran or that LOADED_UNITS names, its compiled unit's data, so that the link puts what every start
touches side by side instead of spread through 9 MB of code. Each LIBRARY after `--also` (the host program,
the window plug-in: their links read the same list) adds the functions of its own that the profile saw. LOADED_UNITS is the output of gdb's
`info symbol *(void**)$rdx` at each `QQmlTypeLoader::setCachedUnit` of the same start (a document without
functions of its own is loaded without running any). Names the library does not define are left out; the list is sorted, so that
a new profile's list differs from the old one by what changed only.
"""
import re
import subprocess
import sys


def executed(profile, library):
    objects, functions, seen = {}, {}, set()
    current = None
    pattern = re.compile(r"^(ob|cob|fn|cfn)=\((\d+)\)(?: (.*))?$")
    with open(profile, errors="replace") as lines:
        for line in lines:
            match = pattern.match(line.rstrip("\n"))
            if not match:
                continue
            kind, number, name = match.groups()
            table = objects if kind in ("ob", "cob") else functions
            if name:
                table[number] = name
            if kind == "ob":
                current = objects[number]
            elif kind == "fn" and current and current.endswith("/" + library):
                # Recursion levels are named NAME'2, NAME'3...
                seen.add(functions[number].split("'")[0])
    return seen


def defined_in(library):
    symbols = subprocess.run(["nm", "--defined-only", library], capture_output=True, text=True, check=True).stdout
    return {parts[2] for parts in (line.split() for line in symbols.splitlines()) if len(parts) == 3}


def main():
    arguments = sys.argv[1:]
    others = []
    if "--also" in arguments:
        others = arguments[arguments.index("--also") + 1:]
        arguments = arguments[:arguments.index("--also")]
    profile, library = arguments[0], arguments[1]
    defined = defined_in(library)
    names = {name for name in executed(profile, library.rsplit("/", 1)[-1]) if name in defined}
    units = {match for name in names for match in re.findall(r"QmlCacheGeneratedCode\d+(_qt_qml_\w+?_qml)", name)}
    if len(arguments) > 2:
        with open(arguments[2], errors="replace") as loaded:
            units |= set(re.findall(r"QmlCacheGeneratedCode::(_qt_qml_\w+?_qml)::qmlData", loaded.read()))
    for unit in units:
        data = "_ZN21QmlCacheGeneratedCode" + str(len(unit)) + unit + "7qmlDataE"
        if data in defined:
            names.add(data)
    for other in others:
        own = defined_in(other)
        names |= {name for name in executed(profile, other.rsplit("/", 1)[-1]) if name in own}
    sys.stdout.write("".join(name + "\n" for name in sorted(names)))


if __name__ == "__main__":
    main()
