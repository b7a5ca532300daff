// Message bodies as members type them, with the mention list the server sends beside them: the first line
// names the mentioned members (comma-separated, member ids 1, 2…), the rest is the body. The markup keeps
// every character of the body out of the spans' structure: a link span holds an http(s) address with a
// host, a mention span names one of the given members, no span is empty and the spans never hold more text
// than the body.
#include "fuzz_check.h"

#include "ui/conversations/message_markup.h"

#include <QString>
#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Kind = qv::conversations::MarkupSpan::Kind;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype newline = text.indexOf(QLatin1Char('\n'));
    const QString body = newline < 0 ? text : text.mid(newline + 1);
    std::vector<qv::Json> mentions;
    if (newline >= 0) {
        const QStringList names = text.left(newline).split(QLatin1Char(','));
        // The server sends a few mentions per message; a long list only slows the pattern down.
        for (qsizetype i = 0; i < std::min<qsizetype>(names.size(), 8); ++i)
            mentions.push_back(qv::Json{{"username", names[i].toStdString()}, {"id", i + 1}});
    }

    qsizetype held = 0;
    for (const auto& span : qv::conversations::messageBodySpans(body, mentions)) {
        check(!span.text.isEmpty());
        held += span.text.size();
        if (span.kind == Kind::Link) {
            check(span.url.isValid() && !span.url.host().isEmpty());
            check(span.url.scheme() == QLatin1String("http") || span.url.scheme() == QLatin1String("https"));
        }
        if (span.kind == Kind::Mention)
            check(span.text.startsWith(QLatin1Char('@')) && span.memberId >= 1 &&
                  span.memberId <= qint64(mentions.size()));
    }
    check(held <= body.size());

    if (const auto url = qv::conversations::firstHttpUrl(body)) {
        check(url->isValid() && !url->host().isEmpty());
        check(url->scheme() == QLatin1String("http") || url->scheme() == QLatin1String("https"));
    }
    return 0;
}
