#pragma once

#include <QString>

// The parts of an item's target address that need no viewer: its custom
// scheme and its site icon address. Widget-free, so the JSON access layer
// and the board's target resolver share one body. Re-entrant; any thread
// (reads the path-variable service).
namespace ZTargetAddress {

// The target's scheme when it is neither http, https, file nor a drive letter.
QString customScheme(const QString& target);
// scheme://host/favicon.ico of a web target (http kept, any other scheme
// becomes https); empty for a custom scheme or an address without a host.
QString faviconUrl(const QString& target);

} // namespace ZTargetAddress
