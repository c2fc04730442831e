#pragma once

class QWebEngineProfile;

// The one web-engine profile every web view of the program shares, kept on
// disk under the name "Zelmor" (cookies, cache, logins survive restarts).
// Created on first use and alive until the application ends. GUI thread only.
namespace ZWebProfile {

QWebEngineProfile* instance();

} // namespace ZWebProfile
