// The answer to one method call: success with a value, an error (code, message, details) or not
// implemented. Only the first answer counts.
#pragma once

#include "quorvane_engine/encodable_value.h"

#include <functional>
#include <string>
#include <utility>

namespace quorvane::engine {

// Callers use the three public answer methods, and subclasses implement the protected hooks. Each
// answer goes through settle first, so at most one hook runs per object: after error("a"), a
// success(1) reaches no hook. The base class calls no hook when an unanswered result is destroyed.
class MethodResult {
public:
    virtual ~MethodResult() = default;

    void success(const EncodableValue& result = EncodableValue())
    {
        if (settle())
            onSuccess(result);
    }
    void error(const std::string& code, const std::string& message = std::string(),
               const EncodableValue& details = EncodableValue())
    {
        if (settle())
            onError(code, message, details);
    }
    void notImplemented()
    {
        if (settle())
            onNotImplemented();
    }
    // Already true while the hook runs, and it stays true if the hook throws.
    bool answered() const { return _answered; }

protected:
    virtual void onSuccess(const EncodableValue& result) = 0;
    virtual void onError(const std::string& code, const std::string& message, const EncodableValue& details) = 0;
    virtual void onNotImplemented() = 0;

private:
    bool settle()
    {
        if (_answered)
            return false;
        // Set before the hook is called, so a hook that answers the same object again does not
        // recurse.
        _answered = true;
        return true;
    }
    bool _answered = false;
};

// A result that calls the given functions; any of them may be empty.
class MethodResultFunctions final : public MethodResult {
public:
    using Success = std::function<void(const EncodableValue&)>;
    using Error = std::function<void(const std::string&, const std::string&, const EncodableValue&)>;
    using NotImplemented = std::function<void()>;

    // An empty function drops its kind of answer silently, yet that answer still counts: with an
    // empty error function, error followed by success calls neither.
    MethodResultFunctions(Success success, Error error, NotImplemented notImplemented)
        : _success(std::move(success)), _error(std::move(error)), _notImplemented(std::move(notImplemented))
    {
    }

protected:
    void onSuccess(const EncodableValue& result) override
    {
        // Calling an empty std::function would throw std::bad_function_call.
        if (_success)
            _success(result);
    }
    void onError(const std::string& code, const std::string& message, const EncodableValue& details) override
    {
        if (_error)
            _error(code, message, details);
    }
    void onNotImplemented() override
    {
        if (_notImplemented)
            _notImplemented();
    }

private:
    Success _success;
    Error _error;
    NotImplemented _notImplemented;
};

} // namespace quorvane::engine
