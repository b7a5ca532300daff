#pragma once
// The signed-in member's own record: presence, profile, profile media and theme. Each reply is applied only
// while the member and the session that asked are still the current ones.
#include "models/qv_user.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class AppController;

namespace qv {

class ProfileOperations
{
public:
    explicit ProfileOperations(AppController& app) : _app(app) {}

    // A refusal is thrown and changes nothing; on success the member carries the status and the game activity
    // is scanned again.
    QCoro::Task<void> changePresence(QString status);
    QCoro::Task<void> unlinkDiscord();
    // Only the avatar path (avatar) or only the banner path is taken from the reply; the other is kept.
    QCoro::Task<void> uploadProfileMedia(QString filePath, bool avatar);
    QCoro::Task<void> saveProfile(QvUser edited, QString currentPassword, bool updateConnections,
                                  bool updateLiveActivity);
    // Fails with "Le compte actif a changé." when no member is signed in or the account or session changed.
    QCoro::Task<void> saveProfileTheme(std::optional<QvProfileTheme> theme);

    // The member's message font and size, kept in a file of their own per account: a size is held between 11
    // and 22 (14 when not a number), an unknown family becomes "system".
    QCoro::Task<void> setMessageDisplayPreferences(QString family, double size);
    // Reads the signed-in member's file; another account signed in meanwhile takes nothing.
    QCoro::Task<void> restoreMessageDisplayPreferences();

private:
    QCoro::Task<void> writeMessageDisplayPreferences();

    AppController& _app;
};

} // namespace qv
