#pragma once
// The study section's panel: the member's classes or one open class with its subjects and topics, and
// every study dialog it opens. One panel per showing of the section: it starts the session's study store
// afresh, and when it goes no load in flight changes anything and its dialogs are removed.
#include "state/list_models/study_list_models.h"
#include "ui/study/study_access.h"
#include "ui/study/study_dialogs.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

class QvRoute;

namespace qv::study {

class StudyPanelModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(StudyPanelState)
    // The open class's name and description, empty when none (the view shows its own texts then).
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool classOpen READ classOpen NOTIFY changed)
    Q_PROPERTY(bool isOwner READ isOwner NOTIFY changed)
    Q_PROPERTY(bool canWrite READ canWrite NOTIFY changed)
    Q_PROPERTY(bool canReorder READ canReorder NOTIFY changed)
    Q_PROPERTY(QObject* classes READ classes CONSTANT)
    Q_PROPERTY(QObject* subjects READ subjects CONSTANT)
    // The study invitation the home window hands over (a link or a code), taken up once per text.
    Q_PROPERTY(QString initialInvite READ initialInvite WRITE setInitialInvite NOTIFY initialInviteChanged)
public:
    explicit StudyPanelModel(QObject* parent = nullptr);
    StudyPanelModel(const StudyAccess& access, QObject* parent);
    ~StudyPanelModel() override;

    QString title() const;
    QString subtitle() const;
    bool loading() const;
    QString error() const;
    bool classOpen() const;
    bool isOwner() const;
    bool canWrite() const;
    bool canReorder() const;
    QObject* classes() const { return _classes; }
    QObject* subjects() const { return _subjects; }
    QString initialInvite() const { return _initialInvite; }
    void setInitialInvite(const QString& text);
    qint64 classId() const;
    bool mounted() const;

    Q_INVOKABLE void showClasses();
    Q_INVOKABLE void openClass(qint64 classId);
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void newClass() { editClass(false); }
    Q_INVOKABLE void editClass(bool editing = true);
    Q_INVOKABLE void deleteClass();
    Q_INVOKABLE void leaveClass();
    Q_INVOKABLE void editSubject(qint64 subjectId);
    Q_INVOKABLE void deleteSubject(qint64 subjectId);
    Q_INVOKABLE void editTopic(qint64 subjectId, qint64 topicId);
    Q_INVOKABLE void deleteTopic(qint64 subjectId, qint64 topicId);
    Q_INVOKABLE void openPdf(qint64 topicId);
    Q_INVOKABLE void review(qint64 topicId);
    Q_INVOKABLE void join();
    Q_INVOKABLE void invite();
    Q_INVOKABLE void members();
    Q_INVOKABLE void reorder();
    // The view opened `state`'s dialog as `route`: each closes the other.
    Q_INVOKABLE void track(QvRoute* route, QObject* state);
    Q_INVOKABLE bool topicExpanded(const QString& key) const { return _expanded.contains(key); }
    Q_INVOKABLE void setTopicExpanded(const QString& key, bool expanded);
    // The text cut to `max` characters (code points).
    Q_INVOKABLE QString limited(const QString& text, int max) const;

    QCoro::Task<void> load(std::optional<qint64> classId);
    QCoro::Task<void> joining(QString initial);
    QCoro::Task<void> openingInitialInvite();
    QCoro::Task<void> openingPdf(qint64 topicId);
    QCoro::Task<void> inviting();
    QCoro::Task<void> reordering();
    QCoro::Task<void> editingTopic(qint64 subjectId, qint64 topicId);

signals:
    void changed();
    void initialInviteChanged();
    // The view opens the dialog of `kind` ("form", "topic", "review", "invite", "members", "order") for `state`.
    void dialogRequested(const QString& kind, QObject* state);
    // The initial invitation was taken up (joined or dismissed): the home window forgets it.
    void inviteHandled(const QString& invite);

private:
    void storeChanged();
    QCoro::Task<void> show(QString kind, StudyDialogState* state);
    void showForm(QString title, QString intro, std::vector<StudyFormState::Field> fields, StudyFormState::Save save,
                  QString button);
    void confirm(QString title, QString message, std::function<QCoro::Task<void>()> action);
    StudyRequest requester() const;
    std::optional<Json> subjectOf(qint64 subjectId) const;
    std::optional<Json> topicOf(qint64 topicId, qint64* subjectId = nullptr) const;
    void closeDialogs();

    StudyAccess _access;
    QPointer<StudyStore> _store;
    qint64 _mark = 0;
    StudyClassListModel* _classes;
    StudySubjectListModel* _subjects;
    QString _initialInvite;
    bool _initialBusy = false;
    QSet<QString> _expanded;
    QList<QPointer<QvRoute>> _routes;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace qv::study
