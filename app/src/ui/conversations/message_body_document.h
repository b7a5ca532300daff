#pragma once
// Fills a read-only text field's document with a message body's spans, through a text cursor and character
// formats: the body never becomes HTML, so nothing in it is read as markup, and the document loads no
// resource. Tappable spans (links, mentions with a member id, spoilers) carry client-made anchors
// "qv:span/<n>"; `activate` turns an activated anchor back into its span.
#include "ui/conversations/message_markup.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>

class QQuickTextDocument;
class QTextDocument;

namespace qv::conversations {

// Made by QML, it writes the document once its first properties are all set; each later change writes it
// again (a value set again unchanged writes nothing), and only a new body or new mentions read the spans again.
class MessageBodyDocument : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QObject* document READ document WRITE setDocument NOTIFY changed)
    Q_PROPERTY(QString body MEMBER _body WRITE setBody NOTIFY changed)
    Q_PROPERTY(QVariantList mentions MEMBER _mentions WRITE setMentions NOTIFY changed)
    Q_PROPERTY(bool spoilersRevealed MEMBER _revealed WRITE setRevealed NOTIFY changed)
    Q_PROPERTY(double fontSize MEMBER _fontSize WRITE setFontSize NOTIFY changed)
    Q_PROPERTY(QString fontFamily MEMBER _fontFamily WRITE setFontFamily NOTIFY changed)
    // Palette roles: text, panel, accent, accentSoft.
    Q_PROPERTY(QVariant palette MEMBER _palette WRITE setPalette NOTIFY changed)

public:
    using QObject::QObject;

    QObject* document() const;
    void setDocument(QObject* document);
    void setBody(const QString& body);
    void setMentions(const QVariantList& mentions);
    void setRevealed(bool revealed);
    void setFontSize(double size);
    void setFontFamily(const QString& family);
    void setPalette(const QVariant& palette);

    // Writes the spans into `document` (cleared first).
    static void fill(QTextDocument& document, const std::vector<MarkupSpan>& spans, bool revealed, double fontSize,
                     const QString& fontFamily, const QVariantMap& colors);

    void classBegin() override;
    void componentComplete() override;

    // An anchor the text field reported: the span's signal, nothing for an anchor that is not ours.
    Q_INVOKABLE void activate(const QString& anchor);

signals:
    void changed();
    void spoilerTapped();
    void mentionTapped(qint64 memberId);
    void linkTapped(const QUrl& url);

private:
    // Reads the spans again (`reparse`) and writes the document; nothing while QML is still setting the
    // first properties.
    void rebuild(bool reparse);
    template <typename T>
    void change(T& field, const T& value, bool reparse);

    QPointer<QQuickTextDocument> _document;
    QString _body;
    QVariantList _mentions;
    bool _revealed = false;
    double _fontSize = 14;
    QString _fontFamily;
    QVariant _palette;
    std::vector<MarkupSpan> _spans;
    bool _creating = false;
    // The document holds what the values say.
    bool _written = false;
};

} // namespace qv::conversations
