#pragma once
// The composer's fixed rules, apart from any screen: the mention at the end of the text, the markup markers
// around a selection, a refused message put back, the recording and playback time labels, the outbox
// panel's media summary, how dropped files are classed and the sizes of the row's parts. Qt Core only.
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace qv::composer {

// The name part of a mention being typed: an "@" followed by at most 40 characters that are neither white
// space nor "@", at the very end of the whole text (the caret plays no part). Empty after a lone "@".
std::optional<QString> mentionQuery(const QString& text);
// The text with the mention at its end replaced by "@name "; none when the text ends in no mention.
std::optional<QString> insertMention(const QString& text, const QString& name);

struct WrappedText
{
    QString text;
    int selectionStart = 0;
    int selectionEnd = 0;
    bool operator==(const WrappedText&) const = default;
};
// `prefix` and `suffix` put around the selection (at the end of the text when either end is negative); the
// new selection covers the same part between the markers, so a collapsed caret stands between them.
WrappedText wrapSelection(const QString& text, int start, int end, const QString& prefix, const QString& suffix);
// The markers of a format menu value ("bold", "italic", "strike", "spoiler"); none for another value.
std::optional<std::pair<QString, QString>> markupMarkers(const QString& value);

// A refused message back in the field: the refused text alone when nothing was typed meanwhile, else the
// refused text, a new line and what was typed.
QString restoredText(const QString& refused, const QString& typedMeanwhile);

// "0:07", "12:05": whole minutes, then seconds on two digits.
QString voiceNoteDurationLabel(qint64 seconds);
// A player position: minutes within the hour and seconds on two digits (1 h 05 min 03 s reads "5:03").
QString playbackTimeLabel(qint64 milliseconds);
// Position over duration, limited to 0 … 1; 0 while the duration is unknown (0).
double playbackProgress(qint64 positionMs, qint64 durationMs);
// A file's size: "fichier" for 0 or less, "512 o", "1.5 Ko", "2.0 Mo" (one decimal, full stop).
QString fileSizeLabel(qint64 bytes);
// "note-vocale-<ms>.wav".
QString voiceNoteFileName(qint64 epochMs);
// A voice note is sent only when it lasted at least this long (whole seconds) and its file is larger than
// `minimumVoiceNoteBytes` - 1 bytes.
constexpr qint64 minimumVoiceNoteSeconds = 1;
constexpr qint64 minimumVoiceNoteBytes = 800;

// "2 images · 1 document"; empty without media.
QString outboxMediaSummary(int images, int documents);

// The 18 extensions the document picker offers.
const std::vector<std::string>& documentExtensions();
// A dropped file is an image when the lower-cased text after the last "." is png, jpg, jpeg, gif, webp, avif
// or heic; anything else (also a name without ".") is a document.
bool isDroppedImage(const QString& path);
// Whether a file name ends in an audio extension (case-insensitive).
bool isAudioFileName(const QString& name);
// How many images a paste may still ask for: 4 minus those of the draft, never below 0.
int clipboardImageAllowance(int draftImages);

// Layout: the row is narrow below 700; the voice button shows in a narrow row only while recording or from
// 400 wide; the field grows to 5 lines in a view at least 400 high, else 3.
constexpr double narrowComposerWidth = 700;
bool narrowVoiceButtonShown(double width, bool recording);
int fieldMaxLines(double viewHeight);
double chipLabelWidth(double viewWidth);
double attachmentStripMaxHeight(double viewHeight);
double outboxPanelMaxHeight(double viewHeight);

// The narrow row's menu "Joindre ou insérer", in order.
struct ComposerMenuEntry
{
    QString value;
    QString label;
};
const std::vector<ComposerMenuEntry>& narrowMenuEntries();
// The format menu of the wide row, in order.
const std::vector<ComposerMenuEntry>& formatMenuEntries();

// What stopping a recording does with the file.
enum class VoiceNoteStop {
    tooShort,        // deleted; "Enregistrez au moins une seconde avant l’envoi."
    empty,           // left; "La note vocale est vide."
    noRoom,          // left; "La discussion n’est plus disponible."
    otherRoom,       // left; "Retournez dans la discussion d’origine pour envoyer cette note vocale."
    send,
};
struct VoiceNoteStopFacts
{
    bool hasPath = false;
    qint64 seconds = 0;
    bool fileExists = false;
    qint64 fileSize = 0;
    bool hasRoom = false;        // a room was remembered when the recording began
    bool sameRoomOpen = false;   // that room (id and type) is the open one
};
VoiceNoteStop voiceNoteStopOutcome(const VoiceNoteStopFacts& facts);
// The notice of an outcome (a key: the composer translates its notices); empty for `send`.
QString voiceNoteStopNotice(VoiceNoteStop outcome);

} // namespace qv::composer
