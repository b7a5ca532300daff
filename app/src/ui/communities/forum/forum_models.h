#pragma once
// The server forum's view-models: the forum body of a forum channel (its threads a page at a time), the
// thread view (the first message and the replies loaded forwards from a cursor, the reply box, the thread's
// options) and the subject editor (creating a thread or editing one's own). Each takes the member and the
// session generation when it starts and the forum channel it belongs to; every result that arrives once the
// member, the session or the open room moved is dropped, and the screen then shows its notice.
#include "state/list_models/keyed_list_model.h"
#include "ui/communities/forum/forum_access.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace qv::communities {

// The threads shown by the forum body, in the order received (a repeated id shows twice).
class ForumThreadListModel : public qv::KeyedListModel
{
    Q_OBJECT
public:
    explicit ForumThreadListModel(QObject* parent = nullptr);
    void show(const std::vector<Json>& threads, const ForumAccess& access);
};

// The replies of the thread view, sorted by id; keyed by id so that a reply keeps its body state.
class ForumPostListModel : public qv::KeyedListModel
{
    Q_OBJECT
public:
    explicit ForumPostListModel(QObject* parent = nullptr);
    void show(const std::vector<Json>& posts, const ForumAccess& access);
};

// What the subject editor asks of the screen that opened it: the access, the member, the target's fields
// and the opener's permission check; an edit also hands a copy of the thread.
class ForumEditorOpener
{
public:
    virtual ~ForumEditorOpener() = default;
    virtual const ForumAccess& editorAccess() const = 0;
    virtual qint64 editorOwner() const = 0;
    virtual Json editorScope() const = 0;
    virtual bool editorMayContinue() const = 0;
    virtual std::optional<Json> editorThread() const = 0;
};

// The forum body of a forum channel (QML ServerForumState).
class ServerForumModel : public QObject, public ForumEditorOpener
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ServerForumState)
    Q_PROPERTY(QObject* controller READ controller WRITE setController NOTIFY changed)
    Q_PROPERTY(bool current READ current NOTIFY changed)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY changed)
    Q_PROPERTY(bool roomCanPost READ roomCanPost NOTIFY changed)
    Q_PROPERTY(QString roomName READ roomName NOTIFY changed)
    Q_PROPERTY(QVariantMap room READ roomMap NOTIFY changed)
    // "loading" (before the first result), "error", "empty" or "list".
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(bool loadingOlder READ loadingOlder NOTIFY changed)
    Q_PROPERTY(QObject* threads READ threads CONSTANT)

public:
    explicit ServerForumModel(QObject* parent = nullptr);
    ServerForumModel(ForumAccess access, QObject* parent = nullptr);
    ~ServerForumModel() override;

    QObject* controller() const { return _controller; }
    void setController(QObject* controller);
    bool current() const;
    bool canCreate() const;
    bool roomCanPost() const { return _room.canPostForum; }
    QString roomName() const { return _room.name; }
    QVariantMap roomMap() const;
    QString phase() const;
    QString errorText() const { return _error; }
    bool hasMore() const { return _hasMore; }
    bool loadingOlder() const { return _loadingOlder; }
    ForumThreadListModel* threads() const { return _threads; }
    const std::vector<Json>& shownThreads() const { return _shown; }
    const ForumRoomRef& room() const { return _room; }

    // Takes the member, the session and the open room (once) and loads the first page when current.
    Q_INVOKABLE void open();
    // The view is gone: nothing that arrives later changes anything.
    Q_INVOKABLE void dispose();
    Q_INVOKABLE void refresh();
    // The page older than the last thread shown.
    Q_INVOKABLE void next();
    Q_INVOKABLE void openThread(qint64 id);
    // The thread dialog closed: the list loads again from the first page.
    Q_INVOKABLE void threadClosed();
    Q_INVOKABLE void create();
    // The subject editor closed with the server's reply (undefined when closed otherwise).
    Q_INVOKABLE void editorClosed(const QVariant& reply);

    const ForumAccess& editorAccess() const override { return _access; }
    qint64 editorOwner() const override { return _owner; }
    Json editorScope() const override { return scope(); }
    bool editorMayContinue() const override { return canCreate(); }
    std::optional<Json> editorThread() const override { return std::nullopt; }

    Json scope() const;

signals:
    void changed();
    // The screen shows the thread view for this thread, then calls threadClosed.
    void threadRequested(qint64 threadId);
    // The screen shows the subject editor for a creation, then calls editorClosed.
    void editorRequested();
    // A transient bar.
    void notice(const QString& text);

private:
    QCoro::Task<void> loadFirst(int serial);
    QCoro::Task<void> loadOlder(std::vector<Json> shown);
    void show(std::vector<Json> threads, bool hasMore);

    ForumAccess _access;
    QPointer<QObject> _controller;
    ForumThreadListModel* _threads;
    bool _opened = false;
    bool _mounted = true;
    qint64 _owner = 0;
    qint64 _revision = 0;
    ForumRoomRef _room;
    bool _started = false;
    bool _haveResult = false;
    std::vector<Json> _shown;
    bool _hasMore = false;
    QString _error;
    bool _loadingOlder = false;
    int _generation = 0;
    // Which load's result the content shows: raised by every refresh and older page that lands.
    int _dataSerial = 0;
};

// The thread view (QML ForumThreadState).
class ForumThreadModel : public QObject, public ForumEditorOpener
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ForumThreadState)
    Q_PROPERTY(QObject* controller READ controller WRITE setController NOTIFY changed)
    // The forum channel as the forum body hands it ({"id", "type", "server_id", "name"}).
    Q_PROPERTY(QVariantMap room READ roomMap WRITE setRoomMap NOTIFY changed)
    Q_PROPERTY(qint64 threadId READ threadId WRITE setThreadId NOTIFY changed)
    Q_PROPERTY(bool current READ current NOTIFY changed)
    Q_PROPERTY(bool canPost READ canPost NOTIFY changed)
    Q_PROPERTY(bool canEdit READ canEdit NOTIFY changed)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY changed)
    Q_PROPERTY(bool hasThread READ hasThread NOTIFY changed)
    // The first message: title, content and the author line.
    Q_PROPERTY(QVariantMap subject READ subject NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed)
    Q_PROPERTY(bool deleting READ deleting NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString replyText READ replyText WRITE setReplyText NOTIFY replyTextChanged)
    Q_PROPERTY(QString deleteQuestion READ deleteQuestion NOTIFY changed)
    Q_PROPERTY(QObject* posts READ posts CONSTANT)

public:
    explicit ForumThreadModel(QObject* parent = nullptr);
    ForumThreadModel(ForumAccess access, ForumRoomRef room, qint64 threadId, QObject* parent = nullptr);
    ~ForumThreadModel() override;

    QObject* controller() const { return _controller; }
    void setController(QObject* controller);
    QVariantMap roomMap() const;
    void setRoomMap(const QVariantMap& room);
    qint64 threadId() const { return _threadId; }
    void setThreadId(qint64 id);
    bool current() const;
    bool canPost() const;
    bool canEdit() const;
    bool canDelete() const;
    bool hasThread() const { return _thread.has_value(); }
    QVariantMap subject() const;
    bool loading() const { return _loading; }
    bool sending() const { return _sending; }
    bool loadingMore() const { return _loadingMore; }
    bool deleting() const { return _deleting; }
    bool hasMore() const { return _hasMore; }
    QString errorText() const { return _error; }
    QString replyText() const { return _replyText; }
    void setReplyText(const QString& text);
    QString deleteQuestion() const;
    ForumPostListModel* posts() const { return _postRows; }
    const std::vector<Json>& heldPosts() const { return _posts; }
    const std::optional<Json>& thread() const { return _thread; }
    qint64 afterId() const { return _afterId; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void dispose();
    // A full load (the retry of the error view), or the next page of replies.
    Q_INVOKABLE void load(bool more = false);
    Q_INVOKABLE void send();
    Q_INVOKABLE void edit();
    Q_INVOKABLE void editorClosed(const QVariant& reply);
    // The options' "Supprimer le sujet": the screen asks the question, then calls deleteConfirmed.
    Q_INVOKABLE void remove();
    Q_INVOKABLE void deleteConfirmed();

    const ForumAccess& editorAccess() const override { return _access; }
    qint64 editorOwner() const override { return _owner; }
    Json editorScope() const override { return scope(); }
    bool editorMayContinue() const override { return canEdit(); }
    std::optional<Json> editorThread() const override { return _thread; }

    Json scope() const;
    // Folds a reply into the thread, the replies and (when `cursor`) the cursor.
    void merge(const Json& reply, bool cursor);

signals:
    void changed();
    void replyTextChanged();
    // The reply box's text was cleared by the model (a reply went through).
    void replyCleared();
    // After the next frame the list jumps to its end and the reply box takes the focus.
    void bottomRequested();
    void editorRequested();
    void deleteRequested();
    // The thread is gone (deleted): the dialog closes.
    void closeRequested();

private:
    QCoro::Task<void> loadNow(bool more);
    QCoro::Task<void> sendNow();
    QCoro::Task<void> deleteNow();
    void showPosts();
    void takeAccount();

    ForumAccess _access;
    QPointer<QObject> _controller;
    ForumPostListModel* _postRows;
    ForumRoomRef _room;
    qint64 _threadId = 0;
    bool _started = false;
    bool _mounted = true;
    qint64 _owner = 0;
    qint64 _revision = 0;
    std::optional<Json> _thread;
    std::vector<Json> _posts;
    bool _loading = true;
    bool _sending = false;
    bool _loadingMore = false;
    bool _deleting = false;
    bool _hasMore = false;
    qint64 _afterId = 0;
    int _generation = 0;
    QString _error;
    QString _replyText;
};

// The subject editor (QML ForumSubjectEditorState): a creation when its opener hands no thread, else an edit.
class ForumSubjectEditorModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ForumSubjectEditorState)
    Q_PROPERTY(QObject* opener READ opener WRITE setOpener NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    Q_PROPERTY(bool allowed READ allowed NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY changed)
    // The counters, in characters (code points).
    Q_PROPERTY(int titleLength READ titleLength NOTIFY changed)
    Q_PROPERTY(int contentLength READ contentLength NOTIFY changed)

public:
    explicit ForumSubjectEditorModel(QObject* parent = nullptr);
    ~ForumSubjectEditorModel() override;

    QObject* opener() const { return _openerObject; }
    void setOpener(QObject* opener);
    bool editing() const { return _editing; }
    bool allowed() const;
    bool saving() const { return _saving; }
    QString errorText() const { return _error; }
    QString title() const { return _title; }
    void setTitle(const QString& title);
    QString content() const { return _content; }
    // The boxes hold at most 120 and 12000 characters: longer input is cut there.
    void setContent(const QString& content);
    int titleLength() const;
    int contentLength() const;

    Q_INVOKABLE void save();
    Q_INVOKABLE void dispose() { _open = false; }

signals:
    void changed();
    // The save went through: the dialog closes with the server's reply.
    void finished(const QVariant& reply);

private:
    QCoro::Task<void> saveNow();
    ForumEditorOpener* openerInterface() const;

    QPointer<QObject> _openerObject;
    bool _editing = false;
    bool _open = true;
    bool _saving = false;
    QString _error;
    QString _title;
    QString _content;
};

} // namespace qv::communities
