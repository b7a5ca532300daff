#include "ui/conversations/stories/story_rules.h"

#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"

#include <QSet>
#include <QVariantMap>

namespace qv::conversations::stories {

using qv::models::textOf;

const QStringList& storyReactionChoices()
{
    static const QStringList choices = {QStringLiteral("\u2764\uFE0F"), QStringLiteral("\U0001F44D"),
                                        QStringLiteral("\U0001F602"), QStringLiteral("\U0001F62E")};
    return choices;
}

QVariantList storyStripButtons(const std::vector<Json>& stories, const std::function<QUrl(const QString&)>& image)
{
    QVariantList buttons;
    for (const Json& story : stories) {
        if (!story.is_object())
            continue;
        const QString name = textOf(story, "username");
        const QString color = textOf(story, "profile_color");
        const QString avatar = textOf(story, "avatar_path");
        QVariantMap button;
        button[QStringLiteral("id")] = qvInt(story.value("id", Json()));
        button[QStringLiteral("label")] = name.isEmpty() ? QStringLiteral("Membre") : name;
        button[QStringLiteral("seen")] = qvBool(story.value("viewed_by_me", Json()));
        button[QStringLiteral("avatar")] = avatar.isEmpty() || !image ? QString() : image(avatar).toString();
        button[QStringLiteral("profileColor")] = color.isEmpty() ? QStringLiteral("#7c8cff") : color;
        button[QStringLiteral("entry")] = qv::jsonToVariant(story);
        buttons.append(button);
    }
    return buttons;
}

Json storyShown(const std::vector<Json>& stories, const Json& opened)
{
    const qint64 id = qvInt(opened.value("id", Json()));
    for (const Json& story : stories)
        if (story.is_object() && qvInt(story.value("id", Json())) == id)
            return story;
    return opened;
}

bool storyOwnedBy(const Json& story, qint64 memberId)
{
    return memberId != 0 && story.is_object() && qvInt(story.value("user_id", Json())) == memberId;
}

QStringList storyMyReactions(const Json& story)
{
    QStringList mine;
    const Json list = story.is_object() ? story.value("my_reactions", Json()) : Json();
    if (list.is_array())
        for (const Json& emoji : list)
            if (emoji.is_string())
                mine.append(QString::fromStdString(emoji.get<std::string>()));
    return mine;
}

QString storyReactionLine(const Json& story)
{
    const Json count = story.is_object() ? story.value("reaction_count", Json()) : Json();
    if (qvInt(count) <= 0)
        return {};
    return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("{count} réaction(s)")), {{QStringLiteral("count"), qvTextForm(count)}});
}

QString storyViewersTitle(const Json& firstReply, int loadedRows)
{
    if (firstReply.is_object() && firstReply.contains("count"))
        return qvTextForm(firstReply["count"]) + QStringLiteral(" vue(s)");
    return QString::number(loadedRows) + QStringLiteral(" vue(s)");
}

std::vector<Json> storyViewerRows(const Json& reply)
{
    return qv::models::mapList(reply.is_object() ? reply.value("viewers", Json()) : Json());
}

void appendStoryViewers(std::vector<Json>& rows, const Json& page)
{
    QSet<qint64> shown;
    for (const Json& row : rows)
        shown.insert(qvInt(row.value("id", Json())));
    for (Json& row : storyViewerRows(page)) {
        const qint64 id = qvNullableInt(row.value("id", Json())).value_or(0);
        if (shown.contains(id))
            continue;
        shown.insert(id);
        rows.push_back(std::move(row));
    }
}

std::optional<qint64> storyNextViewerCursor(const Json& reply)
{
    return reply.is_object() ? qvNullableInt(reply.value("next_before_viewer_id", Json())) : std::nullopt;
}

} // namespace qv::conversations::stories
