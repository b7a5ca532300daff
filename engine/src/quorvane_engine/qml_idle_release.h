// What the QML engine leaves behind once views are made. Reading documents and making views allocates on the
// interface thread and on the QML type loader's (its own allocator pool); what they free afterwards, and what the
// JavaScript collector frees when it next runs, stays with the allocator's pools as free pages. Once reading has
// been quiet for a while after new documents were read (the sign-in done, a page shown, a room opened), the engine
// collects its garbage and hands the pools' free pages back. The documents themselves stay in the engine's
// cache, so that a view made again is made as fast as before.
#pragma once

#include "quorvane_engine/engine.h"

#include <chrono>

class QQmlEngine;

namespace quorvane::engine {

// Installs the release on the engine: it runs on the engine's thread `quiet` after the last document read that
// the engine had not read since the last release. The engine of the application has it from its creation.
QV_ENGINE_EXPORT void releaseUnusedQmlWhenQuiet(QQmlEngine* engine, std::chrono::milliseconds quiet);

// How many releases have run on the engine (0 without the release installed).
QV_ENGINE_EXPORT int qmlReleasesRun(QQmlEngine* engine);

} // namespace quorvane::engine
