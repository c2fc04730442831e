#!/usr/bin/env python3
"""Fails when the project's libraries link each other in a cycle.

Reads the dependency graph CMake writes with --graphviz (the main .dot file,
not its per-target companions) and looks at the project's own libraries only:
library nodes whose name is not an imported target (no "::"). Executables,
custom targets and outside libraries are left out. Every cycle found is
printed as the chain of links that closes it; the script then exits 1.

    check-library-cycles.py GRAPH.dot
"""
import re
import sys

NODE = re.compile(r'^\s*"(?P<id>[^"]+)"\s*\[\s*label\s*=\s*"(?P<label>[^"]*)"\s*,\s*shape\s*=\s*(?P<shape>\w+)')
EDGE = re.compile(r'^\s*"(?P<source>[^"]+)"\s*->\s*"(?P<target>[^"]+)"')
LIBRARY_SHAPES = {"octagon", "doubleoctagon", "tripleoctagon", "pentagon", "hexagon", "septagon"}


def read_graph(text):
    """The project's libraries and their links: {name: set of names}."""
    labels = {}
    links = []
    for line in text.splitlines():
        node = NODE.match(line)
        if node:
            if node.group("shape") in LIBRARY_SHAPES and "::" not in node.group("label"):
                labels[node.group("id")] = node.group("label")
            continue
        edge = EDGE.match(line)
        if edge:
            links.append((edge.group("source"), edge.group("target")))
    graph = {name: set() for name in labels.values()}
    for source, target in links:
        if source in labels and target in labels:
            graph[labels[source]].add(labels[target])
    return graph


def strongly_connected(graph):
    """The groups of libraries that reach each other (Tarjan, without recursion)."""
    index = {}
    low = {}
    on_stack = set()
    stack = []
    groups = []
    counter = 0
    for start in sorted(graph):
        if start in index:
            continue
        work = [(start, iter(sorted(graph[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph[child]))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                groups.append(sorted(group))
    return groups


def cycle_through(graph, group):
    """One chain of links inside `group` that starts and ends at its first member."""
    members = set(group)
    start = group[0]
    previous = {start: None}
    queue = [start]
    while queue:
        node = queue.pop(0)
        for child in sorted(graph[node]):
            if child == start:
                chain = [node]
                while previous[chain[-1]] is not None:
                    chain.append(previous[chain[-1]])
                return list(reversed(chain)) + [start]
            if child in members and child not in previous:
                previous[child] = node
                queue.append(child)
    return group


def cycles(graph):
    found = []
    for group in strongly_connected(graph):
        if len(group) > 1 or group[0] in graph[group[0]]:
            found.append(cycle_through(graph, group))
    return found


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        with open(argv[1], encoding="utf-8") as handle:
            graph = read_graph(handle.read())
    except OSError as error:
        print(f"check-library-cycles: cannot read {argv[1]}: {error.strerror}", file=sys.stderr)
        return 2
    if not graph:
        print(f"check-library-cycles: no libraries in {argv[1]}", file=sys.stderr)
        return 2
    found = cycles(graph)
    for chain in found:
        print("library cycle: " + " -> ".join(chain))
    if found:
        return 1
    print(f"{len(graph)} libraries, no cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
