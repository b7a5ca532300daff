#pragma once
// The server workspace read from the last "rooms" reply: kept once, written by the room directory's
// `roomLists`, read by the operations that route a server's channels (room details, voice channels).
#include "models/server_workspace.h"

class KnownWorkspace
{
public:
    // Empty (every capability off) until a "rooms" reply has been read.
    const QvServerWorkspace& get() const { return _workspace; }
    void set(QvServerWorkspace workspace) { _workspace = std::move(workspace); }

private:
    QvServerWorkspace _workspace;
};
