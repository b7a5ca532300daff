/*
 * Decides whether a name is translated or shown untouched: one equal to the model's default is
 * used as a translation key, whoever set it, and another is returned as it stands.
 */
#include "l10n/stand_in_names.h"

#include "l10n/app_language.h"
#include "models/qv_message.h"
#include "models/qv_room.h"
#include "models/qv_user.h"

namespace qv::l10n {

QString shownRoomName(const QvRoom& room)
{
    return room.name() == QvRoom::defaultName() ? AppLanguage::current().text(room.name()) : room.name();
}

QString shownUsername(const QvUser& user)
{
    return user.username() == QvUser::defaultUsername() ? AppLanguage::current().text(user.username()) : user.username();
}

// Authors are compared with the default account name.
QString shownAuthor(const QvMessage& message)
{
    return message.author() == QvUser::defaultUsername() ? AppLanguage::current().text(message.author())
                                                         : message.author();
}

} // namespace qv::l10n
