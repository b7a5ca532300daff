/*
 * Holds what a study dialog has typed, chosen or received while it is on screen, and keeps the
 * outcome for the code that waits for the dialog to end. The base class carries the shared life
 * cycle: a busy flag, an error text, an optional reply and a future that completes when the dialog
 * goes. Server calls, uploads, the file picker and the clipboard come in as callables, so no state
 * here names the store or the network. To end itself a state emits closeRequested(); the panel
 * closes the route, and the ended route marks the state gone.
 */
#pragma once
// The state of every study dialog: the standard form (class, subject, join and confirmations), the topic
// editor, card review, the owner's invitations, the members and the subject order. Each is made by the
// study panel, shown by its view, and ends when its dialog is gone (`goneFuture`).
#include "core/json.h"
#include "core/shared_future.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace qv::study {

using StudyRequest = std::function<QCoro::Task<Json>(QString action, Json fields)>;

// Base of the dialog states. The object and the dialog end separately: markGone() reports that the
// dialog has left the screen, while deletion may follow later, and in between the panel still
// reads the outcome from the object.
class StudyDialogState : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(StudyDialogState)
    QML_UNCREATABLE("Made by the study panel.")
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
public:
    explicit StudyDialogState(QObject* parent = nullptr) : QObject(parent) {}
    // Completes the future for a state deleted without markGone(), so that a coroutine waiting in
    // the panel's show() does not stay suspended. After an ordinary close this is the second
    // setValue() on the same future, so that call has to tolerate repetition.
    ~StudyDialogState() override { _gone.setValue(); }

    QString error() const { return _error; }
    bool busy() const { return _busy; }
    // Derived from the future and not from a flag of its own, so it turns false at markGone() even
    // while the object lives on until its route is destroyed.
    bool open() const { return !_gone.isReady(); }
    // Returned by value: show() keeps its own handle across the wait and does not reach into this
    // object, which may be deleted by then.
    SharedFuture<void> goneFuture() const { return _gone; }
    // The dialog went (closed, dismissed or removed).
    void markGone() { _gone.setValue(); }
    // The panel reads this after the dialog has gone. Empty counts as closed without saving, and
    // then the topic editor and the subject order leave the open class as it is.
    const std::optional<Json>& result() const { return _result; }

signals:
    // One signal notifies for the error, the busy flag and the changing properties that subclasses
    // declare with it, so one emission makes the view read all of these again.
    void changed();
    // The view closes the dialog.
    void closeRequested();

protected:
    // Starts an operation: false when one is already running; otherwise busy, the error emptied.
    bool startBusy();
    void finish(Json result);
    // Takes an exception pointer, so a catch-all block can hand over std::current_exception()
    // without knowing the type.
    void setFailure(std::exception_ptr failure);

    QString _error;
    bool _busy = false;
    std::optional<Json> _result;
    SharedFuture<void> _gone;
};

// One form: a title, an optional text, fields one below the other and the save button.
class StudyFormState : public StudyDialogState
{
    Q_OBJECT
    QML_NAMED_ELEMENT(StudyFormState)
    QML_UNCREATABLE("Made by the study panel.")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString intro READ intro CONSTANT)
    Q_PROPERTY(QString buttonLabel READ buttonLabel CONSTANT)
    // [{label, lines, maxLength, initial}]; a field of 0 lines is the confirmation's message.
    Q_PROPERTY(QVariantList fields READ fields CONSTANT)
public:
    // An aggregate that the panel fills by position, as in {label, initial text, 1, 100}.
    // Reordering these members would silently change what such lists mean, above all for the two
    // strings and the two numbers.
    struct Field
    {
        QString label;
        QString initial;
        int lines = 1;
        int maxLength = 100;
    };
    using Save = std::function<QCoro::Task<void>(QStringList values)>;

    // The panel builds its confirmations with an empty field list and the message as intro; their
    // save callback ignores the values it receives.
    StudyFormState(QString title, QString intro, std::vector<Field> fields, Save save, QString buttonLabel,
                   QObject* parent = nullptr);

    QString title() const { return _title; }
    QString intro() const { return _intro; }
    QString buttonLabel() const { return _buttonLabel; }
    QVariantList fields() const;
    // Same order as the fields. The panel's callbacks read the values by index, so the order of a
    // field list and the indices used in its save callback must change together.
    const QStringList& values() const { return _values; }

    Q_INVOKABLE void setValue(int index, const QString& text);
    Q_INVOKABLE void submit();
    QCoro::Task<void> submitting();

private:
    QString _title;
    QString _intro;
    std::vector<Field> _fields;
    QStringList _values;
    // Refuses input by throwing, for example StudyFormatError when a required name is blank, so a
    // task that ends normally means the values were accepted.
    Save _save;
    QString _buttonLabel;
};

// Edits one topic, new or existing, with its kind, question cards and document. What is typed
// stays here until it is submitted; the panel reloads the class afterwards when a result is
// present.
class StudyTopicEditorState : public StudyDialogState
{
    Q_OBJECT
    QML_NAMED_ELEMENT(StudyTopicEditorState)
    QML_UNCREATABLE("Made by the study panel.")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString topicTitle READ topicTitle CONSTANT)
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    // [{question, answer}] as they were when the list last changed shape.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY cardsChanged)
    Q_PROPERTY(bool canRemoveCard READ canRemoveCard NOTIFY cardsChanged)
    Q_PROPERTY(bool canAddCard READ canAddCard NOTIFY cardsChanged)
    // The picked file's name, the stored document's name, or empty.
    Q_PROPERTY(QString documentName READ documentName NOTIFY changed)
public:
    using Upload = std::function<QCoro::Task<Json>(qint64 classId, QString filePath)>;
    using Pick = std::function<QCoro::Task<std::optional<QString>>()>;

    // An empty topic means a new one. The class and subject ids are fixed here, so the editor
    // keeps its target even if another class is opened behind it.
    StudyTopicEditorState(qint64 classId, qint64 subjectId, std::optional<Json> topic, Upload upload, Pick pick,
                          StudyRequest request, QObject* parent = nullptr);

    QString title() const;
    QString topicTitle() const { return _topicTitle; }
    QString kind() const { return _kind; }
    QVariantList cards() const;
    // True from two cards on, so a removal guarded by it leaves at least one card in the list.
    bool canRemoveCard() const { return _cards.size() >= 2; }
    // False at 300 cards. With 299 one more is allowed, so additions guarded by it stop at exactly
    // 300.
    bool canAddCard() const { return _cards.size() < 300; }
    QString documentName() const;
    const QString& pickedFile() const { return _pickedFile; }

    // Emits nothing, because topicTitle is declared CONSTANT: the view reads it for the initial
    // text, and after that text flows only from the input field to the state.
    Q_INVOKABLE void setTopicTitle(const QString& text) { _topicTitle = text; }
    Q_INVOKABLE void setKind(const QString& kind);
    Q_INVOKABLE void setQuestion(int index, const QString& text);
    Q_INVOKABLE void setAnswer(int index, const QString& text);
    Q_INVOKABLE void addCard();
    Q_INVOKABLE void removeCard(int index);
    Q_INVOKABLE void pick();
    Q_INVOKABLE void submit();
    QCoro::Task<void> picking();
    QCoro::Task<void> submitting();

signals:
    // Kept apart from changed(), so that a new busy flag, kind or document name does not make the
    // view read the card list again while someone is typing in it.
    void cardsChanged();

private:
    qint64 _classId;
    qint64 _subjectId;
    std::optional<Json> _topic;
    Upload _upload;
    Pick _pick;
    StudyRequest _request;
    QString _topicTitle;
    QString _kind;
    std::vector<std::pair<QString, QString>> _cards;
    QString _pickedFile;
    QString _pickedName;
};

// Runs a review or quiz over a deck. The position walks the session and not the deck: with 10
// cards and 4 in the session, cardCount is 10, sessionCount is 4, and no card is current once the
// position reaches 4.
class StudyReviewState : public StudyDialogState
{
    Q_OBJECT
    QML_NAMED_ELEMENT(StudyReviewState)
    QML_UNCREATABLE("Made by the study panel.")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool progressAvailable READ progressAvailable NOTIFY changed)
    Q_PROPERTY(double progressValue READ progressValue NOTIFY changed)
    Q_PROPERTY(int knownCount READ knownCount NOTIFY changed)
    Q_PROPERTY(int cardCount READ cardCount CONSTANT)
    Q_PROPERTY(bool quiz READ quiz NOTIFY changed)
    Q_PROPERTY(bool includeKnown READ includeKnown NOTIFY changed)
    // "allKnown", "finished" or "card".
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(int position READ position NOTIFY changed)
    Q_PROPERTY(int sessionCount READ sessionCount NOTIFY changed)
    Q_PROPERTY(int sessionTotal READ sessionTotal NOTIFY changed)
    Q_PROPERTY(int score READ score NOTIFY changed)
    Q_PROPERTY(QString question READ question NOTIFY changed)
    Q_PROPERTY(QString answer READ answer NOTIFY changed)
    Q_PROPERTY(bool answerShown READ answerShown NOTIFY changed)
    Q_PROPERTY(bool checked READ checked NOTIFY changed)
    Q_PROPERTY(bool correct READ correct NOTIFY changed)
    Q_PROPERTY(QString typed READ typed WRITE setTyped NOTIFY changed)
public:
    using Mark = std::function<QCoro::Task<Json>(QString cardKey, bool known)>;

    // The progress must be a JSON object, empty when nothing is recorded yet. The mark callback
    // returns the topic's new progress object or throws, so its value can replace the old progress
    // whole.
    StudyReviewState(QString title, std::vector<Json> cards, Json progress, Mark mark, QObject* parent = nullptr);

    QString title() const { return _title; }
    bool progressAvailable() const;
    double progressValue() const;
    int knownCount() const;
    int cardCount() const { return static_cast<int>(_cards.size()); }
    bool quiz() const { return _quiz; }
    bool includeKnown() const { return _includeKnown; }
    QString phase() const;
    int position() const { return _position; }
    int sessionCount() const { return static_cast<int>(_session.size()); }
    int sessionTotal() const { return _sessionTotal; }
    int score() const { return _score; }
    QString question() const;
    QString answer() const;
    bool answerShown() const { return _answerShown; }
    bool checked() const { return _checked; }
    bool correct() const;
    QString typed() const { return _typed; }
    void setTyped(const QString& text);
    const std::vector<int>& session() const { return _session; }

    Q_INVOKABLE void toggleAnswer();
    Q_INVOKABLE void next();
    Q_INVOKABLE void check();
    Q_INVOKABLE void restart(bool quiz, bool includeKnown);
    Q_INVOKABLE void markKnown(bool known);
    QCoro::Task<void> marking(bool known);

signals:
    // The typed answer's field gives up the keyboard.
    void focusReleased();

private:
    void clearAnswer();
    // With 3 cards in the session, positions 0 to 2 have a card and 3 is past the end; an empty
    // session has none even at 0. Code that reads the session at the position needs this test
    // first.
    bool cardIsCurrent() const { return _position < static_cast<int>(_session.size()); }

    QString _title;
    std::vector<Json> _cards;
    Json _progress;
    Mark _mark;
    std::vector<int> _session;
    int _sessionTotal = 0;
    int _position = 0;
    int _score = 0;
    bool _quiz = false;
    bool _answerShown = false;
    bool _checked = false;
    bool _includeKnown = false;
    QString _typed;
};

class StudyInviteState : public StudyDialogState
{
    Q_OBJECT
    QML_NAMED_ELEMENT(StudyInviteState)
    QML_UNCREATABLE("Made by the study panel.")
    // [{id, uses, expires}] without the revoked ones.
    Q_PROPERTY(QVariantList invites READ invites NOTIFY changed)
    Q_PROPERTY(QString link READ link NOTIFY changed)
    Q_PROPERTY(QString code READ code NOTIFY changed)
public:
    // The class is only read during construction and no reference to it is kept, since the panel
    // passes the store's open class, which a later load may replace.
    StudyInviteState(qint64 classId, const Json& klass, QUrl serverBase, StudyRequest request,
                     std::function<void(const QString&)> copy, QObject* parent = nullptr);

    QVariantList invites() const;
    QString link() const { return _link; }
    QString code() const { return _code; }
    // Tells the panel, once the dialog has gone, whether the class has to be loaded again. This
    // dialog can carry out several operations before it closes, so one final result would not be
    // enough.
    bool changedSomething() const { return _changed; }

    Q_INVOKABLE void create();
    Q_INVOKABLE void copy();
    Q_INVOKABLE void revoke(qint64 inviteId);
    QCoro::Task<void> creating();
    QCoro::Task<void> revoking(qint64 inviteId);

private:
    qint64 _classId;
    std::vector<Json> _invites;
    QUrl _serverBase;
    StudyRequest _request;
    std::function<void(const QString&)> _copy;
    QString _link;
    QString _code;
    qint64 _lastCreated = 0;
    bool _changed = false;
};

class StudyMembersState : public StudyDialogState
{
    Q_OBJECT
    QML_NAMED_ELEMENT(StudyMembersState)
    QML_UNCREATABLE("Made by the study panel.")
    // [{userId, name, editable, role, label}] in the server's order.
    Q_PROPERTY(QVariantList members READ members NOTIFY changed)
public:
    // The reload callback comes from the panel, which reopens the class with it; it does nothing
    // once the panel is gone or no longer mounted.
    StudyMembersState(qint64 classId, const Json& klass, StudyRequest request, std::function<void()> reload,
                      QObject* parent = nullptr);

    QVariantList members() const;
    Q_INVOKABLE void setRole(qint64 userId, const QString& role);
    QCoro::Task<void> changingRole(qint64 userId, QString role);

private:
    qint64 _classId;
    // Has no default value, so the constructor has to set it.
    bool _owner;
    std::vector<Json> _members;
    StudyRequest _request;
    std::function<void()> _reload;
};

class StudySubjectOrderState : public StudyDialogState
{
    Q_OBJECT
    QML_NAMED_ELEMENT(StudySubjectOrderState)
    QML_UNCREATABLE("Made by the study panel.")
    // [{id, key, label}] in the current order.
    Q_PROPERTY(QVariantList subjects READ subjects NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
public:
    // Takes its own copy of the subjects, so moves do not touch the open class. Only the reply
    // left in result() reaches the store, through the panel.
    StudySubjectOrderState(qint64 classId, std::vector<Json> subjects, StudyRequest request, QObject* parent = nullptr);

    QVariantList subjects() const;
    bool orderChanged() const;
    // Depends on both the busy flag and the order, so changed() has to be emitted when either of
    // them changes, or the save button keeps its old state.
    bool canSave() const { return !_busy && orderChanged(); }

    Q_INVOKABLE void move(int from, int to);
    Q_INVOKABLE void save();
    QCoro::Task<void> saving();

signals:
    // The list goes back to its top so that the error is seen.
    void scrollToTop();

private:
    qint64 _classId;
    std::vector<Json> _subjects;
    std::vector<qint64> _initialIds;
    StudyRequest _request;
};

} // namespace qv::study
