#pragma once

#include <QByteArray>
#include <QString>

namespace qv::standin {

// Salted PBKDF2-HMAC-SHA-256. The stored form records its own parameters
// ("pbkdf2-sha256$<iterations>$<salt base64>$<key base64>"), so a change of the work factor keeps old
// records verifiable.
QString hashPassword(const QString& password, int iterations);
bool verifyPassword(const QString& password, const QString& stored);

// Random bytes from the system generator as lower-case hexadecimal.
QString randomHex(int bytes);
// SHA-256 of the UTF-8 text as lower-case hexadecimal (how session tokens are kept at rest).
QString sha256Hex(const QString& text);
// Comparison whose duration does not depend on where the texts differ.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

} // namespace qv::standin
