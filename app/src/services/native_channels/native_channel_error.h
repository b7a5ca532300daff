#pragma once
// A failed call on one of the host's channels: an error answer (code, message) or no handler at all.
#include "quorvane_engine/method_channel.h"

#include <qcoro/qcorotask.h>
#include <QString>

#include <memory>
#include <stdexcept>
#include <string>

class NativeChannelError : public std::runtime_error
{
public:
    // No handler answered the call (the host does not serve the method or the channel).
    static constexpr const char* notImplementedCode = "not_implemented";

    NativeChannelError(std::string code, const std::string& message)
        : std::runtime_error(message), _code(std::move(code))
    {
    }
    const std::string& code() const { return _code; }
    bool notImplemented() const { return _code == notImplementedCode; }

private:
    std::string _code;
};

// Invokes a method and waits for its answer on the event loop; error answers throw NativeChannelError.
QCoro::Task<quorvane::engine::EncodableValue> invokeNativeMethod(quorvane::engine::BinaryMessenger* messenger,
                                                                 std::string channel, std::string method,
                                                                 quorvane::engine::EncodableValue arguments);
