#pragma once
// The small fixed markup of message bodies: web links, mentions of members, **bold**, ~~strike~~,
// ||spoiler|| and *italic*, without nesting or escaping. What the pattern does not match stays as typed.
// Qt Core only: the spans are data; the view turns them into a text document.
#include "core/json.h"

#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

namespace qv::conversations {

struct MarkupSpan
{
    enum class Kind { Plain, Link, Mention, Bold, Strike, Spoiler, Italic };
    Kind kind = Kind::Plain;
    QString text;
    // Link: the address to open (fully encoded).
    QUrl url;
    // Mention: the member's id, 0 when the mention entry has none.
    qint64 memberId = 0;

    bool operator==(const MarkupSpan&) const = default;
};

// The body's spans in text order; `mentions` are the message's mention maps ("username", "id"). An empty
// body gives no span.
std::vector<MarkupSpan> messageBodySpans(const QString& body, const std::vector<qv::Json>& mentions = {});

// The first web link of the text with the same link rule, or none (later links are not tried when the
// first one is not an address).
std::optional<QUrl> firstHttpUrl(const QString& text);

} // namespace qv::conversations
