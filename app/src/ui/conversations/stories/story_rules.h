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

// One strip button per story, in the list's order: id, label ("Membre" without a name), seen (the faint
// ring: `viewed_by_me` read leniently), avatar (the image provider's source, empty without a picture),
// profileColor ("#7c8cff" without one) and the story entry itself.
QVariantList storyStripButtons(const std::vector<Json>& stories, const std::function<QUrl(const QString&)>& image);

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
