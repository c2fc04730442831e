#!/usr/bin/python3
"""The agent dock tried as a new user would, with the built program.

A fresh library is written with the program's own writers; the settings
point the local model client at the stand-in llama server, which answers
the first request with a question and the re-run with a batch. Through the
desktop's accessibility bus (AT-SPI) the request is typed into the dock,
the question's card answered and the batch approved; the item files must
then show exactly the expected change with the pictures untouched, and the
transcript's Undo link must bring them back as they were.

Run under its own D-Bus session and X display:
    dbus-run-session -- e2e_agent_dock.py <zelmor> <stand-in> <library tool>
Exits 77 (skipped) when the accessibility tools or the display are
missing. The stand-in serves on a free port the settings give the program.
"""

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SKIP = 77
DESCRIPTION = "9a2490d8-09ad-4708-8a88-5e878dc02ef8"
NEW_DESCRIPTION = "The first artificial satellite."
ITEMS = ("Apollo", "Sputnik", "Vostok")


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def wait_for(what, check, seconds=180):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = check()
        if found:
            return found
        time.sleep(0.2)
    fail("timed out waiting for " + what)


def dump(tool, env, name):
    out = subprocess.run([tool, "dump", name], env=env, capture_output=True, text=True, check=True)
    return json.loads(out.stdout)


def walk(node, depth=0):
    if node is None or depth > 60:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def find(pyatspi, app, role, name=None, editable=None, showing=True):
    for node in walk(app):
        try:
            if node.getRole() != role:
                continue
            if name is not None and node.name != name:
                continue
            states = node.getState()
            if showing and not states.contains(pyatspi.STATE_SHOWING):
                continue
            if editable is not None and states.contains(pyatspi.STATE_EDITABLE) != editable:
                continue
            return node
        except Exception:
            continue
    return None


def press(pyatspi, app, name):
    button = wait_for("the button " + name, lambda: find(pyatspi, app, pyatspi.ROLE_PUSH_BUTTON, name))
    button.queryAction().doAction(0)


def text_of(node):
    text = node.queryText()
    return text.getText(0, -1)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    zelmor, stand_in, tool = sys.argv[1:4]
    try:
        import pyatspi
    except ImportError:
        print("skipped: python3-pyatspi is not installed")
        return SKIP
    if not shutil.which("xdotool") or not os.environ.get("DISPLAY"):
        print("skipped: no xdotool or no X display")
        return SKIP
    # A port no other program holds, for the local model's server: the
    # default one may well be taken on the machine the test runs on.
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]

    root = tempfile.mkdtemp(prefix="zm-agent-dock-")
    env = dict(os.environ)
    env.update({
        "ZELMOR_DATA_DIR": os.path.join(root, "data"),
        "HOME": os.path.join(root, "home"),
        "XDG_CONFIG_HOME": os.path.join(root, "config"),
        "XDG_DATA_HOME": os.path.join(root, "share"),
        "XDG_CACHE_HOME": os.path.join(root, "cache"),
        "XDG_RUNTIME_DIR": os.path.join(root, "runtime"),
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        "QT_ACCESSIBILITY": "1",
        "QT_QPA_PLATFORM": "xcb",
        "LIBGL_ALWAYS_SOFTWARE": "1",
        "ZM_STANDIN_LOG": os.path.join(root, "stand-in.log"),
        "ZM_STANDIN_REPLIES": os.path.join(root, "replies.json"),
    })
    for folder in ("data", "home", "config/Zelmor Software", "share", "cache", "runtime"):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    os.chmod(env["XDG_RUNTIME_DIR"], 0o700)

    subprocess.run([tool, "write"], env=env, check=True)
    before = {name: dump(tool, env, name) for name in ITEMS}

    model = os.path.join(root, "model.gguf")
    with open(model, "w") as out:
        out.write("GGUF stand-in model")
    with open(os.path.join(root, "config/Zelmor Software/Zelmor.conf"), "w") as out:
        out.write("[General]\nhideEditTip=true\nhideNavTip=true\n"
                  "[agent]\nprovider=local\nlocalModelPath=%s\nllamaServerPath=%s\nllamaServerPort=%d\n"
                  "[updates]\nindexUrl=http://127.0.0.1:9/Updates.xml\n" % (model, stand_in, port))
    question = [{"verb": "needsClarification", "gapType": "MISSING_TARGET",
                 "context": "Which environment do you mean?", "answerRole": "env"}]
    # The route change is one the user must confirm; it adds nothing.
    batch = [{"verb": "patchItem", "target": "Sputnik", "patch": {"datatagValues": {"desc": NEW_DESCRIPTION}}},
             {"verb": "patchWaypoints", "target": "Space", "patch": {"add": []}}]
    with open(env["ZM_STANDIN_REPLIES"], "w") as out:
        json.dump([json.dumps(question), json.dumps(batch)], out)

    board = os.path.join(env["ZELMOR_DATA_DIR"], "env", "Space.env")
    app_process = subprocess.Popen([zelmor, board], env=env, stdout=open(os.path.join(root, "zelmor.log"), "w"),
                                   stderr=subprocess.STDOUT)
    try:
        run(pyatspi, env, tool, before, app_process, port)
    finally:
        app_process.send_signal(signal.SIGTERM)
        try:
            app_process.wait(20)
        except subprocess.TimeoutExpired:
            app_process.kill()
        stop_stand_in(env["ZM_STANDIN_LOG"])
    shutil.rmtree(root, ignore_errors=True)
    print("PASS")
    return 0


def stop_stand_in(log):
    # Only the stand-in this run started: the one whose environment names
    # this run's log file.
    marker = ("ZM_STANDIN_LOG=" + log).encode()
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                if marker in f.read().split(b"\0"):
                    os.kill(int(pid), signal.SIGTERM)
        except OSError:
            continue


def run(pyatspi, env, tool, before, app_process, port):
    desktop = pyatspi.Registry.getDesktop(0)

    def application():
        if app_process.poll() is not None:
            fail("zelmor ended early")
        for i in range(desktop.childCount):
            child = desktop.getChildAtIndex(i)
            if child is not None and child.name.lower() == "zelmor":
                return child
        return None

    app = wait_for("zelmor on the accessibility bus", application)
    frame = wait_for("the main window", lambda: find(pyatspi, app, pyatspi.ROLE_FRAME, showing=False))
    # The agent dock opens with its shortcut.
    window_id = wait_for("the window id", lambda: subprocess.run(
        ["xdotool", "search", "--pid", str(app_process.pid), "--onlyvisible", "--name", "Zelmor"],
        capture_output=True, text=True).stdout.split())[0]
    subprocess.run(["xdotool", "windowactivate", "--sync", window_id], capture_output=True)
    subprocess.run(["xdotool", "windowfocus", "--sync", window_id], capture_output=True)
    subprocess.run(["xdotool", "key", "--window", window_id, "ctrl+shift+a"], check=True)
    send = wait_for("the Send button", lambda: find(pyatspi, app, pyatspi.ROLE_PUSH_BUTTON, "Send"))
    # The local model's server is up once the quick actions that need it are enabled.
    wait_for("the local model", lambda: find(pyatspi, app, pyatspi.ROLE_PUSH_BUTTON, "Find images") is not None
             and find(pyatspi, app, pyatspi.ROLE_PUSH_BUTTON, "Find images").getState().contains(
                 pyatspi.STATE_ENABLED))

    with open(env["ZM_STANDIN_LOG"], "rb") as log:
        started = [line for line in log.read().decode(errors="replace").splitlines() if line.startswith("args ")]
    if not started or ("--port %d" % port) not in started[-1]:
        fail("the stand-in was not started on the port of the settings: %r" % (started,))

    field = wait_for("the prompt field", lambda: find(pyatspi, app, pyatspi.ROLE_TEXT, editable=True))
    field.queryEditableText().setTextContents("Sputnik deserves a proper write-up")
    send.queryAction().doAction(0)

    # The model asks which board; its card offers the boards by name.
    press(pyatspi, app, "Space")
    # The batch touches the board's routes, so it is confirmed first.
    press(pyatspi, app, "Yes")

    def changed():
        return dump(tool, env, "Sputnik")["item"]["datatagValues"].get(DESCRIPTION) not in (None, [])

    wait_for("the run's change in the item file", changed)
    after = {name: dump(tool, env, name) for name in ITEMS}
    for name in ITEMS:
        if after[name]["tiers"] != before[name]["tiers"]:
            fail("the pictures of %s changed" % name)
    for name in ("Apollo", "Vostok"):
        if after[name] != before[name]:
            fail("%s changed" % name)
    expected = json.loads(json.dumps(before["Sputnik"]["item"]))
    expected["datatagValues"][DESCRIPTION] = after["Sputnik"]["item"]["datatagValues"][DESCRIPTION]
    # The new value's stored type is named beside it.
    expected.setdefault("datatagTypes", {})[DESCRIPTION] = "QString"
    value = expected["datatagValues"][DESCRIPTION]
    shown = value[0] if isinstance(value, list) else value
    if shown != NEW_DESCRIPTION:
        fail("the description reads %r" % (value,))
    if after["Sputnik"]["item"] != expected:
        fail("Sputnik changed more than its description:\n%s\n%s" % (after["Sputnik"], expected))

    # The transcript's undo line: its "Undo" link restores the run.
    transcript = wait_for("the transcript", lambda: find(pyatspi, app, pyatspi.ROLE_TEXT, editable=False))
    content = wait_for("the undo line", lambda: "Undo" in text_of(transcript) and text_of(transcript))
    offset = content.rindex("Undo")
    text = transcript.queryText()
    x, y, width, height = text.getCharacterExtents(offset + 1, pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + width // 2), str(y + height // 2), "click", "1"],
                   check=True)

    # Field by field for the item the undo rewrote (its order of values may
    # differ), byte for byte for the others.
    def restored():
        now = {name: dump(tool, env, name) for name in ITEMS}
        same = all(now[name]["item"] == before[name]["item"] and now[name]["tiers"] == before[name]["tiers"]
                   for name in ITEMS)
        untouched = all(now[name]["file"] == before[name]["file"] for name in ("Apollo", "Vostok"))
        return same and untouched

    deadline = time.monotonic() + 180
    while time.monotonic() < deadline and not restored():
        time.sleep(0.2)
    keep = os.environ.get("ZM_TEST_KEEP")
    if keep and restored():
        subprocess.run(["import", "-window", "root", os.path.join(keep, "e2e-agent-dock-done.png")])
    if not restored():
        now = {name: dump(tool, env, name) for name in ITEMS}
        keep = os.environ.get("ZM_TEST_KEEP")
        if keep:
            subprocess.run(["import", "-window", "root", os.path.join(keep, "e2e-agent-dock-undo.png")])
        fail("the undo left the items as\n%s\ninstead of\n%s\ntranscript:\n%s"
             % (json.dumps(now), json.dumps(before), text_of(transcript)))


if __name__ == "__main__":
    sys.exit(main())
