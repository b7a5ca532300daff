#pragma once
// The pure rules of the stories: the strip's buttons, which story the viewer shows, its reactions and the
// pages of its viewers.
#include "core/json.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <optional>
#include <vector>

namespace qv::conversations::stories {

// The four reaction chips, in order.
const QStringList& storyReactionChoices();

// One strip button per author, in the order of their first story in the list (a story without an author is
// a button of its own): id (the author's first story), label ("Membre" without a name), seen (the faint
// ring: every story of the author seen, `viewed_by_me` read leniently), avatar (the image provider's source,
// empty without a picture), profileColor ("#7c8cff" without one), count (the author's stories) and entry
// (the story the viewer opens: the author's first one not seen yet, else their first).
QVariantList storyStripButtons(const std::vector<Json>& stories, const std::function<QUrl(const QString&)>& image);

// Where a story stands in the viewer's order (each author's stories in the list's order, the authors in
// the strip's order): its place among its author's stories and the stories before and after it (the last
// of the previous author, the first of the next one). A story no longer in the list has neither.
struct StoryPlace
{
    int index = 0;
    int count = 1;
    std::optional<Json> previous;
    std::optional<Json> next;
};
StoryPlace storyPlace(const std::vector<Json>& stories, const Json& shown);

// The entry of `stories` with the opened story's id, else the opened entry.
Json storyShown(const std::vector<Json>& stories, const Json& opened);
// Whether the story is the member's own (never without a member).
bool storyOwnedBy(const Json& story, qint64 memberId);
// The text elements of `my_reactions`.
QStringList storyMyReactions(const Json& story);
// "N réaction(s)" for a positive count, else empty.
QString storyReactionLine(const Json& story);

// The viewers sheet: the first reply's title, and a later page's rows added without the ids already shown.
QString storyViewersTitle(const Json& firstReply, int loadedRows);
std::vector<Json> storyViewerRows(const Json& reply);
void appendStoryViewers(std::vector<Json>& rows, const Json& page);
std::optional<qint64> storyNextViewerCursor(const Json& reply);

} // namespace qv::conversations::stories
