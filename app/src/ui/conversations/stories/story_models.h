#pragma once
// The stories' view-models: the strip of the private messages page, the creation dialog, the viewer of one
// story and the sheet of its viewers. Each works on the access start-up gives (`StoryGalleryAccess`) and on a
// clock; what they show is read again from the controller's story list at every change.
#include "core/clock.h"
#include "core/json.h"
#include "ui/conversations/stories/content_audience_editor.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace qv::conversations::stories {

struct StoryGalleryAccess;

class StoriesStripModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(StoriesStripState)
    // One button per story after the create button: see `storyStripButtons`.
    Q_PROPERTY(QVariantList buttons READ buttons NOTIFY changed)

public:
    explicit StoriesStripModel(QObject* parent = nullptr);
    StoriesStripModel(const StoryGalleryAccess& access, QObject* parent);
    QVariantList buttons() const;

signals:
    void changed();

private:
    const StoryGalleryAccess& _access;
};

class StoryCreationModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(StoryCreationState)
    Q_PROPERTY(QString imagePath READ imagePath NOTIFY changed)
    Q_PROPERTY(QString imageLabel READ imageLabel NOTIFY changed)
    Q_PROPERTY(QUrl imagePreview READ imagePreview NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QObject* audience READ audience CONSTANT)

public:
    explicit StoryCreationModel(QObject* parent = nullptr);
    StoryCreationModel(const StoryGalleryAccess& access, QObject* parent);

    const QString& imagePath() const { return _imagePath; }
    QString imageLabel() const;
    QUrl imagePreview() const;
    bool busy() const { return _busy; }
    QObject* audience() const { return _audience; }
    ContentAudienceEditorModel& audienceEditor() const { return *_audience; }

    // The file picker with the image filter; a cancelled pick changes nothing.
    Q_INVOKABLE void chooseImage();
    void setImagePath(const QString& path);
    // Publishes the trimmed message with the picked image: nothing for blanks without an image, a notice for
    // an audience without its servers; the dialog closes once the story is created.
    Q_INVOKABLE void publish(const QString& message);
    QCoro::Task<void> publishing(QString message);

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

class StoryViewersModel;

class StoryViewerModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(StoryViewerState)
    // The story entry tapped in the strip.
    Q_PROPERTY(QVariantMap entry READ entry WRITE setEntry NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString profileColor READ profileColor NOTIFY changed)
    Q_PROPERTY(QUrl avatar READ avatar NOTIFY changed)
    Q_PROPERTY(bool imageStory READ imageStory NOTIFY changed)
    Q_PROPERTY(QUrl image READ image NOTIFY changed)
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(QString reactionLine READ reactionLine NOTIFY changed)
    // [{emoji, selected}] for the four chips.
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool own READ own NOTIFY changed)
    Q_PROPERTY(qint64 viewCount READ viewCount NOTIFY changed)
    Q_PROPERTY(QString viewError READ viewError NOTIFY changed)
    // 0 to 1 over five seconds from `start`, once per story shown.
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    // The shown story's place among its author's stories (one bar each), and whether a story comes before
    // or after it in the strip's order.
    Q_PROPERTY(int place READ place NOTIFY changed)
    Q_PROPERTY(int authorStories READ authorStories NOTIFY changed)
    Q_PROPERTY(bool hasPrevious READ hasPrevious NOTIFY changed)
    Q_PROPERTY(bool hasNext READ hasNext NOTIFY changed)

public:
    static constexpr qint64 kProgressMs = 5000;

    explicit StoryViewerModel(QObject* parent = nullptr);
    StoryViewerModel(const StoryGalleryAccess& access, Clock& clock, QObject* parent);
    ~StoryViewerModel() override;

    QVariantMap entry() const;
    void setEntry(const QVariantMap& entry);
    void setOpened(Json entry);
    Json story() const;
    QString name() const;
    QString profileColor() const;
    QUrl avatar() const;
    bool imageStory() const;
    QUrl image() const;
    QString body() const;
    QString reactionLine() const;
    QVariantList chips() const;
    bool busy() const { return _busy; }
    bool own() const;
    qint64 viewCount() const;
    const QString& viewError() const { return _viewError; }
    double progress() const { return _progress; }
    int place() const;
    int authorStories() const;
    bool hasPrevious() const;
    bool hasNext() const;

    // After the viewer's first frame: the progress starts and another member's story records its view.
    Q_INVOKABLE void start();
    // The author's previous or next story, then the previous author's last or the next author's first one:
    // shown from its start, its view recorded as at an opening.
    Q_INVOKABLE void showPrevious();
    Q_INVOKABLE void showNext();
    Q_INVOKABLE void recordView();
    Q_INVOKABLE void react(const QString& emoji);
    Q_INVOKABLE void deleteStory();
    // Sends a private reply; `replySent` or `replyFailed` tells the sheet.
    Q_INVOKABLE void reply(const QString& text);
    // Loads the first page of viewers (the member's own story only); `viewersReady` hands the sheet its state.
    Q_INVOKABLE void showViewers();

    QCoro::Task<void> recording();
    QCoro::Task<void> reacting(QString emoji);
    QCoro::Task<void> deleting();
    QCoro::Task<void> replying(QString text);
    QCoro::Task<void> loadingViewers();

signals:
    void changed();
    void progressChanged();
    void notice(const QString& text);
    void closeRequested();
    void replySent();
    void replyFailed(const QString& text);
    void viewersReady(QObject* viewers);

private:
    qint64 storyId() const;
    void step(const std::optional<Json>& story);

    const StoryGalleryAccess& _access;
    Clock& _clock;
    Json _opened = Json::object();
    bool _busy = false;
    bool _started = false;
    QString _viewError;
    double _progress = 0;
    qint64 _startedAt = 0;
    std::unique_ptr<Timer> _progressTimer;
};

class StoryViewersModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(StoryViewersState)
    QML_UNCREATABLE("Made by the story viewer.")
    Q_PROPERTY(QString title READ title CONSTANT)
    // [{id, name, profileColor, avatar, viewedAt}]
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString moreText READ moreText NOTIFY changed)

public:
    StoryViewersModel(const StoryGalleryAccess& access, qint64 storyId, qint64 memberId, qint64 generation,
                      Json firstReply, QObject* parent);

    const QString& title() const { return _title; }
    QVariantList rows() const;
    const std::vector<Json>& rowMaps() const { return _rows; }
    bool hasMore() const { return _next.has_value(); }
    bool loading() const { return _loading; }
    QString moreText() const;

    Q_INVOKABLE void loadMore();
    QCoro::Task<void> loadingMore();
    // The sheet closed: its pages go with it, and a page still loading is dropped when it arrives.
    Q_INVOKABLE void release() { deleteLater(); }

signals:
    void changed();

private:
    const StoryGalleryAccess& _access;
    qint64 _storyId;
    qint64 _memberId;
    qint64 _generation;
    QString _title;
    std::vector<Json> _rows;
    std::optional<qint64> _next;
    bool _loading = false;
    QString _error;
};

} // namespace qv::conversations::stories
