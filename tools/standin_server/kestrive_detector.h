#pragma once

#include <QString>
#include <QStringList>

namespace qv::standin {

// Finds personal data in a message text. Answers the kinds found, in the order "phone", "address",
// "email"; an empty list when the text holds none.
QStringList detectPersonalData(const QString& text);

} // namespace qv::standin
