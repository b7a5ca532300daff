#!/usr/bin/env python3
"""Writes the list of the application library's functions that a start runs, for the release link's order.

    tools/bench/start_functions.py CALLGRIND_OUT APP_SO [LOADED_UNITS] [--also LIBRARY...] > app/main/start_functions.txt
    tools/bench/start_functions.py CALLGRIND_OUT[,CALLGRIND_OUT...] APP_SO [LOADED_UNITS] [--after LIST] [--also LIBRARY...] \
        > app/main/signed_in_functions.txt

CALLGRIND_OUT is a callgrind profile (`--demangle=no`) of the client from its launch to the sign-in page
(docs/architecture.md, "Memory at the sign-in page"); APP_SO the application library it ran. Every function
of that library the profile saw is listed by its symbol name, and, for each compiled QML document whose
functions ran or that LOADED_UNITS names, its compiled unit's data, and (the start's list only) for each class whose
functions ran, its moc tables, so that the link puts what every start
touches side by side instead of spread through 9 MB of code. Each LIBRARY after `--also` (the host program,
the window plug-in: their links read the same list) adds the functions of its own that the profile saw. LOADED_UNITS is the output of gdb's
`info symbol *(void**)$rdx` at each `QQmlTypeLoader::setCachedUnit` of the same start (a document without
functions of its own is loaded without running any). Names the library does not define are left out; the list is sorted, so that
a new profile's list differs from the old one by what changed only.

Profile the start under the software renderer. Under OpenGL, callgrind slows the start past the update check's
time budget, and the page it reaches carries the update banner (its documents, the check's failure), which a real
start does not draw: from such a profile, add to the list only the functions the software profile lacks that are
the renderer's own (compare the two lists; docs/architecture.md names the last ones).

The second form writes the list that the link places right after the start's: the profiles (several, comma
separated: the software and the OpenGL renderer's, say) are of the memory bench's signed-in path (sign in, the home,
the private conversations, "Grande salle" opened, the rest with its refreshes), and `--after` leaves out what LIST
(the start's list) already names, so that the start's functions keep their places and the first frame does not move.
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
    """The library's symbols, each under its own name and under its demangled one (a profile written without
    `--demangle=no` names functions so: such a name stands for every symbol that reads as it, constructors' and
    destructors' variants alike)."""
    def listing(*options):
        # In the symbol table's order, so that the two listings pair line by line whatever the names sort as.
        out = subprocess.run(["nm", "--defined-only", "--no-sort", *options, library], capture_output=True, text=True, check=True).stdout
        return [line.split(None, 2) for line in out.splitlines()]
    names = {}
    for plain, readable in zip(listing(), listing("--demangle")):
        if len(plain) == 3 and len(readable) == 3:
            names.setdefault(plain[2], set()).add(plain[2])
            names.setdefault(readable[2], set()).add(plain[2])
    return names


def symbols_of(ran, defined):
    return {symbol for name in ran if name in defined for symbol in defined[name]}


def meta_tables(names, defined):
    """The moc tables (`qt_meta_data_*`, `qt_meta_stringdata_*`) of every class some of whose functions are listed: a
    class's meta-object is read where its functions run (its type registered, its properties and signals looked up),
    and its tables otherwise lie spread through the read-only data, a 64 KiB window each."""
    readable = subprocess.run(["c++filt"], input="\n".join(sorted(names)), capture_output=True, text=True).stdout.splitlines()
    classes = set()
    for name in readable:
        match = re.match(r"^(?:non-virtual thunk to )?([A-Za-z_][\w:]*)::~?[\w]+\(", name)
        if match:
            classes.add(match.group(1).replace("::", "__"))
    tables = set()
    for symbol in defined:
        match = re.search(r"\d+qt_meta_(?:data|stringdata)_(\w+?)E?$", symbol)
        if match and match.group(1) in classes and symbol in defined[symbol]:
            tables.add(symbol)
    return tables


def main():
    arguments = sys.argv[1:]
    others = []
    if "--also" in arguments:
        others = arguments[arguments.index("--also") + 1:]
        arguments = arguments[:arguments.index("--also")]
    listed = set()
    if "--after" in arguments:
        at = arguments.index("--after")
        with open(arguments[at + 1]) as earlier:
            listed = {line.strip() for line in earlier if line.strip()}
        del arguments[at:at + 2]
    profiles, library = arguments[0].split(","), arguments[1]
    defined = defined_in(library)
    ran = set()
    for profile in profiles:
        ran |= executed(profile, library.rsplit("/", 1)[-1])
    names = symbols_of(ran, defined)
    units = {match for name in names for match in re.findall(r"QmlCacheGeneratedCode\d+(_qt_qml_\w+?_qml)", name)}
    if len(arguments) > 2:
        with open(arguments[2], errors="replace") as loaded:
            units |= set(re.findall(r"QmlCacheGeneratedCode::(_qt_qml_\w+?_qml)::qmlData", loaded.read()))
    for unit in units:
        data = "_ZN21QmlCacheGeneratedCode" + str(len(unit)) + unit + "7qmlDataE"
        if data in defined:
            names.add(data)
    if not listed:
        # The start's list only: signed in, the tables laid out after the start's read the same (2.93 MiB of read-only
        # data either way) and moved the start's own neighbours.
        names |= meta_tables(names, defined)
    for other in others:
        own = defined_in(other)
        for profile in profiles:
            names |= symbols_of(executed(profile, other.rsplit("/", 1)[-1]), own)
    sys.stdout.write("".join(name + "\n" for name in sorted(names - listed)))


if __name__ == "__main__":
    main()
