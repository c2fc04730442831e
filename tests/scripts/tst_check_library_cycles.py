#!/usr/bin/env python3
"""The library cycle check on small graphs written the way CMake's --graphviz writes them."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-library-cycles.py")

HEAD = """digraph "Zelmor" {
node [
  fontsize = "12"
];
subgraph clusterLegend {
  label = "Legend";
  legendNode0 [ label = "Executable", shape = egg ];
  legendNode1 [ label = "Static Library", shape = octagon ];
  legendNode0 -> legendNode1 [ style = solid ];
}
"""

# zm_low <- zm_mid <- zm_high, a program above them, and outside libraries
# that link each other both ways (not ours to judge).
NODES = """    "node0" [ label = "zelmor", shape = egg ];
    "node1" [ label = "zm_high", shape = octagon ];
    "node2" [ label = "zm_mid", shape = octagon ];
    "node3" [ label = "zm_low", shape = octagon ];
    "node4" [ label = "Qt6::Core", shape = doubleoctagon ];
    "node5" [ label = "Qt6::CorePrivate", shape = pentagon ];
    "node6" [ label = "zm_side", shape = octagon ];
    "node0" -> "node1"  // zelmor -> zm_high
    "node1" -> "node2"  // zm_high -> zm_mid
    "node2" -> "node3"  // zm_mid -> zm_low
    "node3" -> "node4"  // zm_low -> Qt6::Core
    "node4" -> "node5"  // Qt6::Core -> Qt6::CorePrivate
    "node5" -> "node4"  // Qt6::CorePrivate -> Qt6::Core
    "node1" -> "node6" [ style = dashed ] // zm_high -> zm_side
"""


def run(text):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "graph.dot")
        with open(path, "w", encoding="utf-8") as handle:
            handle.write(text)
        return subprocess.run([sys.executable, SCRIPT, path], capture_output=True, text=True)


class CheckLibraryCycles(unittest.TestCase):
    def test_a_one_way_order_passes_whatever_outside_libraries_do(self):
        result = run(HEAD + NODES + "}\n")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("4 libraries", result.stdout)

    def test_every_cycle_between_our_libraries_is_reported_as_its_chain(self):
        cases = [
            # A link back from the lowest library closes a cycle of three.
            ('    "node3" -> "node1"  // zm_low -> zm_high\n', ["zm_high -> zm_mid -> zm_low -> zm_high"]),
            # Two libraries that link each other, through an interface link.
            ('    "node6" -> "node1" [ style = dashed ] // zm_side -> zm_high\n', ["zm_high -> zm_side -> zm_high"]),
            # A library that links itself.
            ('    "node2" -> "node2"  // zm_mid -> zm_mid\n', ["zm_mid -> zm_mid"]),
            # Two separate cycles are both named.
            (
                '    "node3" -> "node2"  // zm_low -> zm_mid\n    "node6" -> "node1"  // zm_side -> zm_high\n',
                ["zm_low -> zm_mid -> zm_low", "zm_high -> zm_side -> zm_high"],
            ),
        ]
        for extra, chains in cases:
            with self.subTest(extra=extra):
                result = run(HEAD + NODES + extra + "}\n")
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                reported = [line for line in result.stdout.splitlines() if line.startswith("library cycle: ")]
                self.assertCountEqual(reported, ["library cycle: " + chain for chain in chains])

    def test_a_link_to_a_program_is_no_cycle(self):
        result = run(HEAD + NODES + '    "node3" -> "node0"  // zm_low -> zelmor\n}\n')
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_a_missing_or_empty_graph_is_an_error_not_a_pass(self):
        missing = subprocess.run([sys.executable, SCRIPT, "/nonexistent/graph.dot"], capture_output=True, text=True)
        self.assertEqual(missing.returncode, 2)
        self.assertIn("cannot read", missing.stderr)
        empty = run(HEAD + "}\n")
        self.assertEqual(empty.returncode, 2)
        self.assertIn("no libraries", empty.stderr)


if __name__ == "__main__":
    unittest.main()
