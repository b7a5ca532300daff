#include "services/http/http_types.h"

#include <vector>

std::optional<QByteArray> httpHeaderValue(const HttpHeaders& headers, const QByteArray& name)
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QList<QByteArray> httpHeaderValues(const HttpHeaders& headers, const QByteArray& name)
{
    QList<QByteArray> values;
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            values.append(value);
    }
    return values;
}

void removeHttpHeader(HttpHeaders& headers, const QByteArray& name)
{
    headers.removeIf([&](const auto& line) { return line.first.compare(name, Qt::CaseInsensitive) == 0; });
}

void setHttpHeader(HttpHeaders& headers, const QByteArray& name, const QByteArray& value)
{
    removeHttpHeader(headers, name);
    headers.append({name, value});
}

struct HttpCancelToken::State
{
    bool cancelled = false;
    int nextId = 0;
    std::vector<std::pair<int, std::function<void()>>> callbacks;
};

HttpCancelToken::HttpCancelToken() : _state(std::make_shared<State>()) {}

void HttpCancelToken::cancel()
{
    if (_state->cancelled)
        return;
    _state->cancelled = true;
    // A callback may remove others while running: work on a copy and keep the state alive.
    const auto keep = _state;
    const auto callbacks = std::exchange(keep->callbacks, {});
    for (const auto& [id, callback] : callbacks)
        callback();
}

bool HttpCancelToken::isCancelled() const
{
    return _state->cancelled;
}

int HttpCancelToken::onCancel(std::function<void()> callback)
{
    const int id = _state->nextId++;
    if (_state->cancelled) {
        callback();
        return id;
    }
    _state->callbacks.emplace_back(id, std::move(callback));
    return id;
}

void HttpCancelToken::removeCallback(int id)
{
    std::erase_if(_state->callbacks, [id](const auto& entry) { return entry.first == id; });
}

HttpError::HttpError(Kind kind, const QString& detail)
    : std::runtime_error(detail.toStdString()), _kind(kind), _detail(detail)
{
}
