/* The engine's C interface: one engine that runs the application library and draws its views, plug-in
 * registrars, and a binary messenger between the platform side (host and plug-ins) and the application.
 *
 * Plain C with opaque handles so that Qt-free code (the host, the multi-window plug-in and their tests) links
 * against it without seeing the implementation. Two libraries implement it: the Qt Quick engine and an
 * in-memory fake for tests.
 *
 * Threading: every function is called on the engine's one UI thread, the thread that runs the event loop.
 * Messages and replies are delivered later on that loop, never from inside the call that sent them. No
 * function lets an exception escape. */
#pragma once

#include <stddef.h>
#include <stdint.h>

/* Functions only cross the boundary, so callers need no import declaration: the same header serves the
 * engine's shared library and the static fake. */
#if defined(_WIN32) && defined(QV_ENGINE_BUILDING)
#  define QV_ENGINE_EXPORT __declspec(dllexport)
#elif defined(_WIN32)
#  define QV_ENGINE_EXPORT
#else
#  define QV_ENGINE_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QvEngineState* QvEngineRef;
typedef struct QvViewControllerState* QvViewControllerRef;
typedef struct QvViewState* QvViewRef;
typedef struct QvRegistrarState* QvRegistrarRef;
typedef struct QvMessengerState* QvMessengerRef;
typedef struct QvResponseHandleState QvResponseHandle;

/* A view's own window. On the Qt back end it is the view's QQuickWindow (a QWindow*); on the fake it is
 * whatever the test's window factory made, or an address private to the view. */
typedef void* QvNativeWindow;
/* A monitor. On the Qt back end a QScreen*; null means the primary screen. */
typedef void* QvMonitor;

/* Name of the application library's entry point used when the run names none. */
#define QV_ENGINE_DEFAULT_ENTRY_POINT "qv_application_main"

/* The application library's entry point. It receives the engine and the arguments exactly as given in the
 * engine's properties; it runs on the UI thread from the event loop, after the engine's run has returned.
 * Its result is not read. */
typedef int (*QvApplicationEntry)(QvEngineRef engine, int argument_count, const char* const* arguments);

/* How the engine is created. Paths are UTF-8; a relative path is taken relative to the folder of the
 * running executable. */
typedef struct {
  size_t struct_size;               /* sizeof(QvEngineProperties) */
  const char* assets_path;          /* the engine's asset folder (may be null) */
  const char* icu_data_path;        /* the text-data file (may be null) */
  const char* application_path;     /* the compiled application library */
  const char* entry_point;          /* default entry point name of the run; null or "" for the default */
  int argument_count;               /* number of strings in arguments */
  const char* const* arguments;     /* handed to the entry point unchanged */
  int32_t options[3];               /* numeric options, kept as given; none changes the Qt back end */
} QvEngineProperties;

/* ---- Engine ---------------------------------------------------------------------------------------- */

/* A new engine, or null on failure (bad properties; on the Qt back end, no QGuiApplication). The
 * properties are copied. */
QV_ENGINE_EXPORT QvEngineRef QvEngineCreate(const QvEngineProperties* properties);

/* Tears the engine down: runs the teardown hooks (newest first), destroys the view controllers still alive,
 * then the registrars (their destruction callbacks run) and drops undelivered messages. */
QV_ENGINE_EXPORT void QvEngineDestroy(QvEngineRef engine);

/* Loads the application library and calls its entry point (entry_point, else the properties' entry point,
 * else QV_ENGINE_DEFAULT_ENTRY_POINT) on the event loop. Returns 1 when the library was loaded and the
 * entry point found, 0 otherwise; an engine runs its application at most once (a second run answers 0). */
QV_ENGINE_EXPORT int QvEngineRun(QvEngineRef engine, const char* entry_point);

/* Ids of the live views, ascending. Writes at most capacity ids and returns the number of live views. */
QV_ENGINE_EXPORT size_t QvEngineGetViewIds(QvEngineRef engine, int64_t* ids, size_t capacity);
/* The view of a live view id, or null. */
QV_ENGINE_EXPORT QvViewRef QvEngineGetView(QvEngineRef engine, int64_t view_id);

/* Called (later, on the event loop) after the engine's set of views or a view's size or pixel ratio
 * changed. Returns a listener id (> 0), 0 on failure. */
typedef void (*QvViewsChangedCallback)(void* user_data);
QV_ENGINE_EXPORT int64_t QvEngineAddViewsListener(QvEngineRef engine, QvViewsChangedCallback callback,
                                                  void* user_data);
QV_ENGINE_EXPORT void QvEngineRemoveViewsListener(QvEngineRef engine, int64_t listener_id);

/* A hook that runs once when the application's execution context ends (engine destroyed, or the event loop
 * about to quit). Returns a hook id (> 0), 0 on failure. Removing a hook that has run does nothing. */
typedef void (*QvTeardownHook)(void* user_data);
QV_ENGINE_EXPORT int64_t QvEngineAddTeardownHook(QvEngineRef engine, QvTeardownHook hook, void* user_data);
QV_ENGINE_EXPORT void QvEngineRemoveTeardownHook(QvEngineRef engine, int64_t hook_id);

/* Re-reads the system's fonts; nothing to do on the Qt back end. */
QV_ENGINE_EXPORT void QvEngineReloadSystemFonts(QvEngineRef engine);
/* Re-attaches the engine's standard output streams after the process attached a console; nothing to do on
 * the Qt back end. */
QV_ENGINE_EXPORT void QvEngineResyncOutputStreams(void);

/* ---- Frames ---------------------------------------------------------------------------------------- */

/* Called once, on the UI thread, after the frame that follows the request. frame_time_us is the frame's
 * time stamp on a monotonic clock, in microseconds. */
typedef void (*QvFrameCallback)(void* user_data, int64_t frame_time_us);

/* Requests a frame of every live view. */
QV_ENGINE_EXPORT void QvEngineScheduleFrame(QvEngineRef engine);
/* 1 while no frame is requested or being drawn, else 0. */
QV_ENGINE_EXPORT int QvEngineIsFrameIdle(QvEngineRef engine);
/* Runs callback once after the end of the next frame of any view, requesting one. Returns 1, or 0 when the
 * engine has no live view (the callback is then not kept). */
QV_ENGINE_EXPORT int QvEngineAddEndOfFrameCallback(QvEngineRef engine, QvFrameCallback callback,
                                                   void* user_data);
/* Runs callback once after the next frame of view view_id, requesting one (the first frame of a new view).
 * A view that cannot be seen (hidden, not yet shown) has nothing to draw on screen: its frame counts as done
 * on the next turn of the event loop. Returns 1, or 0 for an id without a live view. A view destroyed
 * before its frame drops its callbacks. */
QV_ENGINE_EXPORT int QvEngineAddAfterFrameCallback(QvEngineRef engine, int64_t view_id,
                                                   QvFrameCallback callback, void* user_data);

/* ---- View controllers and views ------------------------------------------------------------------- */

/* A controller owning one new view of width x height physical pixels (its window not shown), or null. The
 * view's id is the lowest id never used by this engine, so the first view is 0. */
QV_ENGINE_EXPORT QvViewControllerRef QvViewControllerCreate(QvEngineRef engine, int width, int height);
/* Destroys the view and its window. */
QV_ENGINE_EXPORT void QvViewControllerDestroy(QvViewControllerRef controller);
/* The view's id, signed 64-bit, unique among the engine's live views; -1 for null. */
QV_ENGINE_EXPORT int64_t QvViewControllerGetViewId(QvViewControllerRef controller);
QV_ENGINE_EXPORT QvViewRef QvViewControllerGetView(QvViewControllerRef controller);
/* Asks for the view to be drawn again soon. */
QV_ENGINE_EXPORT void QvViewControllerForceRedraw(QvViewControllerRef controller);
/* Offers a native top-level window message to the engine. Returns 1 when consumed (result written), else 0.
 * The Qt back end receives its messages through Qt and never consumes one here. */
QV_ENGINE_EXPORT int QvViewControllerHandleTopLevelWindowMessage(QvViewControllerRef controller,
                                                                 QvNativeWindow window, uint32_t message,
                                                                 uint64_t wparam, int64_t lparam,
                                                                 int64_t* result);

/* The view's own window, which the caller may re-parent, move, resize, show and hide. */
QV_ENGINE_EXPORT QvNativeWindow QvViewGetNativeWindow(QvViewRef view);
QV_ENGINE_EXPORT int64_t QvViewGetId(QvViewRef view);

/* Dots per inch of a monitor, 96 meaning a scale of 1.0. */
QV_ENGINE_EXPORT uint32_t QvMonitorGetDpi(QvMonitor monitor);

/* ---- Registrars ------------------------------------------------------------------------------------ */

/* The registrar of a plug-in name: the same registrar for the same name, for the engine's whole life. Null
 * for a null or empty name. */
QV_ENGINE_EXPORT QvRegistrarRef QvEngineGetRegistrarForPlugin(QvEngineRef engine, const char* plugin_name);
/* The platform side's messenger; the same for every registrar of an engine. */
QV_ENGINE_EXPORT QvMessengerRef QvRegistrarGetMessenger(QvRegistrarRef registrar);
/* The registrar's view: the main view (id 0) while it lives, else the live view of the lowest id, else
 * null. */
QV_ENGINE_EXPORT QvViewRef QvRegistrarGetView(QvRegistrarRef registrar);
QV_ENGINE_EXPORT const char* QvRegistrarGetPluginName(QvRegistrarRef registrar);
/* Called once when the engine destroys the registrar, so that whoever owns plug-in objects for it can free
 * them. Replaces an earlier callback; null removes it. */
typedef void (*QvRegistrarDestructionCallback)(QvRegistrarRef registrar, void* user_data);
QV_ENGINE_EXPORT void QvRegistrarSetDestructionCallback(QvRegistrarRef registrar,
                                                        QvRegistrarDestructionCallback callback,
                                                        void* user_data);

/* ---- Messenger ------------------------------------------------------------------------------------- */

/* The application's side of the messenger. A message sent on one side reaches the handler of its channel
 * on the other side: the application calls the host's and plug-ins' channels, and they call its. */
QV_ENGINE_EXPORT QvMessengerRef QvEngineGetApplicationMessenger(QvEngineRef engine);

typedef struct {
  size_t struct_size;                  /* sizeof(QvChannelMessage) */
  const char* channel;
  const uint8_t* message;
  size_t message_size;
  const QvResponseHandle* response_handle; /* answer with QvMessengerSendResponse exactly once */
} QvChannelMessage;

/* Handler of incoming messages of one channel. */
typedef void (*QvMessageCallback)(QvMessengerRef messenger, const QvChannelMessage* message, void* user_data);
/* Reply to a message sent with QvMessengerSendWithReply. An empty reply (size 0) means that no handler
 * answered: the channel has no handler on the other side, or the handler answered with nothing. */
typedef void (*QvReplyCallback)(const uint8_t* reply, size_t reply_size, void* user_data);

/* Sends a message; returns 1 when it was queued for delivery. */
QV_ENGINE_EXPORT int QvMessengerSend(QvMessengerRef messenger, const char* channel, const uint8_t* message,
                                     size_t message_size);
/* Sends a message whose reply reaches reply (always exactly once, on the event loop, unless the engine is
 * destroyed first). Returns 1 when it was queued. */
QV_ENGINE_EXPORT int QvMessengerSendWithReply(QvMessengerRef messenger, const char* channel,
                                              const uint8_t* message, size_t message_size,
                                              QvReplyCallback reply, void* user_data);
/* Answers a received message; the handle is invalid afterwards. */
QV_ENGINE_EXPORT void QvMessengerSendResponse(QvMessengerRef messenger, const QvResponseHandle* handle,
                                              const uint8_t* data, size_t data_size);
/* Installs (or with a null callback removes) this side's handler of a channel. Returns 1 on success. */
QV_ENGINE_EXPORT int QvMessengerSetCallback(QvMessengerRef messenger, const char* channel,
                                            QvMessageCallback callback, void* user_data);

#ifdef __cplusplus
}
#endif
