// What the plug-in's rules need of the engine, of the shell's taskbar services and of its method channel.
// The exports bind these to the engine's C interface; tests use fakes.
#pragma once

#include "native_window.h"
#include "value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace paneweave {

using ViewController = void*;

class EnginePort {
public:
    virtual ~EnginePort() = default;
    // A controller of width × height physical pixels, or null.
    virtual ViewController createViewController(int32_t width, int32_t height) = 0;
    virtual int64_t viewId(ViewController controller) = 0;
    // The child window of the controller's view, or null when it has none.
    virtual NativeWindow viewWindow(ViewController controller) = 0;
    virtual void forceRedraw(ViewController controller) = 0;
    virtual void destroyViewController(ViewController controller) = 0;
    // Offers a top-level window message; true when the engine consumed it and wrote the result.
    virtual bool handleTopLevelMessage(ViewController controller, NativeWindow window, uint32_t message,
                                       uintptr_t wParam, intptr_t lParam, intptr_t* result) = 0;
};

// The shell's application identity and taskbar menu; a no-op where the system has none.
class ShellPort {
public:
    virtual ~ShellPort() = default;
    virtual void applyApplicationIdentity() {}
    virtual void stampWindowIdentity(NativeWindow) {}
    // Replaces the taskbar menu with the items (a list of item maps, or nothing); true when committed.
    virtual bool updateTaskbarMenu(const Value&) { return false; }
    // The registered taskbar-selection message number; 0 when there is none.
    virtual uint32_t selectionMessage() { return 0; }
    // Hands a taskbar-menu start on to the running instance; a choice that cannot be forwarded is kept
    // as the pending selection. True when forwarded.
    virtual bool forwardTaskbarSelection() { return false; }
};

// The reply of a method call on the "paneweave" channel.
struct MethodReply {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::Success;
    Value result;
    std::string code;
    std::string message;

    static MethodReply success(Value v = {}) { return {Kind::Success, std::move(v), {}, {}}; }
    static MethodReply error(std::string code, std::string message)
    {
        return {Kind::Error, {}, std::move(code), std::move(message)};
    }
    static MethodReply notImplemented() { return {Kind::NotImplemented, {}, {}, {}}; }
};

// The outgoing side of the "paneweave" channel: invokes a method expecting no reply.
using ChannelInvoker = std::function<void(const std::string& method, const Value& arguments)>;

} // namespace paneweave
