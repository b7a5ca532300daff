/*
 * Digests bodies piece by piece, searches and edits header lists without regard to case, and runs
 * callbacks when a cancellation handle is cancelled. In the digest, add() cuts the bytes into
 * fixed blocks and take() hashes what is left and starts over, so the order of the bytes matters
 * but the sizes of the pieces do not. Copies of a token reach the same State, where cancel() runs
 * the registered callbacks once.
 */
#include "services/http/http_types.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kFirstSeed = size_t(0x9e3779b97f4a7c15ull);
constexpr size_t kSecondSeed = size_t(0xc2b2ae3d27d4eb4full);

}  // namespace

HttpBodyDigest::HttpBodyDigest() : _first(kFirstSeed), _second(kSecondSeed) {}

void HttpBodyDigest::hashBlock(QByteArrayView block)
{
    _first = qHash(block, _first);
    // Each hash is the seed of the next, so the result depends on the order of the blocks. The
    // second chain also xors its seed, which makes that seed 0 for the first block.
    _second = qHash(block, _second ^ kSecondSeed);
}

void HttpBodyDigest::add(QByteArrayView bytes)
{
    _length += quint64(bytes.size());
    // With 10000 bytes held, a piece of 20000 gives 6384 to fill the block of 16384 and leaves
    // 13616 for the buffer, the same cut as one piece of 30000.
    if (_blockFill > 0) {
        const qsizetype taken = std::min(blockBytes - _blockFill, bytes.size());
        std::memcpy(_block.get() + _blockFill, bytes.data(), size_t(taken));
        _blockFill += taken;
        bytes = bytes.sliced(taken);
        if (_blockFill < blockBytes)
            return;
        hashBlock(QByteArrayView(_block.get(), blockBytes));
        _blockFill = 0;
    }
    while (bytes.size() >= blockBytes) {
        hashBlock(bytes.first(blockBytes));
        bytes = bytes.sliced(blockBytes);
    }
    if (!bytes.isEmpty()) {
        if (!_block)
            _block = std::make_unique_for_overwrite<char[]>(size_t(blockBytes));
        std::memcpy(_block.get(), bytes.data(), size_t(bytes.size()));
        _blockFill = bytes.size();
    }
}

QByteArray HttpBodyDigest::take()
{
    // An empty body hashes no block and gives the two starting seeds and length 0.
    if (_blockFill > 0)
        hashBlock(QByteArrayView(_block.get(), _blockFill));
    const quint64 parts[3] = {quint64(_first), quint64(_second), _length};
    *this = HttpBodyDigest();
    return QByteArray(reinterpret_cast<const char*>(parts), sizeof parts);
}

QByteArray HttpBodyDigest::of(QByteArrayView bytes)
{
    HttpBodyDigest digest;
    digest.add(bytes);
    return digest.take();
}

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
    // Set before the callbacks run, so one that calls onCancel() has its new callback run at once,
    // and one that calls cancel() again returns straight away.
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
    // A late callback runs before its id is returned and is not stored, so removing that id does
    // nothing.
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
