#pragma once
// The gallery's view-models: the page of home section "Galerie" with its tiles, the upload and caption
// dialogs, and the details dialog in which opening an image counts a view and the member can like it.
#include "core/json.h"
#include "ui/conversations/stories/content_audience_editor.h"

#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

namespace qv::conversations::stories {
struct StoryGalleryAccess;
}

namespace qv::conversations::gallery {

using stories::ContentAudienceEditorModel;
using stories::StoryGalleryAccess;

// The entry's image path (`url`, else `file_path`, else empty).
QString galleryImagePath(const Json& entry);
// The tile's band: the caption (else the username, else nothing), a line break, the likes and views.
QString galleryBandText(const Json& entry);
// Management: `can_manage` exactly true, the member's own entry, or an administrator.
bool galleryCanManage(const Json& entry, qint64 memberId, bool memberIsAdmin);
// The boolean true itself (not 1 nor "true").
bool galleryExactlyTrue(const Json& entry, const char* key);

class GalleryPageModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(GalleryPageState)
    // [{id, image, band, canManage, entry}] in the list's order.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)

public:
    explicit GalleryPageModel(QObject* parent = nullptr);
    GalleryPageModel(const StoryGalleryAccess& access, QObject* parent);

    QVariantList tiles() const;
    int count() const;

    Q_INVOKABLE void refresh();
    // After the member confirmed: deletes the image; a server refusal is a notice.
    Q_INVOKABLE void deleteImage(qint64 imageId);
    QCoro::Task<void> deleting(qint64 imageId);

signals:
    void changed();
    void notice(const QString& text);

private:
    const StoryGalleryAccess& _access;
};

class GalleryUploadModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(GalleryUploadState)
    Q_PROPERTY(QString imageLabel READ imageLabel NOTIFY changed)
    Q_PROPERTY(QUrl imagePreview READ imagePreview NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool canPublish READ canPublish NOTIFY changed)
    Q_PROPERTY(QObject* audience READ audience CONSTANT)

public:
    explicit GalleryUploadModel(QObject* parent = nullptr);
    GalleryUploadModel(const StoryGalleryAccess& access, QObject* parent);

    QString imageLabel() const;
    QUrl imagePreview() const;
    bool busy() const { return _busy; }
    bool canPublish() const;
    QObject* audience() const { return _audience; }
    ContentAudienceEditorModel& audienceEditor() const { return *_audience; }
    void setImagePath(const QString& path);

    Q_INVOKABLE void chooseImage();
    Q_INVOKABLE void publish(const QString& caption);
    QCoro::Task<void> publishing(QString caption);

signals:
    void changed();
    void notice(const QString& text);
    void closeRequested();

private:
    const StoryGalleryAccess& _access;
    ContentAudienceEditorModel* _audience;
    QString _imagePath;
    bool _busy = false;
};

class GalleryCaptionModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(GalleryCaptionState)
    Q_PROPERTY(QVariantMap entry READ entry WRITE setEntry NOTIFY changed)
    Q_PROPERTY(QString caption READ caption NOTIFY changed)
    Q_PROPERTY(bool canEditAudience READ canEditAudience NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(QObject* audience READ audience CONSTANT)

public:
    explicit GalleryCaptionModel(QObject* parent = nullptr);
    GalleryCaptionModel(const StoryGalleryAccess& access, QObject* parent);

    QVariantMap entry() const;
    void setEntry(const QVariantMap& entry);
    void setEntryJson(Json entry);
    QString caption() const;
    bool canEditAudience() const;
    bool busy() const { return _busy; }
    bool canSave() const;
    QObject* audience() const { return _audience; }
    ContentAudienceEditorModel& audienceEditor() const { return *_audience; }

    Q_INVOKABLE void save(const QString& caption);
    QCoro::Task<void> saving(QString caption);

signals:
    void changed();
    void notice(const QString& text);
    void closeRequested();

private:
    const StoryGalleryAccess& _access;
    ContentAudienceEditorModel* _audience;
    Json _entry = Json::object();
    bool _busy = false;
};

class GalleryDetailsModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(GalleryDetailsState)
    Q_PROPERTY(QVariantMap entry READ entry WRITE setEntry NOTIFY changed)
    Q_PROPERTY(bool current READ current NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QUrl image READ image NOTIFY changed)
    Q_PROPERTY(bool liked READ liked NOTIFY changed)
    Q_PROPERTY(QString likeLabel READ likeLabel NOTIFY changed)
    Q_PROPERTY(bool likeEnabled READ likeEnabled NOTIFY changed)
    Q_PROPERTY(QString counters READ counters NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    explicit GalleryDetailsModel(QObject* parent = nullptr);
    GalleryDetailsModel(const StoryGalleryAccess& access, QObject* parent);

    QVariantMap entry() const;
    void setEntry(const QVariantMap& entry);
    // The entry; the owner and revision are fixed here, the first time the dialog needs them.
    void setEntryJson(Json entry);
    const Json& entryJson() const { return _entry; }
    bool current() const;
    QString title() const;
    QUrl image() const;
    bool liked() const { return galleryExactlyTrue(_entry, "liked"); }
    QString likeLabel() const;
    bool likeEnabled() const;
    QString counters() const;
    const QString& error() const { return _error; }
    bool busy() const { return _busy; }

    // When the dialog starts: an image with engagement records its opening.
    Q_INVOKABLE void start();
    Q_INVOKABLE void like();
    QCoro::Task<void> recordingOpen();
    QCoro::Task<void> liking();

signals:
    void changed();
    // The account or session changed: the dialog draws nothing and removes itself after the frame.
    void closeRequested();

private:
    void merge(const Json& reply);
    std::function<bool()> stillCurrent() const;

    const StoryGalleryAccess& _access;
    Json _entry = Json::object();
    std::optional<qint64> _owner;
    qint64 _revision = -1;
    bool _busy = false;
    bool _closing = false;
    QString _error;
};

} // namespace qv::conversations::gallery
