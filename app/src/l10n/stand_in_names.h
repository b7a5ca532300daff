#pragma once
// Names the models put where the server gave none are French keys ("Discussion" for a room, "Membre" for an
// account or a message's author): the screens show them in the interface language. A name the server gave is shown as written.
#include <QString>

class QvMessage;
class QvRoom;
class QvUser;

namespace qv::l10n {

QString shownRoomName(const QvRoom& room);
QString shownUsername(const QvUser& user);
QString shownAuthor(const QvMessage& message);

} // namespace qv::l10n
