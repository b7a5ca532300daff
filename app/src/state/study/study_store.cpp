/*
 * Holds the class list or the open class for the study panel and reloads it from the server after
 * a change. Two counters decide whether a reply still matters: _loadGeneration, raised by each
 * load, and _panelMark; begin and end raise both. A save waits for its action, checks the mark,
 * then goes through load, which checks the generation before it stores anything. Failures of load
 * end up in _error as text, whereas those of request and save reach the caller.
 */
#include "state/study/study_store.h"

#include "core/stale_guard.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "services/api/qv_api_exception.h"
#include "state/study/study_rules.h"

#include <QPointer>

namespace qv {

namespace {

const char* const kStudyFallback = QV_TR_KEY("Action impossible. Réessayez sans quitter votre classe.");

// A "class" object with an id wins, then "class_id"; {"class": {"id": "12"}} gives 12. A "class"
// that is neither null nor an object throws, and a reply naming no class gives 0.
qint64 studyReplyClassId(const Json& reply)
{
    const Json klass = reply.is_object() ? reply.value("class", Json()) : Json();
    if (!klass.is_null() && !klass.is_object())
        throw study::StudyFormatError(QString::fromUtf8(kStudyFallback));
    if (klass.is_object() && klass.contains("id"))
        return study::studyId(klass["id"]);
    return reply.is_object() ? study::studyId(reply.value("class_id", Json())) : 0;
}

} // namespace

QString studyErrorText(std::exception_ptr failure)
{
    try {
        // Rethrowing a null exception_ptr is undefined, so a null failure skips to the fallback
        // text.
        if (failure)
            std::rethrow_exception(failure);
    } catch (const QvApiException& error) {
        return error.message();
    } catch (const study::StudyFormatError& error) {
        return AppLanguage::current().text(error.key());
    } catch (...) {
    }
    return AppLanguage::current().text(QString::fromUtf8(kStudyFallback));
}

// _binding has to stay declared before _api, which is constructed from it.
StudyStore::StudyStore(ApiTransport& transport, qint64 memberId, QObject* parent)
    : QObject(parent), _binding(transport, memberId, [] { return true; }), _api(_binding)
{
}

qint64 StudyStore::begin()
{
    // Raising both counters makes loads and saves of the earlier panel stale before the data is
    // cleared.
    ++_loadGeneration;
    ++_panelMark;
    _classes.clear();
    _class.reset();
    _selectedClassId.reset();
    _loading = false;
    _error.clear();
    emit changed();
    return _panelMark;
}

void StudyStore::end(qint64 mark)
{
    // A panel that closes late must not stop its successor: if A got mark 1 and B then got 2,
    // end(1) does nothing.
    if (mark != _panelMark)
        return;
    ++_loadGeneration;
    ++_panelMark;
    _loading = false;
}

QCoro::Task<void> StudyStore::load(std::optional<qint64> classId)
{
    const qint64 generation = ++_loadGeneration;
    _loading = true;
    // Set before the reply arrives, while the class shown earlier stays in _class; if the load
    // fails, that older data remains beside the error.
    _selectedClassId = classId;
    _error.clear();
    emit changed();
    StaleGuard guard(this);
    guard.key([this] { return _loadGeneration; });
    std::exception_ptr failure;
    try {
        QCoro::Task<Json> sent = classId ? _api.studyClass(*classId) : _api.classes();
        const Json reply = co_await std::move(sent);
        if (guard.stillCurrent()) {
            if (!classId) {
                _class.reset();
                _classes = study::studyMaps(reply.is_object() ? reply.value("classes", Json()) : Json());
            } else {
                const Json klass = reply.is_object() ? reply.value("class", Json()) : Json();
                // Caught just below like a server failure, so it too becomes the error line.
                if (!klass.is_object())
                    throw study::StudyFormatError(QString::fromUtf8(kStudyFallback));
                _class = klass;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The guard is asked first, so _loadGeneration is not read once the store is gone. A
    // superseded load leaves _loading alone, as it now belongs to the newer one.
    if (!guard.stillCurrent() || generation != _loadGeneration)
        co_return;
    if (failure)
        _error = studyErrorText(failure);
    _loading = false;
    emit changed();
}

QCoro::Task<Json> StudyStore::request(QString action, Json fields)
{
    QCoro::Task<Json> sent = _api.send(std::move(action), std::move(fields));
    co_return co_await sent;
}

QCoro::Task<void> StudyStore::save(QString action, Json fields, std::optional<qint64> classId)
{
    StaleGuard guard(this);
    const qint64 mark = _panelMark;
    guard.key([this] { return _panelMark; });
    QCoro::Task<Json> sent = request(std::move(action), std::move(fields));
    const Json reply = co_await std::move(sent);
    // The change has been sent either way; only the reload is skipped, when the panel changed
    // meanwhile or none was ever begun (mark 0).
    if (!guard.stillCurrent() || mark == 0)
        co_return;
    // The reply is examined only when the caller gave no class, so a malformed "class" throws only
    // then.
    const qint64 target = classId ? *classId : studyReplyClassId(reply);
    QCoro::Task<void> loading = load(target);
    co_await std::move(loading);
}

bool StudyStore::applyReorderedClass(Json reordered, qint64 generation, qint64 classId)
{
    // A dialog opened at generation 5 is refused once another load has made it 6, even for the
    // same class.
    if (generation != _loadGeneration || _selectedClassId != std::optional<qint64>(classId) || !reordered.is_object())
        return false;
    _class = std::move(reordered);
    _error.clear();
    emit changed();
    return true;
}

void StudyStore::replaceTopicProgress(qint64 classId, qint64 topicId, const Json& progress)
{
    // Compared through studyId, so an id sent as "12" matches 12.
    if (!_class || study::studyId(_class->value("id", Json())) != classId)
        return;
    Json& subjects = (*_class)["subjects"];
    if (!subjects.is_array())
        return;
    // The loops take references because the topic is edited in place inside _class.
    for (Json& subject : subjects) {
        if (!subject.is_object() || !subject.contains("topics") || !subject["topics"].is_array())
            continue;
        for (Json& topic : subject["topics"])
            if (topic.is_object() && study::studyId(topic.value("id", Json())) == topicId)
                topic["progress"] = progress;
    }
    emit changed();
}

// The text stays until begin, a new load or an accepted reorder clears it.
void StudyStore::setError(QString text)
{
    _error = std::move(text);
    emit changed();
}

} // namespace qv
