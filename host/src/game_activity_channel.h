// "quorvane/game_activity": "snapshot" (the running applications, foreground first) and "readIcon" (the PNG of
// one executable of the latest snapshot, or null). Both are answered later, on the UI thread, when the
// detector's worker has finished; a full queue answers "game_activity_busy" at once.
#pragma once

#include "game_activity.h"

#include "quorvane_engine/method_result.h"
#include "quorvane_engine/standard_codec.h"

#include <memory>

namespace quorvane::host {

// The longest executable name "readIcon" accepts, in bytes.
inline constexpr std::size_t maxIconExecutableBytes = 1024;

// The snapshot as the channel sends it.
engine::EncodableValue EncodeSnapshot(const quorvane_game_activity::Snapshot& snapshot);

// `detector` may be missing (its worker could not start): the calls are then answered
// "game_activity_unavailable".
void answerGameActivityCall(quorvane_game_activity::AsyncDetector* detector, const engine::MethodCall& call,
                            std::unique_ptr<engine::MethodResult> result);

} // namespace quorvane::host
