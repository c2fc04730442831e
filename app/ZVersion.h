#pragma once

// The program's version as the About box, the settings and the log show it;
// the bridge program reports the same text.
extern const char ZVERSION[];
