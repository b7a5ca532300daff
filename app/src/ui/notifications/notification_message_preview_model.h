#pragma once
// The notified message in its dialog: who wrote it, when (the message card's time label), its text (written
// with the message markup by the dialog), and a note when it carries more than text; shown only while the
// member still has its room in the same session.
#include "models/qv_message.h"

#include <QObject>

#include <functional>

class NotificationMessagePreviewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString author READ author CONSTANT)
    Q_PROPERTY(QString time READ time CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QVariantList mentions READ mentions CONSTANT)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(bool noteShown READ noteShown CONSTANT)
public:
    static const QString mediaNote;

    // `stillShown` answers whether the member, the session and the room are still those of the opening.
    NotificationMessagePreviewModel(QvMessage message, std::function<bool()> stillShown, QObject* parent = nullptr);

    bool shown() const { return _stillShown && _stillShown(); }
    QString author() const { return _message.author(); }
    QString time() const;
    QString text() const { return _message.body(); }
    // What the markup needs besides the text: the mentions (styled, not tappable here) and the author's font.
    QVariantList mentions() const;
    QString fontFamily() const;
    // Attachments, or no text at all; images, a GIF or a poll next to a text do not count.
    bool noteShown() const;
    // The application state changed: `shown` is asked again.
    void recheck() { emit changed(); }

signals:
    void changed();

private:
    QvMessage _message;
    std::function<bool()> _stillShown;
};
