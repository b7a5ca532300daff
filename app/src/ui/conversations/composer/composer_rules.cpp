/*
 * Computes the composer's answers from plain arguments: mention lookup and insertion, markup
 * around a selection, labels, file kinds, layout sizes, menus and the fate of a stopped voice
 * note. The functions hold no changing state here; what outlives a call is the mention pattern and
 * constant tables, built on first use and returned by reference. Some results feed another
 * function: the format menu's values are the keys markupMarkers() accepts, its markers suit
 * wrapSelection(), and voiceNoteStopOutcome() gives the value voiceNoteStopNotice() turns into a
 * message.
 */
#include "ui/conversations/composer/composer_rules.h"

#include "l10n/file_size.h"
#include "l10n/translation_key.h"
#include "ui/conversations/conversation_text.h"

#include <QRegularExpression>

#include <algorithm>

namespace qv::composer {

namespace {

// Shared by mentionQuery() and insertMention(), so the text that triggers suggestions is exactly
// the text an insertion replaces. The match must reach the end of the text: "salut @ma" captures
// "ma", while 41 characters after the @ match nothing.
const QRegularExpression& composerMentionPattern()
{
    // \z: a bare $ would also match before a final line feed.
    static const QRegularExpression pattern(QStringLiteral("@([^@") + qv::conversations::whiteSpaceClass()
                                            + QStringLiteral("]{0,40})\\z"));
    return pattern;
}

} // namespace

std::optional<QString> mentionQuery(const QString& text)
{
    const QRegularExpressionMatch match = composerMentionPattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Empty, not nullopt, when the text ends in a bare @: a mention has begun but has no letters
    // yet.
    return match.captured(1);
}

std::optional<QString> insertMention(const QString& text, const QString& name)
{
    const QRegularExpressionMatch match = composerMentionPattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // Cuts at the @ and adds it back with the name: "salut @ma" and "Marie" give "salut @Marie ".
    return text.left(match.capturedStart(0)) + QLatin1Char('@') + name + QLatin1Char(' ');
}

// Returns the new text and where the same characters now lie in it. "abc def" with 4, 7 and "**"
// on both sides gives "abc **def**" and selection 6 to 9; with nothing selected, both ends fall
// between the markers.
WrappedText wrapSelection(const QString& text, int start, int end, const QString& prefix, const QString& suffix)
{
    const int length = int(text.size());
    // One negative end is enough to drop the selection and work at the end of the text.
    if (start < 0 || end < 0)
        start = end = length;
    // Positions past the end are pulled back before the swap, so the length taken below is neither
    // negative nor beyond the text.
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    if (end < start)
        std::swap(start, end);
    const QString part = text.mid(start, end - start);
    WrappedText wrapped;
    wrapped.text = text.left(start) + prefix + part + suffix + text.mid(end);
    wrapped.selectionStart = start + int(prefix.size());
    wrapped.selectionEnd = wrapped.selectionStart + int(part.size());
    return wrapped;
}

// A value without markers gives nullopt, so a new entry in formatMenuEntries() needs its case here
// too.
std::optional<std::pair<QString, QString>> markupMarkers(const QString& value)
{
    if (value == u"bold")
        return std::pair{QStringLiteral("**"), QStringLiteral("**")};
    if (value == u"italic")
        return std::pair{QStringLiteral("*"), QStringLiteral("*")};
    if (value == u"strike")
        return std::pair{QStringLiteral("~~"), QStringLiteral("~~")};
    if (value == u"spoiler")
        return std::pair{QStringLiteral("||"), QStringLiteral("||")};
    return std::nullopt;
}

// The refused text goes first because it was written first; the line feed appears only when there
// is newer text to separate.
QString restoredText(const QString& refused, const QString& typedMeanwhile)
{
    return typedMeanwhile.isEmpty() ? refused : refused + QLatin1Char('\n') + typedMeanwhile;
}

QString voiceNoteDurationLabel(qint64 seconds)
{
    // Negative counts show as 0:00. Minutes don't roll over into hours: 3725 seconds give "62:05".
    seconds = std::max<qint64>(0, seconds);
    return QString::number(seconds / 60) + QLatin1Char(':')
        + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString playbackTimeLabel(qint64 milliseconds)
{
    // Part seconds are dropped, not rounded: 1999 ms show as "0:01".
    const qint64 seconds = std::max<qint64>(0, milliseconds) / 1000;
    return QString::number((seconds / 60) % 60) + QLatin1Char(':')
        + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

double playbackProgress(qint64 positionMs, qint64 durationMs)
{
    // An unknown or zero duration reads as no progress and avoids dividing by zero.
    if (durationMs <= 0)
        return 0;
    return std::clamp(double(positionMs) / double(durationMs), 0.0, 1.0);
}

QString fileSizeLabel(qint64 bytes)
{
    return qv::l10n::fileSizeText(bytes);
}

QString voiceNoteFileName(qint64 epochMs)
{
    return QStringLiteral("note-vocale-") + QString::number(epochMs) + QStringLiteral(".wav");
}

// Kinds with a zero count are left out: 2 and 1 give "2 images · 1 document", 0 and 0 an empty
// string.
QString outboxMediaSummary(int images, int documents)
{
    QStringList parts;
    if (images > 0)
        parts << QString::number(images) + (images >= 2 ? QStringLiteral(" images") : QStringLiteral(" image"));
    if (documents > 0)
        parts << QString::number(documents)
                + (documents >= 2 ? QStringLiteral(" documents") : QStringLiteral(" document"));
    return parts.join(QStringLiteral(" · "));
}

const std::vector<std::string>& documentExtensions()
{
    static const std::vector<std::string> extensions{"pdf",  "txt", "rtf", "doc", "docx", "xls",
                                                     "xlsx", "ppt", "pptx", "csv", "zip", "aac",
                                                     "m4a",  "mp3", "ogg", "opus", "wav", "webm"};
    return extensions;
}

// Judges by the last extension alone, in any case, without opening the file: "Photo.JPG" passes,
// "photo.png.zip" doesn't.
bool isDroppedImage(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    static const QStringList images{QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                    QStringLiteral("gif"),  QStringLiteral("webp"), QStringLiteral("avif"),
                                    QStringLiteral("heic")};
    return images.contains(path.mid(dot + 1).toLower());
}

bool isAudioFileName(const QString& name)
{
    return qv::conversations::isAudioAttachment(name, QString());
}

int clipboardImageAllowance(int draftImages)
{
    // A draft already over four images gives 0, not a negative limit.
    return std::max(0, 4 - draftImages);
}

bool narrowVoiceButtonShown(double width, bool recording)
{
    // Recording overrides the width, so the button stays when the view shrinks during a note.
    return recording || width >= 400;
}

int fieldMaxLines(double viewHeight)
{
    return viewHeight >= 400 ? 5 : 3;
}

double chipLabelWidth(double viewWidth)
{
    // 96 is set aside from the view's width: 200 leaves 104, and the bounds take over below 136
    // and above 356.
    return std::clamp(viewWidth - 96, 40.0, 260.0);
}

double attachmentStripMaxHeight(double viewHeight)
{
    return viewHeight >= 500 ? 140 : 86;
}

double outboxPanelMaxHeight(double viewHeight)
{
    // About a third of the view: 500 gives 160.
    return std::clamp(0.32 * viewHeight, 70.0, 220.0);
}

const std::vector<ComposerMenuEntry>& narrowMenuEntries()
{
    // Each entry pairs a value for code with a label key. The table is built once, so the labels
    // stay keys and translation is left to whoever shows them.
    static const std::vector<ComposerMenuEntry> entries{
        {QStringLiteral("schedule"), QStringLiteral(QV_TR_KEY("Programmer un message"))},
        {QStringLiteral("stickers"), QStringLiteral(QV_TR_KEY("Choisir un sticker"))},
        {QStringLiteral("images"), QStringLiteral(QV_TR_KEY("Ajouter des images"))},
        {QStringLiteral("files"), QStringLiteral(QV_TR_KEY("Ajouter un document"))},
        {QStringLiteral("voice"), QStringLiteral(QV_TR_KEY("Enregistrer une note vocale"))},
        {QStringLiteral("poll"), QStringLiteral(QV_TR_KEY("Créer un sondage"))},
        {QStringLiteral("gif"), QStringLiteral(QV_TR_KEY("Envoyer un GIF"))},
        {QStringLiteral("emoji"), QStringLiteral(QV_TR_KEY("Bibliothèque d’emoji"))},
    };
    return entries;
}

const std::vector<ComposerMenuEntry>& formatMenuEntries()
{
    static const std::vector<ComposerMenuEntry> entries{
        {QStringLiteral("bold"), QStringLiteral(QV_TR_KEY("Gras"))},
        {QStringLiteral("italic"), QStringLiteral(QV_TR_KEY("Italique"))},
        {QStringLiteral("strike"), QStringLiteral(QV_TR_KEY("Barré"))},
        {QStringLiteral("spoiler"), QStringLiteral(QV_TR_KEY("Texte masqué"))},
    };
    return entries;
}

// The first failed check decides, so the order sets which message the member sees: a note that is
// both too short and missing its file reports tooShort.
VoiceNoteStop voiceNoteStopOutcome(const VoiceNoteStopFacts& facts)
{
    if (!facts.hasPath || facts.seconds < minimumVoiceNoteSeconds)
        return VoiceNoteStop::tooShort;
    if (!facts.fileExists || facts.fileSize < minimumVoiceNoteBytes)
        return VoiceNoteStop::empty;
    // Tested before sameRoomOpen, so a note with no room isn't reported as belonging to another
    // one.
    if (!facts.hasRoom)
        return VoiceNoteStop::noRoom;
    if (!facts.sameRoomOpen)
        return VoiceNoteStop::otherRoom;
    return VoiceNoteStop::send;
}

QString voiceNoteStopNotice(VoiceNoteStop outcome)
{
    switch (outcome) {
    case VoiceNoteStop::tooShort:
        return QStringLiteral(QV_TR_KEY("Enregistrez au moins une seconde avant l’envoi."));
    case VoiceNoteStop::empty:
        return QStringLiteral(QV_TR_KEY("La note vocale est vide."));
    case VoiceNoteStop::noRoom:
        return QStringLiteral(QV_TR_KEY("La discussion n’est plus disponible."));
    case VoiceNoteStop::otherRoom:
        return QStringLiteral(QV_TR_KEY("Retournez dans la discussion d’origine pour envoyer cette note vocale."));
    // Sending needs no notice and yields the empty string below.
    case VoiceNoteStop::send:
        break;
    }
    return QString();
}

} // namespace qv::composer
