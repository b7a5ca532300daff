// The host's entry points and the plug-in's registration: the rules bound to the engine's C interface and
// its client wrapper, the "paneweave" and "paneweave/screen_retriever" channels, and the platform back end.
#include "paneweave_host.h"

#include "platform.h"
#include "plugin_core.h"

#include "quorvane_engine/method_channel.h"

#include <memory>
#include <string>
#include <vector>

namespace engine = quorvane::engine;
using namespace paneweave;

// Declared at global scope so that Binding can name it as ::PaneweavePlugin; a declaration inside
// the unnamed namespace would introduce a different type.
class PaneweavePlugin;

namespace {

// Adapts the rules' opaque controllers to the engine's C calls. Each static_cast holds only for a
// pointer that createViewController returned, so a controller from anywhere else must not be
// passed in.
class CEnginePort final : public EnginePort {
public:
    ViewController createViewController(int32_t width, int32_t height) override
    {
        return QvViewControllerCreate(_engine, width, height);
    }
    int64_t viewId(ViewController controller) override
    {
        return QvViewControllerGetViewId(static_cast<QvViewControllerRef>(controller));
    }
    NativeWindow viewWindow(ViewController controller) override
    {
        // A controller may have no view; the null is passed on as a null window, which
        // PaneweaveCreateMainView tests before it parents or sizes anything.
        QvViewRef view = QvViewControllerGetView(static_cast<QvViewControllerRef>(controller));
        return view ? QvViewGetNativeWindow(view) : nullptr;
    }
    void forceRedraw(ViewController controller) override
    {
        QvViewControllerForceRedraw(static_cast<QvViewControllerRef>(controller));
    }
    void destroyViewController(ViewController controller) override
    {
        QvViewControllerDestroy(static_cast<QvViewControllerRef>(controller));
    }
    bool handleTopLevelMessage(ViewController controller, NativeWindow window, uint32_t message, uintptr_t wParam,
                               intptr_t lParam, intptr_t* result) override
    {
        // The C call writes a 64-bit result, so it goes into a local first and is narrowed to
        // pointer size. The caller's result stays untouched when the message was not handled.
        int64_t out = 0;
        const int handled = QvViewControllerHandleTopLevelWindowMessage(
            static_cast<QvViewControllerRef>(controller), window, message, wParam, lParam, &out);
        if (handled && result)
            *result = static_cast<intptr_t>(out);
        return handled != 0;
    }

    // Null until PaneweavePrepareEngine succeeds. It doubles as the mark that the engine exists,
    // which keeps a second prepare call from creating another one.
    QvEngineRef _engine = nullptr;
};

// The process-wide objects behind the exports. The pieces depend on one another: argumentPointers
// points into entrypointArguments, and the invoker in the plug-in state points at channel.
struct Binding {
    CEnginePort enginePort;
    // Owns the text that argumentPointers refers to; changing these strings leaves those pointers
    // dangling.
    std::vector<std::string> entrypointArguments;
    std::vector<const char*> argumentPointers;
    std::unique_ptr<engine::MethodChannel> channel;
    ::PaneweavePlugin* pluginInstance = nullptr;
};

Binding& binding()
{
    // Built on the first call, which platformBound makes while the library loads, so the binding's
    // place in the order of destruction is fixed there.
    static Binding b;
    return b;
}

// Binds the rules to this platform's back end as soon as the library is loaded.
const bool platformBound = [] {
    // At exit the registrars are freed with the wrapper's registrar manager, and with them this plug-in's
    // object and messengers. What they touch then (the plug-in's state and binding) is destroyed after the
    // manager, so it is built before it.
    PluginState& s = state();
    s.windows = &platformWindowSystem();
    s.shell = &platformShell();
    s.engine = &binding().enginePort;
    engine::PluginRegistrarManager::instance();
    return true;
}();

// The engine's relative project paths (the paths inside the project description are not used).
const char* const assetsPath = "data/assets";
const char* const icuDataPath = "data/icudtl.dat";
const char* const applicationPath = "data/app.so";

// Copies an engine value into the plug-in's own type, recursing through lists and maps. A map
// entry whose key is not a string is dropped: {1: "a", "x": 2} arrives as {"x": 2}.
Value fromEncodable(const engine::EncodableValue& value)
{
    const auto& v = value.variant();
    if (const auto* b = std::get_if<bool>(&v))
        return Value(*b);
    if (const auto* i = std::get_if<int32_t>(&v))
        return Value(*i);
    if (const auto* l = std::get_if<int64_t>(&v))
        return Value(*l);
    if (const auto* d = std::get_if<double>(&v))
        return Value(*d);
    if (const auto* s = std::get_if<std::string>(&v))
        return Value(*s);
    if (const auto* list = std::get_if<engine::EncodableList>(&v)) {
        ValueList out;
        for (const auto& item : *list)
            out.push_back(fromEncodable(item));
        return Value(std::move(out));
    }
    if (const auto* map = std::get_if<engine::EncodableMap>(&v)) {
        ValueMap out;
        for (const auto& [key, item] : *map) {
            if (const auto* text = key.getIf<std::string>())
                out[*text] = fromEncodable(item);
        }
        return Value(std::move(out));
    }
    return Value();  // null, and typed lists the plug-in never reads
}

// The reverse of fromEncodable. Lists and maps sit behind shared pointers and are copied element
// by element; the remaining alternatives go straight to the EncodableValue constructor, so a new
// scalar type in Value must be one that constructor accepts.
engine::EncodableValue toEncodable(const Value& value)
{
    return std::visit(
        [](const auto& v) -> engine::EncodableValue {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return engine::EncodableValue();
            } else if constexpr (std::is_same_v<T, std::shared_ptr<ValueList>>) {
                engine::EncodableList list;
                for (const auto& item : *v)
                    list.push_back(toEncodable(item));
                return engine::EncodableValue(std::move(list));
            } else if constexpr (std::is_same_v<T, std::shared_ptr<ValueMap>>) {
                engine::EncodableMap map;
                for (const auto& [key, item] : *v)
                    map.emplace(engine::EncodableValue(key), toEncodable(item));
                return engine::EncodableValue(std::move(map));
            } else {
                return engine::EncodableValue(v);
            }
        },
        value.storage());
}

// Turns a reply into exactly one call on the engine's result object. The code and message matter
// only for an error, the result value only for a success.
void answer(const MethodReply& reply, engine::MethodResult& result)
{
    switch (reply.kind) {
    case MethodReply::Kind::Success: result.success(toEncodable(reply.result)); break;
    case MethodReply::Kind::Error: result.error(reply.code, reply.message); break;
    case MethodReply::Kind::NotImplemented: result.notImplemented(); break;
    }
}

// Lets the host's registration callback ask for registrars by plug-in name. It borrows the engine
// reference and does not release it.
class EnginePluginRegistry final : public engine::PluginRegistry {
public:
    explicit EnginePluginRegistry(QvEngineRef engineRef) : _engine(engineRef) {}
    QvRegistrarRef registrarForPlugin(const std::string& pluginName) override
    {
        return QvEngineGetRegistrarForPlugin(_engine, pluginName.c_str());
    }

private:
    QvEngineRef _engine;
};

} // namespace

// The plug-in object the registrar keeps until the engine tears its registrars down.
class PaneweavePlugin final : public engine::Plugin {
public:
    PaneweavePlugin(engine::PluginRegistrar* registrar) : _registrar(registrar) {}
    ~PaneweavePlugin() override
    {
        Binding& b = binding();
        // A later registration overwrites pluginInstance and the shared channel. The comparison
        // keeps an older object's destruction from tearing down what now belongs to the newer one.
        if (b.pluginInstance == this) {
            b.pluginInstance = nullptr;
            state().pluginRegistered = false;
            // The channel lives in this registrar's messenger, which goes with it.
            state().channel = nullptr;
            // Comes after state().channel is cleared, because that function holds a raw pointer to
            // this object.
            b.channel.reset();
        }
        setEventCallback(nullptr);
        state().screenEventCallback = nullptr;
        _displayChannel.reset();
    }

    engine::PluginRegistrar* _registrar;
    // Owned by the plug-in object rather than by Binding, so it ends with its own registration.
    // The registration function fills it in after construction.
    std::unique_ptr<engine::MethodChannel> _displayChannel;
};

// Creates and starts the engine at most once, then records the host window. Later calls skip the
// creation but still replace and stamp the window. Exceptions stop here and do not reach the host;
// after a failed creation the engine stays null, so another call tries again.
void PaneweavePrepareEngine(const engine::EngineProject& project, PaneweaveWindowHandle hostWindow)
{
    try {
        shell().applyApplicationIdentity();
        Binding& b = binding();
        PluginState& s = state();
        if (!b.enginePort._engine) {
            // The arguments are copied into the binding before their addresses are taken, so the
            // pointers given to the engine do not depend on how long the caller keeps project
            // alive.
            b.entrypointArguments = project.entryPointArguments;
            b.argumentPointers.clear();
            for (const std::string& argument : b.entrypointArguments)
                b.argumentPointers.push_back(argument.c_str());
            // Value initialisation zeroes each field that is not assigned below.
            QvEngineProperties properties{};
            properties.struct_size = sizeof properties;
            properties.assets_path = assetsPath;
            properties.icu_data_path = icuDataPath;
            properties.application_path = applicationPath;
            // An empty entry point is passed as null rather than as an empty string.
            properties.entry_point = project.entryPoint.empty() ? nullptr : project.entryPoint.c_str();
            properties.argument_count = static_cast<int>(b.argumentPointers.size());
            properties.arguments = b.argumentPointers.data();
            for (int i = 0; i < 3; ++i)
                properties.options[i] = project.options[static_cast<size_t>(i)];
            b.enginePort._engine = QvEngineCreate(&properties);
            if (b.enginePort._engine) {
                // Set before the engine runs, so code that the run calls into already sees the
                // flag.
                s.engineCreated = true;
                QvEngineRun(b.enginePort._engine, nullptr);
            }
        }
        s.hostWindow = hostWindow;
        shell().stampWindowIdentity(hostWindow);
    } catch (...) {
    }
}

// Null before PaneweavePrepareEngine has been called and after a failed creation.
QvEngineRef PaneweaveGetEngineRef()
{
    return binding().enginePort._engine;
}

// Builds the first view in a fixed order: controller, window placement, record, then plug-ins. The
// record therefore exists before any plug-in code can look it up. Without an engine or a
// controller it returns silently and registers nothing.
void PaneweaveCreateMainView(PaneweaveWindowHandle hostWindow, int32_t width, int32_t height,
                             PaneweaveRegisterPlugins registerPlugins)
{
    try {
        QvEngineRef engineRef = binding().enginePort._engine;
        if (!engineRef)
            return;
        EnginePort& port = binding().enginePort;
        ViewController controller = port.createViewController(width, height);
        if (!controller)
            return;
        const int64_t viewId = port.viewId(controller);
        NativeWindow view = port.viewWindow(controller);
        // With a host window the engine's view becomes its child and the host window is the one
        // registered; without one the view's own window is registered.
        if (hostWindow) {
            if (view) {
                windows().setParent(view, hostWindow);
                Rect client;
                windows().clientRect(hostWindow, client);
                // A child is placed relative to its parent's client area, so the origin is 0,0 and
                // only the size is taken: a 1280 by 720 client area gives the rectangle 0, 0,
                // 1280, 720.
                windows().setWindowRect(view, Rect{0, 0, client.width(), client.height()}, true);
            }
            registerMainView(hostWindow, viewId, controller);
            if (Paneweave* record = findViewById(viewId))
                fitViewToClient(*record);
        } else {
            registerMainView(view, viewId, controller);
        }
        if (registerPlugins) {
            // The registry lives on the stack, so the callback may use the pointer only until it
            // returns.
            EnginePluginRegistry registry(engineRef);
            registerPlugins(&registry);
        } else {
            // Without a callback from the host, only this plug-in is registered.
            PaneweavePluginRegisterWithRegistrar(QvEngineGetRegistrarForPlugin(engineRef, "PaneweavePlugin"));
        }
    } catch (...) {
    }
}

int64_t PaneweaveGetMainViewId()
{
    return state().anchorViewId;
}

// Returns null for an unknown id and for a record that has no controller.
PaneweaveWindowHandle PaneweaveGetEngineHwnd(int64_t viewId)
{
    Paneweave* record = findViewById(viewId);
    if (!record || !record->viewController)
        return nullptr;
    return viewWindowOf(*record);
}

// Narrows the host's fixed 64-bit parameters to pointer size for the rules. An exception is
// reported as an unhandled message, and result is written only when the message was handled.
bool PaneweaveHandleWindowProc(PaneweaveWindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam,
                               int64_t* result)
{
    try {
        intptr_t out = 0;
        const bool handled = handleWindowProc(window, message, static_cast<uintptr_t>(wParam),
                                              static_cast<intptr_t>(lParam), &out);
        if (handled && result)
            *result = out;
        return handled;
    } catch (...) {
        return false;
    }
}

void PaneweaveInitializeShellIntegration()
{
    shell().applyApplicationIdentity();
}

// A thrown exception gives the same answer as a selection that was not forwarded.
bool PaneweaveTryForwardTaskbarMenuActivation()
{
    try {
        return shell().forwardTaskbarSelection();
    } catch (...) {
        return false;
    }
}

// Connects one registrar to both channels. The plug-in stays in a local unique_ptr until the last
// step, so if something throws midway its destructor finds itself in pluginInstance and undoes the
// registration. A null registrar leaves the state as it was.
extern "C" void PaneweavePluginRegisterWithRegistrar(QvRegistrarRef registrarRef)
{
    try {
        engine::PluginRegistrar* registrar = engine::PluginRegistrarManager::instance().registrarFor(registrarRef);
        if (!registrar)
            return;
        Binding& b = binding();
        auto plugin = std::make_unique<PaneweavePlugin>(registrar);
        b.pluginInstance = plugin.get();
        state().pluginRegistered = true;

        b.channel = std::make_unique<engine::MethodChannel>(registrar->messenger(), "paneweave");
        b.channel->setMethodCallHandler(
            [](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
                // The dispatcher's reply is sent before the handler returns, so no result object
                // outlives its call.
                answer(dispatchMethod(call.method, fromEncodable(call.arguments)), *result);
            });
        // The invoker below captures this raw pointer while Binding keeps the ownership; the
        // plug-in's destructor clears the invoker before it frees the channel.
        engine::MethodChannel* channel = b.channel.get();
        state().channel = [channel](const std::string& method, const Value& arguments) {
            channel->invokeMethod(method, toEncodable(arguments));
        };

        plugin->_displayChannel =
            std::make_unique<engine::MethodChannel>(registrar->messenger(), "paneweave/screen_retriever");
        plugin->_displayChannel->setMethodCallHandler(
            [](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
                answer(dispatchScreenMethod(call.method, fromEncodable(call.arguments)), *result);
            });
        state().lastMonitorCount = countMonitors();

        // Hands ownership to the registrar. The local pointer is empty afterwards, so all use of
        // plugin has to come before this line.
        registrar->addPlugin(std::move(plugin));
    } catch (...) {
    }
}
