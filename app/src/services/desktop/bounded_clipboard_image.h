#pragma once
// The kind of an image file judged from its own bytes, for images the member pastes or adds.
#include <QByteArray>
#include <QString>

#include <optional>

// "png", "gif", "jpg" or "webp"; none when the bytes are empty or above 8 MiB, when their header is none of
// these four formats, or when the declared size is 0 or above 16,384 pixels on a side or 33,554,432 in all.
std::optional<QString> boundedClipboardImageExtension(const QByteArray& bytes);
