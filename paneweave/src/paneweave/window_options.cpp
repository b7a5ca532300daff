/*
 * Merges a window's options with the global ones, turns close modes into text, and maps native
 * creation codes to a kind and then to the exception's message.
 */
#include "paneweave/window_options.h"

namespace qv::paneweave {

WindowOptions WindowOptions::over(const WindowOptions& global) const
{
    WindowOptions merged = *this;
    if (!merged.size) merged.size = global.size;
    if (!merged.minimumSize) merged.minimumSize = global.minimumSize;
    if (!merged.backgroundColor) merged.backgroundColor = global.backgroundColor;
    if (!merged.title) merged.title = global.title;
    // A plain bool has no unset state, so true on either side wins and a window's false cannot
    // override a global true.
    merged.fullScreen = fullScreen || global.fullScreen;
    // Tests presence, not value: an explicit false here survives a global true.
    if (!merged.alwaysOnTop) merged.alwaysOnTop = global.alwaysOnTop;
    if (!merged.alignment) merged.alignment = global.alignment;
    return merged;
}

QString closeModeName(CloseMode mode)
{
    switch (mode) {
    case CloseMode::none: return QStringLiteral("none");
    case CloseMode::softCascade: return QStringLiteral("softCascade");
    case CloseMode::forceSecondary: return QStringLiteral("forceSecondary");
    case CloseMode::destroyAll: return QStringLiteral("destroyAll");
    }
    // Reached only by a value outside the enumerators; gives a null string.
    return {};
}

// The token survives only inside the message text; only the kind is stored.
CreateViewError::CreateViewError(Kind kind, qint64 token) : std::runtime_error(message(kind, token)), _kind(kind) {}

CreateViewError::Kind CreateViewError::fromCode(qint64 code)
{
    if (code == -1) return Kind::timeout;
    if (code == -2) return Kind::forceClose;
    // Any other code lands here, even a valid id such as 7, so check isErrorCode first.
    return Kind::unhandled;
}

QString CreateViewError::kindName(Kind kind)
{
    switch (kind) {
    case Kind::timeout: return QStringLiteral("timeout");
    case Kind::forceClose: return QStringLiteral("forceClose");
    case Kind::unhandled: return QStringLiteral("unhandled");
    }
    return {};
}

std::string CreateViewError::message(Kind kind, qint64 token)
{
    const std::string prefix = "Failed to create view, tokenId: " + std::to_string(token) + ".";
    switch (kind) {
    case Kind::timeout: return prefix + " Error: timeout";
    case Kind::forceClose: return prefix + " Error: force close";
    case Kind::unhandled: break;
    }
    return prefix + " Unhandled error";
}

} // namespace qv::paneweave
