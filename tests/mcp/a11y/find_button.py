# Prints the screen centre "x y" of the first shown push button of the
# Zelmor application named as the argument, found through the AT-SPI
# registry as a screen reader sees it; waits up to a minute for it.
# With "--ping" it only starts the registry, so the program finds it.
import sys
import time

import pyatspi


def find(node, name, depth=0):
    if node is None or depth > 60:
        return None
    try:
        if node.getRoleName() == 'push button' and node.name == name:
            states = node.getState()
            ext = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            if states.contains(pyatspi.STATE_SHOWING) and ext.width > 0:
                return ext.x + ext.width // 2, ext.y + ext.height // 2
        for i in range(node.childCount):
            found = find(node.getChildAtIndex(i), name, depth + 1)
            if found:
                return found
    except Exception:
        return None
    return None


desktop = pyatspi.Registry.getDesktop(0)
if sys.argv[1] == '--ping':
    sys.exit(0)
deadline = time.monotonic() + 60
while time.monotonic() < deadline:
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and (app.name or '').lower() == 'zelmor':
            found = find(app, sys.argv[1])
            if found:
                print(found[0], found[1])
                sys.exit(0)
    time.sleep(0.2)


def names(node, depth=0, out=None):
    out = [] if out is None else out
    if node is None or depth > 60:
        return out
    try:
        if node.getRoleName() == 'push button':
            out.append(node.name)
        for i in range(node.childCount):
            names(node.getChildAtIndex(i), depth + 1, out)
    except Exception:
        pass
    return out


apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
print('not found; applications and their buttons:',
      [(app.name, names(app)) for app in apps if app is not None], file=sys.stderr)
sys.exit(1)
