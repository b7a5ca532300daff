/*
 * Forwards window operations to the plug-in's C functions and brings its events back to one
 * handler. Functions are looked up by name on first use and cached, while texts and rectangles
 * pass through buffers that the plug-in owns, so a buffer is filled just before the call that
 * needs it. Events enter through a static function, which hands them to the bridge in
 * g_eventTarget. The callback registration is tied to a generation number, which the destructor or
 * the engine's teardown uses to detach it once.
 */
#include "paneweave/ffi_bridge.h"

#include "core/text_cut.h"
#include "paneweave/pwv_log.h"
#include "quorvane_engine/shared_library.h"
#include "paneweave_plugin.h"

#include <QStringDecoder>

#include <cmath>
#include <cstring>

namespace qv::paneweave {

namespace {

// The capacity assumed for both of the plug-in's text buffers; a text keeps at most 8191 bytes,
// followed by the NUL.
constexpr std::size_t kStringBufferSize = 8192;

// The bridge whose entry point the plug-in currently calls (one at a time: the plug-in keeps one).
FfiBridge* g_eventTarget = nullptr;

int32_t onOff(bool on) { return on ? 1 : 0; }

int32_t channel(float value)
{
    // Scales a 0..1 component to 0..255 and rounds to nearest, halves away from zero: 0.5 gives
    // 127.5 and so 128. Nothing is clamped here.
    return static_cast<int32_t>(std::lround(static_cast<double>(value) * 255.0));
}

} // namespace

std::string defaultPluginLibraryName()
{
#if defined(_WIN32)
    return "paneweave_plugin.dll";
#else
    return "libpaneweave_plugin.so";
#endif
}

QString readUtf8Strict(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end of the bytes an error, instead of holding it
    // back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts only when its result is assigned to the QString, so hasError() has to be
    // asked after this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw std::invalid_argument("Invalid UTF-8 text from the plug-in.");
    }
    return text;
}

QString readCString(const char* text)
{
    if (!text) {
        return {};
    }
    return readUtf8Strict(QByteArray(text, static_cast<qsizetype>(std::strlen(text))));
}

void writeCString(uint8_t* buffer, std::size_t capacity, const QString& text)
{
    if (!buffer || capacity == 0) {
        return;
    }
    // One byte is reserved for the NUL. A capacity of 1 therefore writes just the NUL, which is an
    // empty text.
    const QByteArray bytes = cutUtf8(text.toUtf8(), static_cast<qsizetype>(capacity - 1));
    std::memcpy(buffer, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    buffer[bytes.size()] = 0;
}

FfiBridge& FfiBridge::instance()
{
    static FfiBridge bridge(defaultPluginLibraryName());
    return bridge;
}

FfiBridge::FfiBridge(const std::string& libraryName)
{
    _library = quorvane::engine::SharedLibrary::open(libraryName);
    if (!_library) {
        return;
    }
    try {
        // Clears any callback the library still holds from earlier use in this process. It also
        // tests the library, since a missing event callback export throws out of this call.
        clearOldNativeCallbacks();
    } catch (const std::exception&) {
        _library.reset(); // a plug-in without its callback exports is treated as absent
        // The cached addresses point into the library just released, so they must go with it.
        _bound.clear();
    }
}

FfiBridge::~FfiBridge()
{
    // The event target is cleared first, so that a late event finds no bridge. The teardown hook
    // carries the raw `this` and must be removed before the object is gone. Detaching still calls
    // into the plug-in, so it has to happen while _library is open.
    if (g_eventTarget == this) {
        g_eventTarget = nullptr;
    }
    if (_engine && _engineHook) {
        QvEngineRemoveTeardownHook(_engine, _engineHook);
    }
    runDetachHook();
}

void FfiBridge::attachToEngine(QvEngineRef engine)
{
    if (_engine == engine) {
        return;
    }
    // Moves the hook from the former engine to the new one, so at most one engine refers to this
    // bridge. A null engine only removes the hook.
    if (_engine && _engineHook) {
        QvEngineRemoveTeardownHook(_engine, _engineHook);
    }
    _engine = engine;
    _engineHook = engine ? QvEngineAddTeardownHook(engine, &FfiBridge::engineTeardown, this) : 0;
}

void FfiBridge::engineTeardown(void* userData)
{
    auto* bridge = static_cast<FfiBridge*>(userData);
    // The engine is ending, so its reference and hook id are forgotten; the destructor will then
    // not try to remove the hook from it.
    bridge->_engineHook = 0;
    bridge->_engine = nullptr;
    bridge->runDetachHook();
}

void* FfiBridge::symbol(const char* name)
{
    // Only addresses that were found are cached, so a missing export is looked up again and throws
    // each time. _library is used unchecked: callers test isInert() first.
    const auto found = _bound.find(name);
    if (found != _bound.end()) {
        return found->second;
    }
    void* address = _library->symbol(name);
    if (!address) {
        throw std::invalid_argument(std::string("Failed to lookup symbol '") + name + "'");
    }
    _bound.emplace(name, address);
    return address;
}

uint8_t* FfiBridge::stringBuffer1()
{
    if (!_str1) {
        _str1 = bind<uint8_t* (*)()>("pwv_str_buf_ptr")();
    }
    return _str1;
}

uint8_t* FfiBridge::stringBuffer2()
{
    if (!_str2) {
        _str2 = bind<uint8_t* (*)()>("pwv_str_buf2_ptr")();
    }
    return _str2;
}

double* FfiBridge::rectBuffer()
{
    if (!_rect) {
        double* address = bind<double* (*)()>("pwv_rect_buf_ptr")();
        // Checked before the address is cached, because reading doubles through a misaligned
        // pointer is undefined behaviour. A rejected address is not kept, so the next call asks
        // again.
        if (reinterpret_cast<std::uintptr_t>(address) % 8 != 0) {
            throw std::invalid_argument("Pointer address must be aligned to a multiple of the element size (8).");
        }
        _rect = address;
    }
    return _rect;
}

qint64 FfiBridge::createWindow(std::optional<QPointF> position, const QString& title, QSizeF size)
{
    if (isInert()) {
        return -1;
    }
    // The create function has no text parameters, so both buffers must be filled before it is
    // called.
    writeCString(stringBuffer1(), kStringBufferSize, title);
    writeCString(stringBuffer2(), kStringBufferSize, QStringLiteral("normal"));
    using Create = int64_t (*)(int64_t, double, double, int32_t, int32_t, double, double, int64_t);
    // The fifth argument tells whether a position was given: (10, 20) passes 1, 10, 20, and no
    // position passes 0, 0.0, 0.0. The result is the plug-in's own answer.
    return bind<Create>("pwv_create_window")(0, size.width(), size.height(), 1, position ? 1 : 0,
                                             position ? position->x() : 0.0, position ? position->y() : 0.0, -1);
}

bool FfiBridge::checkWindowExist()
{
    if (isInert()) {
        return false;
    }
    return bind<int32_t (*)(int64_t)>("pwv_check_exist")(0) != 0;
}

void FfiBridge::setInitWindowParamsBeforeShow()
{
    if (isInert()) {
        return;
    }
    using SetFlag = void (*)(int64_t, int32_t);
    // The whole group is sent for id 0, as the method takes no id. A missing export throws at its
    // line, leaving the earlier settings applied and the later ones unsent.
    bind<SetFlag>("pwv_set_prevent_close")(0, 0);
    bind<SetFlag>("pwv_set_pre_confirm")(0, 0);
    bind<SetFlag>("pwv_set_confirm")(0, 0);
    bind<SetFlag>("pwv_set_resizable")(0, 1);
    bind<SetFlag>("pwv_set_movable")(0, 1);
    bind<SetFlag>("pwv_set_minimizable")(0, 1);
    bind<SetFlag>("pwv_set_maximizable")(0, 1);
    bind<SetFlag>("pwv_set_closable")(0, 1);
    bind<SetFlag>("pwv_set_always_on_top")(0, 0);
    bind<void (*)(int64_t, double)>("pwv_set_opacity")(0, 1.0);
    bind<void (*)(int64_t, double)>("pwv_set_aspect_ratio")(0, 0.0);
    bind<void (*)(int64_t, int32_t, int32_t)>("pwv_set_ignore_mouse_events")(0, 0, 0);
}

void FfiBridge::setAnchorViewId(qint64 id)
{
    if (!isInert()) {
        bind<void (*)(int64_t)>("pwv_set_anchor_view_id")(id);
    }
}

std::optional<QRectF> FfiBridge::getFrame(qint64 id)
{
    if (isInert()) {
        return std::nullopt;
    }
    // The function returns nothing; its answer is read from the rectangle buffer, so this call
    // must come before the read.
    bind<void (*)(int64_t)>("pwv_get_frame")(id);
    const double* rect = rectBuffer();
    // Only a zero width together with a zero height means "no frame"; a rectangle of 0 by 300 is
    // still returned.
    if (rect[2] == 0.0 && rect[3] == 0.0) {
        return std::nullopt;
    }
    return QRectF(rect[0], rect[1], rect[2], rect[3]);
}

QRectF FfiBridge::getBounds(qint64 id)
{
    // Folds "no frame" and an inert bridge into an empty rectangle; callers that must tell them
    // from a real frame use getFrame().
    return getFrame(id).value_or(QRectF());
}

void FfiBridge::setSize(qint64 id, QSizeF size)
{
    if (!isInert()) {
        bind<void (*)(int64_t, double, double)>("pwv_set_size")(id, size.width(), size.height());
    }
}

void FfiBridge::setPosition(qint64 id, QPointF position)
{
    if (!isInert()) {
        bind<void (*)(int64_t, double, double)>("pwv_set_position")(id, position.x(), position.y());
    }
}

void FfiBridge::setMinSize(qint64 id, QSizeF size)
{
    if (!isInert()) {
        bind<void (*)(int64_t, double, double)>("pwv_set_min_size")(id, size.width(), size.height());
    }
}

void FfiBridge::setBackgroundColor(qint64 id, const QColor& color)
{
    if (!isInert()) {
        // The plug-in takes alpha first, then red, green and blue.
        bind<void (*)(int64_t, int32_t, int32_t, int32_t, int32_t)>("pwv_set_background_color")(
            id, channel(color.alphaF()), channel(color.redF()), channel(color.greenF()), channel(color.blueF()));
    }
}

void FfiBridge::setTitle(qint64 id, const QString& title)
{
    if (!isInert()) {
        // This buffer is shared with createWindow() and setBrightness(), so the text must be
        // written immediately before the call that uses it.
        writeCString(stringBuffer1(), kStringBufferSize, title);
        bind<void (*)(int64_t)>("pwv_set_title")(id);
    }
}

void FfiBridge::setAlwaysOnTop(qint64 id, bool on)
{
    if (!isInert()) {
        bind<void (*)(int64_t, int32_t)>("pwv_set_always_on_top")(id, onOff(on));
    }
}

void FfiBridge::setOpacity(qint64 id, double value)
{
    if (!isInert()) {
        bind<void (*)(int64_t, double)>("pwv_set_opacity")(id, value);
    }
}

void FfiBridge::setIgnoreMouseEvents(qint64 id, bool ignore)
{
    if (!isInert()) {
        bind<void (*)(int64_t, int32_t, int32_t)>("pwv_set_ignore_mouse_events")(id, onOff(ignore), 0);
    }
}

void FfiBridge::show(qint64 id)
{
    if (!isInert()) {
        bind<void (*)(int64_t)>("pwv_show")(id);
    }
}

void FfiBridge::hide(qint64 id)
{
    if (!isInert()) {
        bind<void (*)(int64_t)>("pwv_hide")(id);
    }
}

void FfiBridge::focus(qint64 id)
{
    if (!isInert()) {
        bind<void (*)(int64_t)>("pwv_focus")(id);
    }
}

void FfiBridge::restore(qint64 id)
{
    if (!isInert()) {
        bind<void (*)(int64_t)>("pwv_restore")(id);
    }
}

void FfiBridge::setBrightness(qint64 id, Brightness brightness)
{
    if (!isInert()) {
        writeCString(stringBuffer1(), kStringBufferSize, brightnessName(brightness));
        bind<void (*)(int64_t)>("pwv_set_brightness")(id);
    }
}

void FfiBridge::softCloseWindow(qint64 id)
{
    if (!isInert()) {
        bind<void (*)(int64_t)>("pwv_close_window")(id);
    }
}

void FfiBridge::setPreventClose(qint64 id)
{
    if (!isInert()) {
        bind<void (*)(int64_t, int32_t)>("pwv_set_prevent_close")(id, 0);
    }
}

void FfiBridge::forceCloseView(qint64 id)
{
    // setPreventClose() takes no flag and sends 0, so this clears the setting before the close
    // request goes out. The order must stay.
    setPreventClose(id);
    softCloseWindow(id);
}

void FfiBridge::setPreConfirmClose(qint64 id, bool on)
{
    if (!isInert()) {
        bind<void (*)(int64_t, int32_t)>("pwv_set_pre_confirm")(id, onOff(on));
    }
}

void FfiBridge::setConfirmClose(qint64 id, bool on)
{
    if (!isInert()) {
        bind<void (*)(int64_t, int32_t)>("pwv_set_confirm")(id, onOff(on));
    }
}

void FfiBridge::destroyModalDialog(qint64 id)
{
    if (!isInert()) {
        bind<void (*)(int64_t)>("pwv_destroy_window")(id);
    }
}

void FfiBridge::replyToApplicationShouldTerminate(bool confirm)
{
    if (!isInert()) {
        bind<void (*)(int32_t)>("pwv_reply_terminate")(onOff(confirm));
    }
}

QVariantMap FfiBridge::eventArguments(const QString& name, qint64 viewId, qint64 token)
{
    // The native token gets its key from the event name: "viewCreated" with view 5 and token 42
    // gives viewId 5 and token 42, while "taskbarMenuItemSelected" with view -1 and token 7 gives
    // only id 7 beside the name. For other events the token is left out.
    QVariantMap arguments{{QStringLiteral("eventName"), name}};
    if (viewId != -1) {
        arguments.insert(QStringLiteral("viewId"), viewId);
    }
    if (name == QLatin1String("viewCreated")) {
        arguments.insert(QStringLiteral("token"), token);
    }
    if (name == QLatin1String("taskbarMenuItemSelected")) {
        arguments.insert(QStringLiteral("id"), token);
    }
    return arguments;
}

void FfiBridge::setMethodCallHandler(MethodCallHandler handler)
{
    // Stored before the callback is registered, so the first event already finds it. Later calls
    // replace the handler without registering again.
    _handler = std::move(handler);
    ensureEventCallable();
}

void FfiBridge::ensureEventCallable()
{
    if (isInert() || _eventCallableOpen) {
        return;
    }
    // Both are set before the plug-in learns of the callback, so an event raised during
    // registration already reaches this bridge. A bridge that was the target before stops
    // receiving events.
    _eventCallableOpen = true;
    g_eventTarget = this;
    try {
        bind<void (*)(PwvEventCallback)>("pwv_set_event_callback")(&FfiBridge::nativeEventEntry);
        // Registration comes first, so the generation read here belongs to the callback just set.
        // A missing detach export is handled inside and does not undo the registration.
        refreshDetachHook();
    } catch (const std::invalid_argument&) {
        // Without the callback export the bridge delivers no events.
        _eventCallableOpen = false;
        g_eventTarget = nullptr;
    }
}

void FfiBridge::closeIsolateLocal()
{
    // Dropped first, so an event that arrives while the callbacks are being cleared is ignored.
    // Resetting the open flag below lets setMethodCallHandler() register again later.
    _handler = nullptr;
    if (isInert()) {
        return;
    }
    clearOldNativeCallbacks();
    _eventCallableOpen = false;
    if (g_eventTarget == this) {
        g_eventTarget = nullptr;
    }
}

void FfiBridge::clearOldNativeCallbacks()
{
    // Left outside the try on purpose of the constructor's check: without this export the
    // exception reaches the caller. The screen event export is optional, and its absence is
    // swallowed.
    bind<void (*)(PwvEventCallback)>("pwv_set_event_callback")(nullptr);
    try {
        bind<void (*)(PwvScreenEventCallback)>("pwv_set_screen_event_callback")(nullptr);
    } catch (const std::invalid_argument&) {
    }
    refreshDetachHook();
}

void FfiBridge::refreshDetachHook()
{
    // Cleared first, so a stale generation does not survive a failed lookup. A generation is kept
    // only if both exports exist and it is not 0; otherwise runDetachHook() has nothing to do.
    _hookGeneration.reset();
    try {
        const int64_t generation = bind<int64_t (*)()>("pwv_event_callback_generation")();
        bind<void (*)(int64_t)>("pwv_detach_isolate_callbacks"); // the hook's routine must exist
        if (generation != 0) {
            _hookGeneration = generation;
        }
    } catch (const std::invalid_argument&) {
    }
}

void FfiBridge::runDetachHook()
{
    if (!_hookGeneration || isInert()) {
        return;
    }
    // Taken and cleared before the call, so an engine teardown followed by the destructor detaches
    // only once.
    const int64_t generation = *_hookGeneration;
    _hookGeneration.reset();
    try {
        bind<void (*)(int64_t)>("pwv_detach_isolate_callbacks")(generation);
    } catch (const std::invalid_argument&) {
    }
}

void FfiBridge::nativeEventEntry(const char* name, int64_t viewId, int64_t token, int64_t /*extra*/)
{
    // The plug-in gets a plain C function without user data, so the bridge is found through the
    // global; with no target the event is dropped.
    if (g_eventTarget) {
        g_eventTarget->dispatchNativeEvent(name, viewId, token);
    }
}

void FfiBridge::dispatchNativeEvent(const char* name, int64_t viewId, int64_t token)
{
    if (!_handler) {
        return;
    }
    // Nothing may unwind into the plug-in: an unreadable name or a failing handler drops the event.
    try {
        const auto handler = _handler; // the handler may replace itself
        handler(QStringLiteral("onEvent"), eventArguments(readCString(name), viewId, token));
    } catch (const std::exception& error) {
        PwvLog::instance().error(QStringLiteral("event"), QStringLiteral("native event dropped"),
                                 {{QStringLiteral("error"), QString::fromUtf8(error.what())}});
    }
}

} // namespace qv::paneweave
