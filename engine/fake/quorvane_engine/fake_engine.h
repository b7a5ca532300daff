/* Controls of the in-memory engine, for tests of Qt-free code. It implements the whole C interface of
 * quorvane_engine/engine.h: views are records, messages and replies wait in a queue until the test runs
 * it, frames are drawn when the test says so, and the application library is an entry point that the
 * test registers under a path. */
#pragma once

#include "quorvane_engine/engine.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Runs queued tasks (message deliveries, replies, the application's start, notifications) in order,
 * including those queued while running, until the queue is empty. Returns how many ran. */
size_t QvFakeEngineRunPending(QvEngineRef engine);

/* Draws one frame of every view that has a frame requested and can be seen, at the given time stamp. Views
 * that cannot be seen finish their frames through the queue instead. Sets the clock to the time stamp. */
void QvFakeEngineDrawFrames(QvEngineRef engine, int64_t frame_time_us);

/* The monotonic clock of the engine's queue (microseconds), used for frames of hidden views. */
void QvFakeEngineSetTime(QvEngineRef engine, int64_t now_us);

/* Whether views count as seen (default 1). Applies to every view of the engine; hiding them finishes their
 * requested frames through the queue, as a hidden window does. */
void QvFakeEngineSetViewsVisible(QvEngineRef engine, int visible);

/* Registers an application library: a run whose application path is path and whose entry point is name
 * gets entry. Process-wide, for engines created later too. */
void QvFakeRegisterApplication(const char* path, const char* name, QvApplicationEntry entry);
void QvFakeClearApplications(void);

/* The next engine creations fail while count > 0 (each failure uses one). */
void QvFakeFailEngineCreations(int count);
/* The next view controller creations of the engine fail while count > 0. */
void QvFakeEngineFailViewCreations(QvEngineRef engine, int count);

/* Native windows for views: create is called with each new view's size and returns its window (null makes
 * the creation fail); destroy is called when the view goes. Without a factory each view's window is an
 * address private to the view. */
typedef QvNativeWindow (*QvFakeWindowCreate)(void* user_data, int64_t view_id, int width, int height);
typedef void (*QvFakeWindowDestroy)(void* user_data, QvNativeWindow window);
void QvFakeEngineSetWindowFactory(QvEngineRef engine, QvFakeWindowCreate create, QvFakeWindowDestroy destroy,
                                  void* user_data);

/* The engine's answer to top-level window messages; without one it consumes none. */
typedef int (*QvFakeWindowMessageHandler)(void* user_data, int64_t view_id, QvNativeWindow window,
                                          uint32_t message, uint64_t wparam, int64_t lparam, int64_t* result);
void QvFakeEngineSetWindowMessageHandler(QvEngineRef engine, QvFakeWindowMessageHandler handler,
                                         void* user_data);

/* Dots per inch answered for a monitor (96 for monitors never set). */
void QvFakeSetMonitorDpi(QvMonitor monitor, uint32_t dpi);

/* What the engine was created and run with, and what it was asked for. */
typedef struct {
  const char* assets_path;
  const char* icu_data_path;
  const char* application_path;
  const char* entry_point;
  int argument_count;
  const char* const* arguments;
  int32_t options[3];
  int run_count;            /* successful runs */
  const char* run_entry_point; /* entry point name resolved by the last successful run */
  int font_reloads;
  int output_resyncs;       /* process-wide */
  int frames_drawn;
} QvFakeEngineRecord;
/* Valid until the next call on the engine. */
const QvFakeEngineRecord* QvFakeEngineGetRecord(QvEngineRef engine);

#ifdef __cplusplus
}
#endif
