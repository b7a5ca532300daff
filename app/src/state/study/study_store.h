#pragma once
// The study section's data for the signed-in member: the class list or the open class, the class the last
// load asked for, the load in flight and the error line. Everything lives on the server: a study panel
// starts the store afresh when it is made, loads through it, and reloads after every change; the newest
// load alone changes anything. The store sends the study actions through its own binding to the member,
// so every one carries "expected_user_id" and stops with the session.
#include "core/json.h"
#include "services/api/study/study_api.h"
#include "services/api/transport/account_binding.h"

#include <QObject>
#include <QString>

#include <exception>
#include <optional>
#include <vector>

class ApiTransport;

namespace qv {

// The text a study failure shows: a server or client message as written, a study check's own message
// (translated), anything else "Action impossible. Réessayez sans quitter votre classe.".
QString studyErrorText(std::exception_ptr failure);

class StudyStore : public QObject
{
    Q_OBJECT
public:
    StudyStore(ApiTransport& transport, qint64 memberId, QObject* parent = nullptr);

    const std::vector<Json>& classes() const { return _classes; }
    const std::optional<Json>& openClass() const { return _class; }
    std::optional<qint64> selectedClassId() const { return _selectedClassId; }
    qint64 loadGeneration() const { return _loadGeneration; }
    bool loading() const { return _loading; }
    const QString& error() const { return _error; }
    // A panel shows the store: it is set by `begin` and cleared by `end`; each panel has its own mark.
    qint64 panelMark() const { return _panelMark; }
    StudyApi& api() { return _api; }

    // A new panel: nothing of an earlier one stays; answers the panel's mark.
    qint64 begin();
    // The panel `mark` went: no load in flight touches the store any more.
    void end(qint64 mark);

    // Loads the class list (none) or one class; only the newest load applies its reply.
    QCoro::Task<void> load(std::optional<qint64> classId);
    // One study action through the member's binding; failures are thrown.
    QCoro::Task<Json> request(QString action, Json fields = Json::object());
    // Sends the action, then loads `classId`, or the class the reply names ("class"."id", else "class_id").
    QCoro::Task<void> save(QString action, Json fields, std::optional<qint64> classId = std::nullopt);

    // The order dialog's confirmed class replaces the open one when nothing moved since it was opened.
    bool applyReorderedClass(Json reordered, qint64 generation, qint64 classId);
    // The progress a marking returned becomes the topic's inside the open class.
    void replaceTopicProgress(qint64 classId, qint64 topicId, const Json& progress);
    void setError(QString text);

signals:
    void changed();

private:
    AccountBinding _binding;
    StudyApi _api;
    std::vector<Json> _classes;
    std::optional<Json> _class;
    std::optional<qint64> _selectedClassId;
    qint64 _loadGeneration = 0;
    qint64 _panelMark = 0;
    bool _loading = false;
    QString _error;
};

} // namespace qv
