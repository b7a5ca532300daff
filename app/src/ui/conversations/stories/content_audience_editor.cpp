#include "ui/conversations/stories/content_audience_editor.h"

#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "ui/conversations/stories/story_gallery_access.h"

#include <QVariantMap>

#include <algorithm>

namespace qv::conversations::stories {

namespace {

struct AudienceChoice
{
    const char* value;
    const char* label;
};

constexpr AudienceChoice kAudienceChoices[] = {
    {"friends", QV_TR_KEY("Amis uniquement")},
    {"servers", QV_TR_KEY("Serveurs sélectionnés")},
    {"friends_and_servers", QV_TR_KEY("Amis et serveurs sélectionnés")},
};

} // namespace

ContentAudienceEditorModel::ContentAudienceEditorModel(const StoryGalleryAccess& access, QObject* parent)
    : QObject(parent), _access(access)
{
    if (_access.watch)
        _access.watch(this, [this] { emit changed(); });
}

bool ContentAudienceEditorModel::shown() const
{
    return _access.contentAudiences && _access.contentAudiences();
}

QVariantList ContentAudienceEditorModel::choices() const
{
    QVariantList list;
    for (const AudienceChoice& choice : kAudienceChoices)
        list.append(QVariantMap{{QStringLiteral("value"), QString::fromLatin1(choice.value)},
                                {QStringLiteral("label"), QString::fromUtf8(choice.label)}});
    return list;
}

int ContentAudienceEditorModel::choiceIndex() const
{
    for (int i = 0; i < int(std::size(kAudienceChoices)); ++i)
        if (_audience.visibility == QLatin1String(kAudienceChoices[i].value))
            return i;
    return 0;
}

bool ContentAudienceEditorModel::noServers() const
{
    return !_access.servers || _access.servers().empty();
}

QVariantList ContentAudienceEditorModel::servers() const
{
    QVariantList rows;
    if (!_access.servers)
        return rows;
    for (const Json& server : _access.servers()) {
        if (!server.is_object())
            continue;
        const qint64 id = qvInt(server.value("id", Json()));
        const QString name = qv::models::textOf(server, "name");
        const bool ticked = std::find(_audience.serverIds.begin(), _audience.serverIds.end(), id) != _audience.serverIds.end();
        rows.append(QVariantMap{{QStringLiteral("id"), id},
                                {QStringLiteral("name"), name.isEmpty() ? AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Serveur"))) : name},
                                {QStringLiteral("official"), qvBool(server.value("is_official", Json()))},
                                {QStringLiteral("checked"), ticked}});
    }
    return rows;
}

void ContentAudienceEditorModel::reset(QvContentAudience audience)
{
    _audience = std::move(audience);
    emit changed();
}

void ContentAudienceEditorModel::setVisibility(const QString& visibility)
{
    if (visibility == _audience.visibility)
        return;
    QvContentAudience next = _audience;
    next.visibility = visibility;
    reset(std::move(next));
}

void ContentAudienceEditorModel::setServerTicked(qint64 serverId, bool ticked)
{
    QvContentAudience next = _audience;
    // The ticks as a set in their order: a repeated id counts once.
    std::vector<qint64> ids;
    for (const qint64 id : _audience.serverIds)
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    const auto found = std::find(ids.begin(), ids.end(), serverId);
    if (ticked == (found != ids.end()))
        return;
    if (ticked)
        ids.push_back(serverId);
    else
        ids.erase(found);
    next.serverIds = std::move(ids);
    reset(std::move(next));
}

} // namespace qv::conversations::stories
