#pragma once

class QAction;
class ZUpdateChecker;
class ZWindow;

// The window's side of the update check: the checker made at construction
// with its automatic check, and the manual check of the Help menu.

// Creates the window's checker when an update mechanism exists, stores the
// time of every answered check and schedules the automatic check (4 s after
// construction when the last answered check is a day old or missing).
void setupUpdateChecker(ZWindow* window);

// Runs one check on behalf of the Help menu: the entry reads "Checking…"
// and is disabled until the checker answers, and the outcome is shown.
void runManualUpdateCheck(ZWindow* window, ZUpdateChecker* checker, QAction* entry);
