/*
 * Turns the loosely typed JSON of the stories into what the strip, the viewer and the viewers
 * sheet show. The strip's buttons and the viewer's previous and next stories both come from the
 * same grouping by author, so stepping through the viewer follows the order of the strip. The
 * viewers' pages are read in parts: title, rows, then the cursor of the next page. Nothing is kept
 * between calls; a caller passes the current list each time, and `appendStoryViewers` alone
 * changes an argument.
 */
#include "ui/conversations/stories/story_rules.h"

#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"

#include <QSet>
#include <algorithm>
#include <QVariantMap>

namespace qv::conversations::stories {

using qv::models::textOf;

const QStringList& storyReactionChoices()
{
    // U+FE0F, which asks for the emoji form of the heart, is part of the string: a heart without
    // it compares unequal to this choice.
    static const QStringList choices = {QStringLiteral("\u2764\uFE0F"), QStringLiteral("\U0001F44D"),
                                        QStringLiteral("\U0001F602"), QStringLiteral("\U0001F62E")};
    return choices;
}

namespace {

// The stories of one author, in the list's order; a story without an author stands alone.
struct StoryAuthorRun
{
    // 0 stands for a story without an author.
    qint64 author = 0;
    std::vector<Json> stories;
};

// Groups by searching the runs made so far, which keeps authors in order of first appearance even
// when their stories are interleaved: authors 5, 8, 5 give a run of two stories for 5, then one
// for 8. Entries that aren't objects are dropped.
std::vector<StoryAuthorRun> storyAuthorRuns(const std::vector<Json>& stories)
{
    std::vector<StoryAuthorRun> runs;
    for (const Json& story : stories) {
        if (!story.is_object())
            continue;
        const qint64 author = qvInt(story.value("user_id", Json()));
        // Author 0 skips the search, or all stories without an author would merge into one run.
        auto run = author == 0 ? runs.end()
                               : std::find_if(runs.begin(), runs.end(),
                                              [author](const StoryAuthorRun& r) { return r.author == author; });
        if (run == runs.end()) {
            runs.push_back({author, {}});
            // `push_back` may move the vector's storage, so the iterator is taken afresh.
            run = runs.end() - 1;
        }
        run->stories.push_back(story);
    }
    return runs;
}

qint64 storyIdOf(const Json& story)
{
    return qvInt(story.value("id", Json()));
}

} // namespace

QVariantList storyStripButtons(const std::vector<Json>& stories, const std::function<QUrl(const QString&)>& image)
{
    QVariantList buttons;
    for (const StoryAuthorRun& run : storyAuthorRuns(stories)) {
        // A run has at least one story, as `storyAuthorRuns` creates it just before adding one.
        const Json& first = run.stories.front();
        const QString name = textOf(first, "username");
        const QString color = textOf(first, "profile_color");
        const QString avatar = textOf(first, "avatar_path");
        // The author's first story not seen yet opens the viewer; all seen, the first one does.
        const auto unseen = std::find_if(run.stories.begin(), run.stories.end(),
                                         [](const Json& story) { return !qvBool(story.value("viewed_by_me", Json())); });
        QVariantMap button;
        // The id stays that of the author's first story while `entry` may be a later one: with
        // story 7 seen and 9 not, the id is 7, `seen` is false and the viewer opens on 9.
        button[QStringLiteral("id")] = storyIdOf(first);
        button[QStringLiteral("label")] = name.isEmpty() ? AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Membre"))) : name;
        button[QStringLiteral("seen")] = unseen == run.stories.end();
        button[QStringLiteral("avatar")] = avatar.isEmpty() || !image ? QString() : image(avatar).toString();
        button[QStringLiteral("profileColor")] = color.isEmpty() ? QStringLiteral("#7c8cff") : color;
        button[QStringLiteral("count")] = static_cast<int>(run.stories.size());
        button[QStringLiteral("entry")] = qv::jsonToVariant(unseen == run.stories.end() ? first : *unseen);
        buttons.append(button);
    }
    return buttons;
}

// Walks the runs as one flat sequence, with `before` one story behind. For runs [1, 3] and [2],
// showing 3 gives index 1, count 2, previous 1 and next 2. An id that isn't found leaves the
// defaults, index 0 of 1 without neighbours.
StoryPlace storyPlace(const std::vector<Json>& stories, const Json& shown)
{
    const qint64 id = storyIdOf(shown);
    const std::vector<StoryAuthorRun> runs = storyAuthorRuns(stories);
    StoryPlace place;
    const Json* before = nullptr;
    bool found = false;
    for (const StoryAuthorRun& run : runs) {
        for (std::size_t i = 0; i < run.stories.size(); ++i) {
            const Json& story = run.stories[i];
            // Tested before the id, so the story just after the match becomes `next`, even when it
            // opens another author's run.
            if (found) {
                place.next = story;
                return place;
            }
            if (storyIdOf(story) == id) {
                found = true;
                place.index = static_cast<int>(i);
                place.count = static_cast<int>(run.stories.size());
                if (before)
                    place.previous = *before;
            }
            before = &story;
        }
    }
    return place;
}

Json storyShown(const std::vector<Json>& stories, const Json& opened)
{
    const qint64 id = qvInt(opened.value("id", Json()));
    // The list's entry wins over the opened one, so changes in the list reach the viewer, while a
    // story gone from it can still be shown.
    for (const Json& story : stories)
        if (story.is_object() && qvInt(story.value("id", Json())) == id)
            return story;
    return opened;
}

bool storyOwnedBy(const Json& story, qint64 memberId)
{
    // Without the test for 0, a story without an author would belong to a visitor without a member
    // id.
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
    // The reply's own count comes first, since the loaded rows may be just one page of the
    // viewers.
    const QString count = firstReply.is_object() && firstReply.contains("count") ? qvTextForm(firstReply["count"])
                                                                                : QString::number(loadedRows);
    return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("{count} vue(s)")), {{QStringLiteral("count"), count}});
}

std::vector<Json> storyViewerRows(const Json& reply)
{
    return qv::models::mapList(reply.is_object() ? reply.value("viewers", Json()) : Json());
}

// Each id is noted as its row is added, so repeats within the page are dropped as well: rows 5, 4
// and a page 4, 3, 3 end as 5, 4, 3.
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

// An empty result means there is no further page to ask for; `StoryViewersModel::hasMore` rests on
// such an optional.
std::optional<qint64> storyNextViewerCursor(const Json& reply)
{
    return reply.is_object() ? qvNullableInt(reply.value("next_before_viewer_id", Json())) : std::nullopt;
}

} // namespace qv::conversations::stories
