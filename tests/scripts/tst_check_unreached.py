#!/usr/bin/env python3
"""The unreached-function check on small trees: what it reports and what it lets pass."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-unreached.py")

HEADER = """#pragma once
class ZThing : public QObject
{
    Q_OBJECT
public:
    void usedByProgram();
    int onlyTestsRead() const { return m_value; }
    void helperOfTestOnly();
    void testOnlyOperation();
    void listedHook();
    void connectedByName();
    void paintEvent(QPaintEvent* event) override;
private slots:
    void on_okButton_clicked();
private:
    int m_value = 0;
};
"""

# The one seam: declared in its own header, defined beside the code it
# overrides.
SEAM_HEADER = """#pragma once
class ZTestHooks
{
public:
    static void resetThing();
};
"""

SOURCE = """#include "ZThing.h"
void ZThing::usedByProgram() { connect(this, SIGNAL(destroyed()), this, SLOT(connectedByName())); }
void ZThing::helperOfTestOnly() {}
void ZThing::testOnlyOperation()
{
    helperOfTestOnly();
}
void ZTestHooks::resetThing() {}
void ZThing::listedHook() {}
void ZThing::connectedByName() {}
void ZThing::on_okButton_clicked() {}
void ZThing::paintEvent(QPaintEvent*) {}
ZThing::ZThing() { QMetaObject::connectSlotsByName(this); }
"""

MAIN = """#include "ZThing.h"
int main() { ZThing t; t.usedByProgram(); }
"""

TEST = """#include "ZThing.h"
void t(ZThing& z) { z.onlyTestsRead(); z.testOnlyOperation(); ZTestHooks::resetThing(); z.listedHook(); }
"""


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


def run(root, *args):
    result = subprocess.run([sys.executable, SCRIPT, root] + list(args), capture_output=True, text=True)
    return result.returncode, result.stdout


class CheckUnreached(unittest.TestCase):
    def tree(self, hooks):
        root = tempfile.mkdtemp(prefix="zm-unreached-")
        # Gone after the test, passed or failed.
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        write(root, "thing/ZThing.h", HEADER)
        write(root, "base/ZTestHooks.h", SEAM_HEADER)
        write(root, "thing/ZThing.cpp", SOURCE)
        write(root, "app/main.cpp", MAIN)
        write(root, "tests/tst_thing.cpp", TEST)
        write(root, "scripts/test-hooks.txt", hooks)
        return root

    def test_reports_test_only_and_uncalled_functions_and_passes_declared_hooks(self):
        code, out = run(self.tree("## a hook the tests call\nlistedHook\n"))
        self.assertEqual(code, 1)
        reported = {line.split()[0] for line in out.splitlines() if line.startswith("  ") and "(" in line}
        # Read only by tests, called only by tests, called only from a test-only
        # function; the seam's member, the listed hook, the override and the
        # slots connected by name pass.
        self.assertEqual(reported, {"onlyTestsRead", "testOnlyOperation", "helperOfTestOnly"})
        self.assertIn("called only by tests", out)

    def test_passes_once_every_name_is_listed_under_a_reason(self):
        hooks = "## hooks\nlistedHook\nonlyTestsRead\ntestOnlyOperation\nhelperOfTestOnly\n"
        code, out = run(self.tree(hooks))
        self.assertEqual(code, 0, out)

    def test_a_name_without_a_reason_or_no_longer_unreached_is_refused(self):
        code, _ = run(self.tree("listedHook\n"))
        self.assertNotEqual(code, 0)
        hooks = "## hooks\nlistedHook\nonlyTestsRead\ntestOnlyOperation\nhelperOfTestOnly\nusedByProgram\n"
        self.assertEqual(run(self.tree(hooks))[0], 0)
        self.assertEqual(run(self.tree(hooks), "--stale")[0], 1)

    def test_a_test_override_outside_the_seam_is_refused_even_when_listed_or_called(self):
        hooks = "## hooks\nlistedHook\nonlyTestsRead\ntestOnlyOperation\nhelperOfTestOnly\nsetClockForTests\n"
        cases = [
            # A per-class name, listed in the hooks file and called by nobody.
            ("    static void setClockForTests(int ms);\n", "", "setClockForTests"),
            # Another spelling, called by the program itself.
            ("    void setRootsForTesting();\n", "void ZThing::setRootsForTesting() {}\n"
             "void ZThing::usedByProgram2() { setRootsForTesting(); }\n", "setRootsForTesting"),
        ]
        for member, source, name in cases:
            with self.subTest(name=name):
                root = self.tree(hooks)
                write(root, "thing/ZThing.h", HEADER.replace("    void listedHook();\n", "    void listedHook();\n" + member))
                write(root, "thing/ZThing.cpp", SOURCE + source)
                code, out = run(root)
                self.assertEqual(code, 1, out)
                self.assertIn("Test overrides outside ZTestHooks", out)
                self.assertIn("  %s  (thing/ZThing.h:" % name, out)
        # A namespace of its own for a class's test seam.
        root = self.tree(hooks.replace("setClockForTests\n", ""))
        write(root, "thing/ZThing.h", HEADER + "namespace ZThingTesting {\nvoid installFake();\n}\n")
        code, out = run(root)
        self.assertEqual(code, 1, out)
        self.assertIn("  ZThingTesting::installFake  (thing/ZThing.h:", out)


if __name__ == "__main__":
    unittest.main()
