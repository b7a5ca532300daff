#pragma once
// The rules every item of a conversation's media library passes before it is shown, opened or saved: which
// items are listed, which addresses may be used, the file name proposed for a download, and the size and date
// lines of a card. Pure functions over the item maps of the server's reply (Qt Core only).
#include "core/json.h"

#include <QLocale>
#include <QString>
#include <QStringList>

namespace qv::conversations::library {

// The filters in display order (key, chip label).
struct LibraryFilter
{
    QString key;
    QString label;
};
const std::vector<LibraryFilter>& conversationLibraryFilters();

// The file extensions a shared file may carry, in the order both rules below use them.
const QStringList& conversationLibraryExtensions();

// Listed only with a text `id` and an integer `message_id` of at least 1.
bool conversationLibraryAccepts(const Json& item);

// The item's address when it passes every check, else the empty text: a link is an http(s) address with a
// host; anything else is the server's message-media address of one chat upload, relative and exact. A masked
// item never has one.
QString conversationLibraryItemUrl(const Json& item);

// The file name to propose when saving the item: its title made safe for Windows (reserved characters
// replaced, device names prefixed, 180 characters at most, one of the accepted extensions kept), else the
// stored file's own name; "document-quorvane" for links and items without an address.
QString conversationLibraryFilename(const Json& item);

// "1 Ko" (kibibytes rounded up) below 1 MiB, "1.5 Mo" from there; empty for anything but a number of at
// least 1.
QString conversationLibraryBytes(const Json& size);

// The local short date in `locale` (the interface language's, not the system's) and the time of day,
// joined by " · "; a server time without "T" is UTC. Empty when not a readable text.
QString conversationLibraryDate(const Json& createdAt, const QLocale& locale);

} // namespace qv::conversations::library
