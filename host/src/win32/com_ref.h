// Releases a COM object when it goes out of scope.
#pragma once

namespace quorvane::host::win32 {

template <typename T>
class ComRef {
public:
    ComRef() = default;
    ~ComRef()
    {
        if (_object)
            _object->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    T** out() { return &_object; }
    T* operator->() const { return _object; }
    T* get() const { return _object; }

private:
    T* _object = nullptr;
};

} // namespace quorvane::host::win32
