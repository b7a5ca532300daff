#include "ui/communities/feature_editor_model.h"

#include "core/detached_task.h"
#include "core/text_cut.h"
#include "core/log.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace qv::communities {

namespace {

const QStringList kTagIconExtensions{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                     QStringLiteral("webp"), QStringLiteral("gif")};
constexpr qint64 kTagIconBytes = 1048576;

// A failure of the editor's own checks.
struct FeatureCheckFailure : std::runtime_error
{
    explicit FeatureCheckFailure(const QString& text) : std::runtime_error(text.toStdString()) {}
};

} // namespace

// The editor's own failures are keys: the dialog translates the error it shows.
const QString FeatureEditorModel::accountChangedBefore =
    QStringLiteral(QV_TR_KEY("Le compte actif a changé. Rouvrez cette fenêtre."));
const QString FeatureEditorModel::accountChangedAfter = QStringLiteral(QV_TR_KEY("Le compte actif a changé."));

FeatureEditorModel::FeatureEditorModel(QObject* parent) : QObject(parent), _access(CommunityAccess::defaultAccess()) {}

FeatureEditorModel::FeatureEditorModel(CommunityAccess access, QString feature, QVariantMap server, QObject* parent)
    : QObject(parent), _access(std::move(access)), _feature(std::move(feature)), _server(std::move(server))
{
}

FeatureEditorModel::~FeatureEditorModel()
{
    _shown = false;
}

void FeatureEditorModel::setFeature(const QString& feature)
{
    if (_opened || feature == _feature)
        return;
    _feature = feature;
    emit changed();
}

void FeatureEditorModel::setServer(const QVariantMap& server)
{
    if (_opened)
        return;
    _server = server;
    emit changed();
}

QString FeatureEditorModel::mode() const
{
    return _server.isEmpty() ? QStringLiteral("tagChoice") : QStringLiteral("serverTag");
}

QString FeatureEditorModel::title() const
{
    return _server.isEmpty() ? QStringLiteral(QV_TR_KEY("Votre tag de serveur")) : QStringLiteral(QV_TR_KEY("Tag du serveur"));
}

QString FeatureEditorModel::saveText() const
{
    return QStringLiteral(QV_TR_KEY("Enregistrer"));
}

QString FeatureEditorModel::iconButtonText() const
{
    return _mediaPath.isEmpty() ? QStringLiteral(QV_TR_KEY("Choisir une icône · 1 Mo maximum")) : QStringLiteral(QV_TR_KEY("Remplacer l’icône"));
}

void FeatureEditorModel::setLabel(const QString& label)
{
    // The field holds at most 8 characters, as it counts them.
    const QString cut = qv::cutCodePoints(label, 8);
    if (_busy || cut == _label)
        return;
    _label = cut;
    emit changed();
}

void FeatureEditorModel::setAllowJoin(bool allow)
{
    if (_busy || allow == _allowJoin)
        return;
    _allowJoin = allow;
    emit changed();
}

void FeatureEditorModel::setSelectedServerId(qint64 id)
{
    if (_busy || id == _selectedServerId)
        return;
    _selectedServerId = id;
    emit changed();
}

QVariantList FeatureEditorModel::choices() const
{
    QVariantList rows{QVariantMap{{QStringLiteral("text"), QStringLiteral(QV_TR_KEY("Aucun tag"))}, {QStringLiteral("value"), 0}}};
    for (const Json& tag : _tags) {
        const QString text = qv::models::textOf(tag, "label") + QStringLiteral(" · ") + qv::models::textOf(tag, "server_name");
        const std::optional<qint64> id = qvNullableInt(qv::models::field(tag, "server_id"));
        rows.append(QVariantMap{{QStringLiteral("text"), text}, {QStringLiteral("value"), id.value_or(0)}});
    }
    return rows;
}

int FeatureEditorModel::choiceIndex() const
{
    const QVariantList rows = choices();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].toMap().value(QStringLiteral("value")).toLongLong() == _selectedServerId)
            return i;
    }
    return 0;
}

bool FeatureEditorModel::current() const
{
    if (!_shown)
        return false;
    const std::optional<qint64> member = _access.memberId ? _access.memberId() : std::nullopt;
    const qint64 generation = _access.sessionGeneration ? _access.sessionGeneration() : 0;
    return member.value_or(0) == _owner && generation == _revision;
}

void FeatureEditorModel::open()
{
    if (_opened)
        return;
    _opened = true;
    _owner = _access.memberId ? _access.memberId().value_or(0) : 0;
    _revision = _access.sessionGeneration ? _access.sessionGeneration() : 0;
    if (_access.watch)
        _access.watch(this, [this] { accountChanged(); });
    qv::startQuietly(load(), "feature editor load", lcUi());
}

void FeatureEditorModel::accountChanged()
{
    if (!_shown || current())
        return;
    // After the current frame, and only if the change still holds.
    QTimer::singleShot(0, this, [this] {
        if (_shown && !current())
            emit removeRequested();
    });
}

void FeatureEditorModel::fail(std::exception_ptr failure)
{
    if (!_shown)
        return;
    _error = communityFailureText(failure);
    emit changed();
}

QCoro::Task<Json> FeatureEditorModel::request(QString action, Json fields)
{
    if (!current())
        throw QvApiException(accountChangedBefore);
    if (!fields.is_object())
        fields = Json::object();
    fields["expected_user_id"] = _owner;
    const QPointer<FeatureEditorModel> self(this);
    Json reply = co_await _access.action(std::move(action), std::move(fields));
    if (!self || !self->current())
        throw QvApiException(accountChangedAfter);
    co_return reply.is_object() ? reply : Json::object();
}

// The end of every request: nothing once the editor is gone or hidden; else its error, if any, and not busy.
void FeatureEditorModel::finish(const QPointer<FeatureEditorModel>& self, const std::exception_ptr& failure)
{
    if (!self || !self->_shown)
        return;
    if (failure)
        self->_error = communityFailureText(failure);
    self->_busy = false;
    emit self->changed();
}

QCoro::Task<void> FeatureEditorModel::load()
{
    const QPointer<FeatureEditorModel> self(this);
    std::exception_ptr failure;
    try {
        if (mode() == u"serverTag") {
            // The server's own tag comes with its entry: nothing to ask.
            const Json tag = qv::models::mapOrEmpty(qv::models::field(variantToJson(_server), "server_tag"));
            const Json& icon = qv::models::field(tag, "icon_path");
            _mediaPath = icon.is_string() ? toQString(icon) : QString();
            _allowJoin = qvBool(qv::models::field(tag, "allow_join"));
            const Json& label = qv::models::field(tag, "label");
            _label = label.is_string() ? toQString(label) : QString();
        } else {
            const Json reply = co_await request(QStringLiteral("profile_server_tags"), Json::object());
            if (!self)
                co_return;
            self->_tags = qv::models::mapList(qv::models::field(reply, "tags"));
            const Json selected = qv::models::mapOrEmpty(qv::models::field(reply, "selected"));
            self->_selectedServerId = qvInt(qv::models::field(selected, "server_id"));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    finish(self, failure);
}

QCoro::Task<void> FeatureEditorModel::run(std::function<QCoro::Task<void>()> operation)
{
    if (_busy)
        co_return;
    const QPointer<FeatureEditorModel> self(this);
    _busy = true;
    _error.clear();
    emit changed();
    std::exception_ptr failure;
    try {
        co_await operation();
    } catch (...) {
        failure = std::current_exception();
    }
    finish(self, failure);
}

void FeatureEditorModel::save()
{
    qv::startQuietly(run([this] { return saveNow(); }), "feature editor save", lcUi());
}

QCoro::Task<void> FeatureEditorModel::saveNow()
{
    const QPointer<FeatureEditorModel> self(this);
    if (mode() == u"serverTag") {
        Json tag = Json::object();
        tag["label"] = toStd(_label.trimmed());
        tag["icon_path"] = toStd(_mediaPath);
        tag["allow_join"] = _allowJoin;
        Json fields = Json::object();
        fields["server_id"] = qvInt(qv::models::field(variantToJson(_server), "id"));
        fields["server_tag"] = std::move(tag);
        co_await request(QStringLiteral("update_server_settings"), std::move(fields));
    } else {
        Json fields = Json::object();
        fields["server_id"] = _selectedServerId;
        co_await request(QStringLiteral("select_server_tag"), std::move(fields));
    }
    if (!self)
        co_return;
    if (self->_access.refreshAll)
        co_await self->_access.refreshAll();
    if (self && self->current())
        emit self->saved();
}

void FeatureEditorModel::pick()
{
    qv::startQuietly(run([this] { return pickNow(); }), "feature editor pick", lcUi());
}

QCoro::Task<void> FeatureEditorModel::pickNow()
{
    // Only the server's tag takes a picture here.
    if (mode() != u"serverTag" || !_access.pickFiles)
        co_return;
    const QPointer<FeatureEditorModel> self(this);
    const std::vector<std::optional<QString>> picked = co_await _access.pickFiles(kTagIconExtensions);
    if (!self || !self->current() || picked.empty())
        co_return;
    if (picked.size() > 1)
        throw FeatureCheckFailure(QStringLiteral(QV_TR_KEY("Choisissez un seul fichier.")));
    if (!picked.front())
        co_return;
    const QString path = *picked.front();
    if (QFileInfo(path).size() > kTagIconBytes)
        throw FeatureCheckFailure(QStringLiteral(QV_TR_KEY("Maximum 1 Mo.")));
    const QString stored = co_await self->_access.uploadMedia(path, false, self->_owner);
    if (self && self->current()) {
        self->_mediaPath = stored;
        emit self->changed();
    }
}

void FeatureEditorModel::removeIcon()
{
    if (_busy || _mediaPath.isEmpty())
        return;
    _mediaPath.clear();
    emit changed();
}

} // namespace qv::communities
