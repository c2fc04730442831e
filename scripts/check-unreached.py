#!/usr/bin/env python3
"""Lists the functions of the program's libraries that no product code calls.

Every function declared in a header of the product folders is looked up in
the product code (headers, sources and the programs' main files): a name that
appears nowhere but in its own declarations and definitions is unreached. Qt
connections by name count as calls: a name inside a string (SLOT(...),
invokeMethod) and an on_<object>_<signal> slot of a class whose source calls
connectSlotsByName. A call made only from the body of an unreached function
does not count either, so what only a test-only function calls is listed too.

An unreached function must be a declared test hook: a member of ZTestHooks
(the one seam through which tests override the program), or listed in
scripts/test-hooks.txt under a reason. Anything else is reported and the
script exits 1.

Test overrides of a class's own (a function named ...ForTests, ...ForTesting
or ...ForTest, or one in a class or namespace named ...Testing or
...TestHooks other than ZTestHooks) fail the script too, called or not: they
belong in ZTestHooks, declared in its header and defined beside the code that
honours them.

    check-unreached.py [ROOT] [--list] [--stale]

--list prints every unreached name with the files that declare it and
whether tests, benchmarks or fuzz targets call it; --stale also fails on
entries of the hooks file that are reached now or no longer declared.
"""
import collections
import os
import re
import sys

PRODUCT_EXCLUDE = {"tests", "bench", "fuzz", "scripts", "cmake", "integrations"}
TEST_FOLDERS = {"tests", "bench", "fuzz"}
SEAM = "ZTestHooks"
PER_CLASS_SUFFIXES = ("ForTests", "ForTesting", "ForTest")
PER_CLASS_SCOPES = ("Testing", "TestHooks")
NOT_FUNCTIONS = {
    "if", "for", "while", "switch", "return", "sizeof", "decltype", "alignof", "static_assert",
    "Q_OBJECT", "Q_GADGET", "Q_PROPERTY", "Q_ENUM", "Q_FLAG", "Q_DECLARE_METATYPE",
    "Q_DECLARE_FLAGS", "Q_DISABLE_COPY", "Q_DISABLE_COPY_MOVE", "Q_INTERFACES", "Q_PLUGIN_METADATA",
    "Q_DECLARE_OPERATORS_FOR_FLAGS", "Q_NAMESPACE", "Q_ENUM_NS", "Q_DECLARE_INTERFACE",
}

IDENT = re.compile(r"[A-Za-z_]\w*")
ACCESS = re.compile(r"^\s*(?:(?:public|private|protected)(?:\s+(?:slots|Q_SLOTS))?|signals|Q_SIGNALS)\s*:")
TEMPLATE = re.compile(r"^\s*template\s*<[^{};]*?>\s*")
# The declared name is the identifier right before the first "(", after a
# return type (so constructors, macros and calls without one are left out).
DECLARATION = re.compile(
    r"^\s*(?:\[\[\w+\]\]\s*)*(?:(?:static|virtual|inline|explicit|constexpr|friend|Q_INVOKABLE|Q_SLOT|Q_SIGNAL|"
    r"Q_REQUIRED_RESULT|\[\[nodiscard\]\])\s+)*"
    r"(?:const\s+)?(?:(?:class|struct|enum)\s+)?[\w:]+(?:\s*<[^;(){}]*>)?(?:\s*[\*&]+\s*|\s+)(?:const\s*[\*&]*\s*)?"
    r"(~?\w+)\s*\(",
    re.S,
)
SCOPE = re.compile(r"\b(?:class|struct|namespace)\s+(?:\[\[[^\]]*\]\]\s*)?(?:[A-Z_]+_EXPORT\s+)?(\w+)[^;]*$", re.S)
FREE_DEFINITION = re.compile(r"^(?!\s|return\b|else\b)(?:[\w:<>,\*&~]+\s+)+[\*&]*(\w+)\s*\([^;]*$", re.M)
BODY = re.compile(r"^(?!\s|return\b)[\w:<>,\s\*&~]*?\b(?:\w+::)*(~?\w+)\s*\([^;{]*?\)[^;{]*\{[ \t]*\n(.*?)^\}", re.M | re.S)
DEFINITION = re.compile(r"^(?!\s|return\b)[\w:<>,\s\*&~]*?\b(?:\w+::)+(~?\w+)\s*\(", re.M)


def source_files(root, keep):
    found = []
    for top in sorted(os.listdir(root)):
        path = os.path.join(root, top)
        if top.startswith(".") or top.startswith("build") or not os.path.isdir(path) or not keep(top):
            continue
        for folder, dirs, files in os.walk(path):
            dirs[:] = sorted(d for d in dirs if not d.startswith("."))
            found += [os.path.join(folder, f) for f in sorted(files) if f.endswith((".h", ".cpp"))]
    return found


TOKENS = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def without_comments(text):
    # Strings are kept: a name in a string may be a connection by name.
    def keep(m):
        token = m.group()
        if token.startswith("//"):
            return ""
        if token.startswith("/*"):
            return "\n" * token.count("\n")
        return token

    return TOKENS.sub(keep, text)


def header_declarations(text):
    """(name, is hook scope, line, per-class seam scope or None) for each
    function a header declares."""
    found = []
    stack = []
    start = 0
    for m in re.finditer(r"[{};]", text):
        segment = text[start : m.start()]
        segment = ACCESS.sub("", segment)
        segment = TEMPLATE.sub("", segment)
        if m.group() == "}":
            if stack:
                stack.pop()
        else:
            d = DECLARATION.match(segment)
            in_function = any(s == "<body>" for s in stack)
            if d and not in_function:
                name = d.group(1)
                tail = segment[d.end() :]
                if (
                    name not in NOT_FUNCTIONS
                    and not name.startswith(("operator", "~"))
                    # Qt's hashed containers call a key type's qHash themselves.
                    and name != "qHash"
                    and not re.search(r"\boverride\b|=\s*(?:delete|default)|\bfinal\b", tail)
                    and not re.match(r"^\s*(?:using|typedef|return)\b", segment)
                    and not (stack and stack[-1] == name)
                ):
                    hook = SEAM in stack
                    own_seam = next(
                        (s for s in stack if s and s != SEAM and s.endswith(PER_CLASS_SCOPES)), None)
                    found.append((name, hook, text.count("\n", 0, start) + 1, own_seam))
            if m.group() == "{":
                scope = SCOPE.search(segment)
                if scope and not d:
                    stack.append(scope.group(1))
                elif d or re.search(r"\)\s*(?:const)?\s*(?:noexcept)?\s*(?:->[^{]*)?$", segment):
                    stack.append("<body>")
                else:
                    stack.append(None)
        start = m.end()
    return found


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return without_comments(f.read())


def load_hooks(path):
    """name -> reason from the hooks file; '## reason' heads each group."""
    hooks = {}
    reason = None
    if not os.path.exists(path):
        return hooks
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if line.startswith("## "):
                reason = line[3:].strip()
            elif line and not line.startswith("#"):
                if reason is None:
                    sys.exit("%s:%d: %s has no reason above it" % (path, number, line))
                hooks[line.split()[0]] = reason
    return hooks


def main(argv):
    args = [a for a in argv if not a.startswith("--")]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    product = source_files(root, lambda top: top not in PRODUCT_EXCLUDE)
    testside = source_files(root, lambda top: top in TEST_FOLDERS)

    uses = collections.Counter()  # every appearance in product code
    own = collections.Counter()  # appearances that declare or define the name
    declared = collections.defaultdict(set)
    hook_scoped = set()
    by_name_slots = set()
    per_class = []  # (file:line, name, why) of test overrides outside the seam
    for path in product:
        text = read(path)
        uses.update(IDENT.findall(text))
        rel = os.path.relpath(path, root)
        if path.endswith(".h"):
            for name, hook, line, own_seam in header_declarations(text):
                own[name] += 1
                declared[name].add(rel)
                if hook:
                    hook_scoped.add(name)
                if own_seam:
                    per_class.append(("%s:%d" % (rel, line), "%s::%s" % (own_seam, name), "a seam of its own"))
                elif name.endswith(PER_CLASS_SUFFIXES):
                    per_class.append(("%s:%d" % (rel, line), name, "a per-class test name"))
            sibling = path[:-2] + ".cpp"
            if os.path.exists(sibling) and "connectSlotsByName" in read(sibling):
                by_name_slots.update(re.findall(r"\b(on_\w+_\w+)\s*\(", text))
        else:
            own.update(DEFINITION.findall(text))
            own.update(FREE_DEFINITION.findall(text))
    test_uses = collections.Counter()
    for path in testside:
        test_uses.update(IDENT.findall(read(path)))

    # Uses inside the bodies of unreached functions do not count: a function
    # that only a test-only function calls is reached by tests alone. Bodies
    # are the out-of-line definitions, from a line-start definition to the
    # next line that is a lone "}".
    bodies = collections.defaultdict(list)
    for path in product:
        if path.endswith(".cpp"):
            text = read(path)
            for m in BODY.finditer(text):
                bodies[m.group(1)].append(collections.Counter(IDENT.findall(m.group(2))))
    unreached = {}
    while True:
        inside = collections.Counter()
        for name in unreached:
            for counts in bodies.get(name, []):
                inside.update({k: v for k, v in counts.items() if k != name})
        found = {
            name: sorted(where)
            for name, where in declared.items()
            if uses[name] - inside[name] <= own[name] and name not in by_name_slots
        }
        if found.keys() == unreached.keys():
            break
        unreached = found

    hooks_path = os.path.join(root, "scripts", "test-hooks.txt")
    hooks = load_hooks(hooks_path)
    if "--list" in argv:
        for name in sorted(unreached):
            kind = "test-only" if test_uses[name] else "unused"
            print("%-9s %s  %s  %s" % (kind, name, ",".join(unreached[name]), hooks.get(name, "")))
        return 0

    unexplained = [n for n in sorted(unreached) if n not in hooks and n not in hook_scoped]
    stale = sorted(n for n in hooks if n not in unreached)
    status = 0
    if per_class:
        print("Test overrides outside ZTestHooks:")
        for where, name, why in sorted(per_class):
            print("  %s  (%s; %s)" % (name, where, why))
        print("Declare each in app/base/ZTestHooks.h as ZTestHooks::set<What> or reset<What>,")
        print("defined beside the code that honours it.")
        status = 1
    if unexplained:
        print("Functions of the program's libraries that no product code calls:")
        for name in unexplained:
            kind = "called only by tests" if test_uses[name] else "called by nothing"
            print("  %s  (%s; %s)" % (name, ", ".join(unreached[name]), kind))
        print("Connect each where the program needs it, remove it, or, when it exists for tests,")
        print("make it a ZTestHooks override or list it in scripts/test-hooks.txt under its reason.")
        status = 1
    if stale:
        print("scripts/test-hooks.txt lists names that product code now calls or that are gone:")
        print("  " + " ".join(stale))
        if "--stale" in argv:
            status = 1
    if status == 0:
        print("check-unreached: %d test hooks declared, none unexplained" % len(unreached))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
