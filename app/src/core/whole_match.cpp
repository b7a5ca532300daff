#include "core/whole_match.h"

#include <QHash>
#include <unordered_map>

namespace qv {

namespace {

// Anchoring builds a new expression; cache the compiled anchored forms of the patterns in use.
QRegularExpression anchored(const QRegularExpression& re)
{
    struct Key {
        QString pattern;
        int options;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const noexcept { return qHash(k.pattern) ^ size_t(k.options); }
    };
    thread_local std::unordered_map<Key, QRegularExpression, KeyHash> cache;
    const Key key{re.pattern(), int(re.patternOptions())};
    if (const auto it = cache.find(key); it != cache.end()) {
        return it->second;
    }
    if (cache.size() > 512) {
        cache.clear();
    }
    QRegularExpression result(QRegularExpression::anchoredPattern(re.pattern()), re.patternOptions());
    cache.emplace(key, result);
    return result;
}

} // namespace

QRegularExpression wholeRegex(const QString& pattern, QRegularExpression::PatternOptions options)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern), options);
}

QRegularExpressionMatch wholeMatchResult(const QRegularExpression& re, const QString& text)
{
    if (!re.isValid()) {
        return {};
    }
    return anchored(re).match(text);
}

bool wholeMatch(const QRegularExpression& re, const QString& text)
{
    return wholeMatchResult(re, text).hasMatch();
}

} // namespace qv
