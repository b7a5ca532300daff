#pragma once
// The texts the conversation view composes itself: message times, the typing line, one-line previews,
// the poll's vote count, the author's font and whether an attachment plays as a voice note. Qt Core only.
#include "core/json.h"

#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

namespace qv::conversations {

// The white space of the message rules: ASCII blanks and controls plus the Unicode spaces, line and
// paragraph separators and the byte-order mark (the regular-expression engine's own \s knows only ASCII).
// A character class body, to be put between brackets.
QString whiteSpaceClass();

// "05/03/2024 09:07" in local time; a server time without "T" is UTC. Empty when the text does not parse.
QString messageTime(const QString& serverTime);

// Translates a key and fills its {name} placeholders (the view-model hands in the interface language's).
using TextLookup = std::function<QString(const QString& key, const QVariantMap& params)>;
// "Ana écrit…", "Ana et Ben écrivent…", "Ana, Ben et 3 autres écrivent…"; a member without a name is
// "Un membre". Each form is one key, so that every language orders its words.
QString typingLabel(const std::vector<qv::Json>& members, const TextLookup& text);

// The text on one line (every run of white space one blank, trimmed), or `fallback` (a label in the member's
// language, such as "Message sans texte") when nothing is left.
QString messagePreview(const QString& body, const QString& fallback);

// "0 vote", "1 vote", "2 votes".
QString pollTotalLabel(qint64 total);

// An author font key from the accepted list, else "system".
QString authorMessageFontFamily(const QString& key);
// The font family of a key; none for "system" (the inherited family).
std::optional<QString> authorMessageFontValue(const QString& key);

bool isAudioAttachment(const QString& fileName, const QString& contentType);

} // namespace qv::conversations
