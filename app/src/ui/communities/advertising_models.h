#pragma once
// The advertising section: the list of advertisements members publish (cards, details, a view recorded on
// each opening, deletion by its managers, the link opened in the browser) and the editor that writes a new
// one or changes one, with its pictures uploaded as they are chosen and, for its author, its audience.
#include "ui/communities/community_access.h"
#include "ui/conversations/stories/content_audience_editor.h"
#include "ui/conversations/stories/story_gallery_access.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

namespace qv::communities {

// What a card and the details show of an entry: "id", "title" ("Publicité" when none), "initials", "meta"
// ("Par <author> · <views> vue(s)"), "description", "body", "link" (trimmed, empty for none), "iconSource",
// "bannerSource" (image provider addresses, empty for none) and "canManage".
QVariantMap advertisementCard(const Json& entry, const std::function<QString(QString)>& image);
// The up to two upper-case initials of a title: the first letters of its first two words.
QString advertisementInitials(const QString& title);
// The address a link opens: an absolute http or https address with a host and no user information; none for
// anything else (a file path, another scheme, blanks).
std::optional<QUrl> advertisementLinkAddress(const QString& link);

class AdvertisingPageModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(AdvertisingPageState)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)

public:
    explicit AdvertisingPageModel(QObject* parent = nullptr);
    AdvertisingPageModel(CommunityAccess access, QObject* parent = nullptr);

    QVariantList cards() const;
    int count() const;

    Q_INVOKABLE void refresh();
    // A tap on a card: the view is recorded first, then `detailsReady` with the card as listed.
    Q_INVOKABLE void open(qint64 id);
    // "Supprimer" confirmed: `removed` once the server deleted it, else `notice` with the failure.
    Q_INVOKABLE void remove(qint64 id);
    // "Ouvrir le lien": false when the link may not be opened.
    Q_INVOKABLE bool openLink(const QString& link);
    // The entry as listed, for the editor.
    Q_INVOKABLE QVariantMap entry(qint64 id) const;
    // The page is gone: what is still running changes nothing.
    Q_INVOKABLE void dismiss() { _shown = false; }

signals:
    void changed();
    void detailsReady(const QVariantMap& card);
    void removed(qint64 id);
    void notice(const QString& text);

private:
    QCoro::Task<void> openNow(qint64 id);
    QCoro::Task<void> removeNow(qint64 id);
    std::optional<Json> find(qint64 id) const;

    CommunityAccess _access;
    bool _shown = true;
    bool _removing = false;
};

class AdvertisementEditorModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(AdvertisementEditorState)
    // The entry to edit; none (an empty map) to create. Set once, before `open`.
    Q_PROPERTY(QVariantMap entry READ entry WRITE setEntry NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    Q_PROPERTY(QString dialogTitle READ dialogTitle NOTIFY changed)
    Q_PROPERTY(QString confirmText READ confirmText NOTIFY changed)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY changed)
    Q_PROPERTY(QString body READ body WRITE setBody NOTIFY changed)
    Q_PROPERTY(QString link READ link WRITE setLink NOTIFY changed)
    Q_PROPERTY(QString iconPath READ iconPath NOTIFY changed)
    Q_PROPERTY(QString bannerPath READ bannerPath NOTIFY changed)
    Q_PROPERTY(QString iconButtonText READ iconButtonText NOTIFY changed)
    Q_PROPERTY(QString bannerButtonText READ bannerButtonText NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool canEditAudience READ canEditAudience NOTIFY changed)
    Q_PROPERTY(bool confirmEnabled READ confirmEnabled NOTIFY changed)
    Q_PROPERTY(QObject* audience READ audience CONSTANT)

public:
    static constexpr int maxTitle = 120;
    static constexpr int maxDescription = 1000;
    static constexpr int maxBody = 5000;

    explicit AdvertisementEditorModel(QObject* parent = nullptr);
    AdvertisementEditorModel(CommunityAccess access, QObject* parent = nullptr);

    QVariantMap entry() const { return _entryMap; }
    void setEntry(const QVariantMap& entry);
    bool editing() const { return _entry.is_object(); }
    QString dialogTitle() const;
    QString confirmText() const;
    QString title() const { return _title; }
    void setTitle(const QString& text);
    QString description() const { return _description; }
    void setDescription(const QString& text);
    QString body() const { return _body; }
    void setBody(const QString& text);
    QString link() const { return _link; }
    void setLink(const QString& text);
    QString iconPath() const { return _iconPath; }
    QString bannerPath() const { return _bannerPath; }
    QString iconButtonText() const;
    QString bannerButtonText() const;
    bool busy() const { return _busy; }
    bool canEditAudience() const;
    bool confirmEnabled() const;
    QObject* audience() const { return _audienceEditor; }
    conversations::stories::ContentAudienceEditorModel& audienceEditor() const { return *_audienceEditor; }

    Q_INVOKABLE void pick(bool banner);
    Q_INVOKABLE void save();
    Q_INVOKABLE void dismiss() { _shown = false; }

signals:
    void changed();
    // Saved: the dialog closes.
    void saved();
    // A failure for a transient bar.
    void notice(const QString& text);

private:
    void setText(QString& field, const QString& text, int limit);
    QCoro::Task<void> pickNow(bool banner);
    QCoro::Task<void> saveNow();

    CommunityAccess _access;
    conversations::stories::StoryGalleryAccess _audienceAccess;
    conversations::stories::ContentAudienceEditorModel* _audienceEditor;
    QVariantMap _entryMap;
    Json _entry;
    QString _title;
    QString _description;
    QString _body;
    QString _link;
    QString _iconPath;
    QString _bannerPath;
    bool _busy = false;
    bool _shown = true;
};

} // namespace qv::communities
