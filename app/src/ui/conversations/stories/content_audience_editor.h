#pragma once
// Who may see a publication, as the member edits it in a dialog: friends only, chosen servers, or both, with
// one tick box per server of the member. Shown only when the server offers content audiences; every change
// makes a new audience (a new visibility keeps the ticked servers).
#include "models/content_audience.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace qv::conversations::stories {

struct StoryGalleryAccess;

class ContentAudienceEditorModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ContentAudienceState)
    QML_UNCREATABLE("Made by the dialog it belongs to.")
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString visibility READ visibility NOTIFY changed)
    // [{value, label}] in the drop-down's order.
    Q_PROPERTY(QVariantList choices READ choices CONSTANT)
    Q_PROPERTY(int choiceIndex READ choiceIndex NOTIFY changed)
    Q_PROPERTY(bool showsServers READ showsServers NOTIFY changed)
    Q_PROPERTY(bool noServers READ noServers NOTIFY changed)
    // [{id, name, official, checked}] for the member's servers.
    Q_PROPERTY(QVariantList servers READ servers NOTIFY changed)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)

public:
    ContentAudienceEditorModel(const StoryGalleryAccess& access, QObject* parent = nullptr);

    bool shown() const;
    QString visibility() const { return _audience.visibility; }
    QVariantList choices() const;
    int choiceIndex() const;
    bool showsServers() const { return _audience.requiresServers(); }
    bool noServers() const;
    QVariantList servers() const;
    bool valid() const { return _audience.isValid(); }

    const QvContentAudience& value() const { return _audience; }
    void reset(QvContentAudience audience);

    Q_INVOKABLE void setVisibility(const QString& visibility);
    Q_INVOKABLE void setServerTicked(qint64 serverId, bool ticked);

signals:
    void changed();

private:
    const StoryGalleryAccess& _access;
    QvContentAudience _audience;
};

} // namespace qv::conversations::stories
