#!/usr/bin/env python3
"""Writes the third-party notices compiled into the programs.

Every shared library the given programs load is mapped to the Debian package
that installed it: what ldd lists for the programs, and what they open at run
time, which ldd cannot see (Qt's plug-ins, GStreamer's, Mesa's drivers, GIO
modules, libraries opened by name) with everything those load in turn. The
notices name each package with its version, then carry each package's
copyright file (one copy of a text that several packages share), the fonts and
icon set in resources/, and the common licences the copyright files refer to.
Run by the build:

    make-third-party-notices.py OUT RESOURCES_DIR [--also PKG ...]
        [--plugin-dir DIR ...] [--dlopen SONAME ...] PROGRAM...

--also names packages whose code is compiled in from headers. --plugin-dir
names a folder of plug-ins the programs may load (every shared object below
it counts; a missing folder is skipped). --dlopen names libraries opened by
name at run time, looked up in the loader's cache (one not installed is
skipped: it cannot be opened). Fails, naming the library,
when a library cannot be traced to a package, so nothing loaded goes unnamed.
"""
import os
import subprocess
import sys

RULE = "=" * 72


def fail(message):
    sys.stderr.write("make-third-party-notices: " + message + "\n")
    sys.exit(1)


def linked_libraries(program, strict=True):
    """The resolved paths of every library ldd lists for the program. A
    plug-in (strict False) whose libraries are not all installed cannot be
    loaded: None."""
    result = subprocess.run(["ldd", program], capture_output=True, text=True)
    if result.returncode != 0:
        if not strict:
            return None
        fail("ldd %s failed: %s" % (program, result.stderr.strip()))
    paths = []
    for line in result.stdout.splitlines():
        line = line.strip()
        if "=>" in line:
            name, _, rest = line.partition("=>")
            target = rest.strip().split(" (")[0].strip()
            if target == "not found":
                if not strict:
                    return None
                fail("%s needs %s, which is not installed" % (program, name.strip()))
            if target:
                paths.append(target)
        elif line.startswith("/"):
            # The dynamic loader itself, listed by path only.
            paths.append(line.split(" (")[0].strip())
        # linux-vdso and its like are provided by the kernel: no file, no package.
    return paths


def plugins_below(folder):
    """Every shared object below a plug-in folder, in a fixed order."""
    found = []
    for base, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(".so") or ".so." in name:
                path = os.path.join(base, name)
                if os.path.isfile(path):
                    found.append(path)
    return found


def loader_cache():
    """soname -> path, from the dynamic loader's cache."""
    result = subprocess.run(["ldconfig", "-p"], capture_output=True, text=True)
    paths = {}
    native = {}
    for line in result.stdout.splitlines()[1:]:
        entry, sep, path = line.strip().partition(" => ")
        if not sep:
            continue
        soname, _, flags = entry.partition(" (")
        # The 64-bit entry wins over a 32-bit one of the same name.
        if "64" in flags or soname not in paths:
            if soname not in native:
                paths[soname] = path.strip()
            if "64" in flags:
                native[soname] = True
    return paths


def alternatives(path):
    """The names dpkg may know a library file under: as given, with links
    followed, and each with or without /usr (Debian 12 merges /lib into
    /usr/lib, but packages still record one or the other)."""
    names = []
    for p in (path, os.path.realpath(path)):
        for q in (p, p[4:] if p.startswith("/usr/") else "/usr" + p):
            if q not in names:
                names.append(q)
    return names


def owners(paths):
    """Maps each path to the package dpkg records for it, with one query."""
    result = subprocess.run(["dpkg-query", "-S"] + paths, capture_output=True, text=True)
    owner = {}
    for line in result.stdout.splitlines():
        packages, sep, path = line.partition(": ")
        if not sep or "diversion" in packages:
            continue
        # "pkg:arch" or "pkg1, pkg2" for a shared file: the first is enough.
        owner[path.strip()] = packages.split(",")[0].strip().split(":")[0]
    return owner


def package_facts(packages):
    fmt = "${Package}\t${Version}\t${source:Package}\n"
    result = subprocess.run(["dpkg-query", "-W", "-f=" + fmt] + packages, capture_output=True, text=True)
    facts = {}
    for line in result.stdout.splitlines():
        parts = line.split("\t")
        if len(parts) == 3 and parts[1]:
            facts[parts[0]] = (parts[1], parts[2] or parts[0])
    missing = [p for p in packages if p not in facts]
    if missing:
        fail("not installed: " + ", ".join(missing))
    return facts


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def main(argv):
    if len(argv) < 3:
        fail("usage: OUT RESOURCES_DIR [--also PKG ...] PROGRAM...")
    out, resources, rest = argv[0], argv[1], argv[2:]
    also, plugin_dirs, dlopened, programs = [], [], [], []
    while rest:
        arg = rest.pop(0)
        if arg in ("--also", "--dlopen"):
            names = also if arg == "--also" else dlopened
            while rest and not os.path.sep in rest[0] and not rest[0].startswith("--"):
                names.append(rest.pop(0))
        elif arg == "--plugin-dir":
            if not rest:
                fail("--plugin-dir needs a folder")
            plugin_dirs.append(rest.pop(0))
        else:
            programs.append(arg)
    if not programs:
        fail("no program given")

    libraries = []

    def add(paths):
        for path in paths:
            if path not in libraries:
                libraries.append(path)

    for program in programs:
        add(linked_libraries(program))
    # What is opened at run time counts with everything it loads in turn.
    # A plug-in no package installed (one built by hand) is left out: there
    # is no copyright file to carry for it.
    opened = []
    for folder in plugin_dirs:
        if os.path.isdir(folder):
            opened += plugins_below(folder)
    if dlopened:
        cache = loader_cache()
        # One that is not installed is never opened, so it needs no notice.
        opened += [cache[soname] for soname in dlopened if soname in cache]
    packaged = owners(sorted({name for path in opened for name in alternatives(path)}))
    for plugin in opened:
        if not any(name in packaged for name in alternatives(plugin)):
            continue
        loads = linked_libraries(plugin, strict=False)
        if loads is not None:
            add([plugin] + loads)
    candidates = sorted({name for path in libraries for name in alternatives(path)})
    owner = owners(candidates)
    packages = []
    untraced = []
    for path in libraries:
        found = next((owner[n] for n in alternatives(path) if n in owner), None)
        if found is None:
            untraced.append(path)
        elif found not in packages:
            packages.append(found)
    if untraced:
        fail("no Debian package installed these libraries: " + ", ".join(untraced))
    for p in also:
        if p not in packages:
            packages.append(p)
    packages.sort()
    facts = package_facts(packages)

    # One copy of each copyright text; its heading names every package sharing it.
    texts = {}
    order = []
    for p in packages:
        path = "/usr/share/doc/%s/copyright" % p
        text = read(path) if os.path.isfile(path) else "(The copyright file of %s is not installed.)\n" % p
        if text not in texts:
            texts[text] = []
            order.append(text)
        texts[text].append(p)

    def section(lines, title):
        lines.append("\n%s\n%s\n%s\n\n" % (RULE, title, RULE))

    lines = [
        "Third-Party Software Notices\n\n",
        "Zelmor uses the open-source software listed below. Each is used under\n",
        "its own licence, reproduced in full in this file.\n\n",
        "Libraries (Debian packages, with the source package they are built from):\n",
    ]
    for p in packages:
        version, source = facts[p]
        lines.append("  - %s %s (source %s)\n" % (p, version, source))
    lines += [
        "Fonts:\n",
        "  - Inter - SIL Open Font License 1.1\n",
        "  - Open Sans - Apache License 2.0\n",
        "  - Raleway - SIL Open Font License 1.1\n",
        "  - Roboto Slab - Apache License 2.0\n",
        "Icons:\n",
        "  - Material Design Icons (Google) - Apache License 2.0\n",
    ]
    for text in order:
        names = ", ".join("%s %s" % (p, facts[p][0]) for p in texts[text])
        sources = sorted({facts[p][1] for p in texts[text]})
        section(lines, "Debian package%s %s (source %s)" % ("s" if len(texts[text]) > 1 else "", names, ", ".join(sources)))
        lines.append(text)

    for title, path in (
        ("Inter font", "fonts/Inter-LICENSE.txt"),
        ("Open Sans font", "fonts/OpenSans-LICENSE.txt"),
        ("Raleway font", "fonts/Raleway-OFL.txt"),
        ("Roboto Slab font", "fonts/RobotoSlab-LICENSE.txt"),
        ("Material Design Icons", "icons/LICENSE"),
    ):
        section(lines, title)
        lines.append(read(os.path.join(resources, path)))
    for title, name in (
        ("GNU Lesser General Public License, version 3", "LGPL-3"),
        ("GNU General Public License, version 3", "GPL-3"),
        ("GNU General Public License, version 2", "GPL-2"),
        ("GNU Lesser General Public License, version 2.1", "LGPL-2.1"),
    ):
        section(lines, title)
        lines.append(read("/usr/share/common-licenses/" + name))

    # Written beside and renamed, so an interrupted build leaves no half file.
    temporary = out + ".part"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write("".join(lines))
    os.replace(temporary, out)


if __name__ == "__main__":
    main(sys.argv[1:])
