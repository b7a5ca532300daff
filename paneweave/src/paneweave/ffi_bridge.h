#pragma once
// The application's only road to the native windows: opens the multi-window plug-in library by file name,
// binds its flat C functions on first use, moves texts and rectangles through the plug-in's buffers and
// receives its window events through one C callback. When the library cannot be opened the bridge is
// inert: every operation returns at once and window creation answers -1.
#include "quorvane_engine/engine.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace quorvane::engine {
class SharedLibrary;
}

namespace qv::paneweave {

enum class Brightness { light, dark };
QString brightnessName(Brightness brightness);

// The plug-in's file name on this platform.
std::string defaultPluginLibraryName();

// Strict readers and the bounded writer of the plug-in's NUL-terminated UTF-8 texts.
// readCString: a null pointer is the empty text; malformed UTF-8 throws std::invalid_argument.
QString readCString(const char* text);
QString readUtf8Strict(const QByteArray& bytes);
// Writes at most capacity - 1 bytes, never cutting inside a character, and a NUL after them.
void writeCString(uint8_t* buffer, std::size_t capacity, const QString& text);

class FfiBridge {
public:
    // Receives "onEvent" with the event map (eventName, viewId, token, id).
    using MethodCallHandler = std::function<void(const QString& method, const QVariantMap& arguments)>;

    // The shared bridge over the plug-in library (opened on first use).
    static FfiBridge& instance();

    // A bridge over the library of that file name; inert when it cannot be opened.
    explicit FfiBridge(const std::string& libraryName);
    ~FfiBridge();
    FfiBridge(const FfiBridge&) = delete;
    FfiBridge& operator=(const FfiBridge&) = delete;

    bool isInert() const { return !_library; }

    // Runs the teardown of the callbacks when this engine's application context ends as well.
    void attachToEngine(QvEngineRef engine);

    qint64 createWindow(std::optional<QPointF> position, const QString& title, QSizeF size);
    bool checkWindowExist();
    void setInitWindowParamsBeforeShow();
    void setAnchorViewId(qint64 id);
    std::optional<QRectF> getFrame(qint64 id);
    QRectF getBounds(qint64 id);
    void setSize(qint64 id, QSizeF size);
    void setPosition(qint64 id, QPointF position);
    void setMinSize(qint64 id, QSizeF size);
    void setBackgroundColor(qint64 id, const QColor& color);
    void setTitle(qint64 id, const QString& title);
    void setAlwaysOnTop(qint64 id, bool on);
    void setOpacity(qint64 id, double value);
    void setIgnoreMouseEvents(qint64 id, bool ignore);
    void show(qint64 id);
    void hide(qint64 id);
    void focus(qint64 id);
    void restore(qint64 id);
    void setBrightness(qint64 id, Brightness brightness);
    void softCloseWindow(qint64 id);
    void setPreventClose(qint64 id);
    void forceCloseView(qint64 id);
    void setPreConfirmClose(qint64 id, bool on);
    void setConfirmClose(qint64 id, bool on);
    void destroyModalDialog(qint64 id);
    void replyToApplicationShouldTerminate(bool confirm);

    void setMethodCallHandler(MethodCallHandler handler);
    void closeIsolateLocal();
    void clearOldNativeCallbacks();

    // The event map for one native event (exposed for the dispatch and its checks).
    static QVariantMap eventArguments(const QString& name, qint64 viewId, qint64 token);

private:
    static void nativeEventEntry(const char* name, int64_t viewId, int64_t token, int64_t extra);
    static void engineTeardown(void* userData);
    void dispatchNativeEvent(const char* name, int64_t viewId, int64_t token);
    void ensureEventCallable();
    void refreshDetachHook();
    void runDetachHook();

    void* symbol(const char* name);
    template<class Function>
    Function bind(const char* name)
    {
        return reinterpret_cast<Function>(symbol(name));
    }
    uint8_t* stringBuffer1();
    uint8_t* stringBuffer2();
    double* rectBuffer();

    std::unique_ptr<quorvane::engine::SharedLibrary> _library;
    std::map<std::string, void*> _bound;
    uint8_t* _str1 = nullptr;
    uint8_t* _str2 = nullptr;
    double* _rect = nullptr;
    bool _eventCallableOpen = false;
    MethodCallHandler _handler;
    std::optional<int64_t> _hookGeneration;
    QvEngineRef _engine = nullptr;
    int64_t _engineHook = 0;
};

} // namespace qv::paneweave
