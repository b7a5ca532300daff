// What the QML engine keeps of documents no view uses any more. The engine's type cache holds every document it
// has read (its compiled form, property caches and the types it names) until it trims the cache, which Qt does
// only when the cache has doubled since its last trim; the memory those documents and the collected JavaScript
// objects free stays with the allocator's pools, most of it in the QML type loader thread's, which nothing else
// frees into. Once reading has been quiet for a while after new documents were read (a page shown, a room
// opened, the sign-in done), the engine collects its garbage, drops the documents without a live instance or a
// component that holds them, and hands the pools' free pages back.
#pragma once

#include "quorvane_engine/engine.h"

#include <chrono>

class QQmlEngine;

namespace quorvane::engine {

// Installs the release on the engine: it runs on the engine's thread `quiet` after the last document read that
// the engine had not read since the last release. A document dropped is read again when next used, as the first
// time. The engine of the application has it from its creation.
QV_ENGINE_EXPORT void releaseUnusedQmlWhenQuiet(QQmlEngine* engine, std::chrono::milliseconds quiet);

// How many releases have run on the engine (0 without the release installed).
QV_ENGINE_EXPORT int qmlReleasesRun(QQmlEngine* engine);

} // namespace quorvane::engine
