#include "ui/conversations/message_body_document.h"

#include "core/json.h"

#include <QQuickTextDocument>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace qv::conversations {

namespace {

const QString kAnchorPrefix = QStringLiteral("qv:span/");

QColor colorOf(const QVariantMap& colors, const char* role, const char* fallback)
{
    const QColor color = colors.value(QLatin1String(role)).value<QColor>();
    return color.isValid() ? color : QColor(QLatin1String(fallback));
}

// The palette's roles as a map, from a QvPalette gadget or a plain map.
QVariantMap colorsOf(const QVariant& palette)
{
    if (palette.canConvert<QVariantMap>() && palette.typeId() == QMetaType::QVariantMap)
        return palette.toMap();
    QVariantMap colors;
    if (const QMetaObject* meta = palette.metaType().metaObject()) {
        for (const char* role : {"text", "panel", "accent", "accentSoft"}) {
            const int index = meta->indexOfProperty(role);
            if (index >= 0)
                colors.insert(QLatin1String(role), meta->property(index).readOnGadget(palette.constData()));
        }
    }
    return colors;
}

} // namespace

QObject* MessageBodyDocument::document() const
{
    return _document;
}

void MessageBodyDocument::setDocument(QObject* document)
{
    _document = qobject_cast<QQuickTextDocument*>(document);
    _written = false;
    rebuild(false);
}

// A reused card is given its new row's values, and the conversation's state sets the style again, the same, at
// each of its notifications (three in every full refresh): a value set again leaves the document already written
// for it as it is, and the card draws nothing (an empty body too: a poll's or a call event's card). A new body or
// new mentions read the spans again.
template <typename T>
void MessageBodyDocument::change(T& field, const T& value, bool reparse)
{
    if (value == field && _written)
        return;
    field = value;
    rebuild(reparse);
}

void MessageBodyDocument::setBody(const QString& body)
{
    change(_body, body, true);
}

void MessageBodyDocument::setMentions(const QVariantList& mentions)
{
    change(_mentions, mentions, true);
}

void MessageBodyDocument::setRevealed(bool revealed)
{
    change(_revealed, revealed, false);
}

void MessageBodyDocument::setFontSize(double size)
{
    change(_fontSize, size, false);
}

void MessageBodyDocument::setFontFamily(const QString& family)
{
    change(_fontFamily, family, false);
}

void MessageBodyDocument::setPalette(const QVariant& palette)
{
    change(_palette, palette, false);
}

void MessageBodyDocument::classBegin()
{
    _creating = true;
}

void MessageBodyDocument::componentComplete()
{
    _creating = false;
    rebuild(true);
}

void MessageBodyDocument::rebuild(bool reparse)
{
    if (_creating)
        return;
    if (reparse) {
        std::vector<Json> mentions;
        for (const QVariant& mention : _mentions)
            mentions.push_back(variantToJson(mention));
        _spans = messageBodySpans(_body, mentions);
    }
    if (_document && _document->textDocument()) {
        fill(*_document->textDocument(), _spans, _revealed, _fontSize, _fontFamily, colorsOf(_palette));
        _written = true;
    }
    emit changed();
}

void MessageBodyDocument::fill(QTextDocument& document, const std::vector<MarkupSpan>& spans, bool revealed,
                               double fontSize, const QString& fontFamily, const QVariantMap& colors)
{
    using Kind = MarkupSpan::Kind;
    const QColor text = colorOf(colors, "text", "#e8eaf2");
    const QColor panel = colorOf(colors, "panel", "#151823");
    const QColor accent = colorOf(colors, "accent", "#5b7cfa");
    const QColor accentSoft = colorOf(colors, "accentSoft", "#27325a");

    document.clear();
    QTextCursor cursor(&document);
    // One edit: the document is laid out once, not after every span.
    cursor.beginEditBlock();
    QTextBlockFormat block;
    block.setLineHeight(145, QTextBlockFormat::ProportionalHeight);
    cursor.setBlockFormat(block);
    QTextCharFormat base;
    base.setForeground(text);
    QFont font = document.defaultFont();
    font.setPixelSize(qMax(1, qRound(fontSize)));
    if (!fontFamily.isEmpty())
        font.setFamilies({fontFamily});
    base.setFont(font);
    for (std::size_t n = 0; n < spans.size(); ++n) {
        const MarkupSpan& span = spans[n];
        QTextCharFormat format = base;
        bool tappable = false;
        switch (span.kind) {
        case Kind::Plain: break;
        case Kind::Link:
            format.setFontWeight(700);
            format.setForeground(accent);
            format.setFontUnderline(true);
            format.setUnderlineColor(accent);
            tappable = true;
            break;
        case Kind::Mention:
            format.setFontWeight(800);
            format.setForeground(accent);
            format.setBackground(accentSoft);
            tappable = span.memberId >= 1;
            break;
        case Kind::Bold: format.setFontWeight(800); break;
        case Kind::Strike: format.setFontStrikeOut(true); break;
        case Kind::Spoiler:
            format.setForeground(revealed ? text : panel);
            format.setBackground(revealed ? accentSoft : panel);
            tappable = true;
            break;
        case Kind::Italic: format.setFontItalic(true); break;
        }
        if (tappable) {
            format.setAnchor(true);
            format.setAnchorHref(kAnchorPrefix + QString::number(n));
        }
        cursor.insertText(span.text, format);
    }
    cursor.endEditBlock();
}

void MessageBodyDocument::activate(const QString& anchor)
{
    if (!anchor.startsWith(kAnchorPrefix))
        return;
    bool ok = false;
    const qsizetype n = anchor.mid(kAnchorPrefix.size()).toLongLong(&ok);
    if (!ok || n < 0 || n >= static_cast<qsizetype>(_spans.size()))
        return;
    const MarkupSpan& span = _spans[static_cast<std::size_t>(n)];
    switch (span.kind) {
    case MarkupSpan::Kind::Link: emit linkTapped(span.url); break;
    case MarkupSpan::Kind::Mention:
        if (span.memberId >= 1)
            emit mentionTapped(span.memberId);
        break;
    case MarkupSpan::Kind::Spoiler: emit spoilerTapped(); break;
    default: break;
    }
}

} // namespace qv::conversations
