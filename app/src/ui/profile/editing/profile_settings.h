#pragma once
// The signed-in member's profile form: pseudo, e-mail (with the current password when it changes),
// description, pronouns, custom status, public links, message font, Stoat pseudo and colour; and the two
// buttons that pick, frame and upload a profile picture or a banner at once. Saving sends only the form.
#include "models/qv_user.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppController;
class QJSEngine;
class QQmlEngine;

namespace qv::servers::settings {
class ProfileCropModel;
}

namespace qv::profile {

// The typed links: split at line breaks, each trimmed, empty and repeated lines dropped (first kept).
QStringList profileFormLinks(const QString& text);
// Whether the form may be sent: a trimmed pseudo of 2 UTF-16 units or more, a colour "#" + six lower-case
// hexadecimal digits (`color` already trimmed and lowered), at most five http(s) links with a host.
bool profileFormAcceptable(const QString& username, const QString& color, const QStringList& links);
// The message font keys in the drop-down's order; an unknown key reads "system".
const QStringList& profileFontKeys();
QString profileFontKey(const QString& key);

struct ProfileFormFields
{
    QString username, email, bio, pronouns, customStatus, links, stoat, color, font;
};
// The member's profile as the form sends it: the controller's user with the form's trimmed fields, the
// checked links, the colour in lower case and one leading "@" taken off the Stoat pseudo.
QvUser editedProfile(const QvUser& current, const ProfileFormFields& form);

// The controller the profile editors made by QML use when none is given; start-up sets it.
// The constructor is private: the QML engine of this Qt prefers a type's default constructor to its `create`
// factory, and a public one would give QML an instance of its own, whose controller nobody sets.
class ProfileEditing : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QObject* controller READ controllerObject NOTIFY controllerChanged)

public:
    static ProfileEditing& instance();
    static ProfileEditing* create(QQmlEngine*, QJSEngine*);
    static void setController(AppController* controller);
    QObject* controllerObject() const;

signals:
    void controllerChanged();

private:
    ProfileEditing() = default;
    QPointer<AppController> _controller;
};

class ProfileSettingsDialogState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY changed)
    Q_PROPERTY(QString username MEMBER _username NOTIFY changed)
    Q_PROPERTY(QString email MEMBER _email NOTIFY changed)
    Q_PROPERTY(QString password MEMBER _password NOTIFY changed)
    Q_PROPERTY(QString bio MEMBER _bio NOTIFY changed)
    Q_PROPERTY(QString pronouns MEMBER _pronouns NOTIFY changed)
    Q_PROPERTY(QString customStatus MEMBER _customStatus NOTIFY changed)
    Q_PROPERTY(QString links MEMBER _links NOTIFY changed)
    Q_PROPERTY(QString stoat MEMBER _stoat NOTIFY changed)
    Q_PROPERTY(QString color MEMBER _color NOTIFY changed)
    Q_PROPERTY(QString messageFontFamily MEMBER _messageFontFamily NOTIFY changed)
    Q_PROPERTY(int fontIndex READ fontIndex NOTIFY changed)
    Q_PROPERTY(QVariantList fonts READ fonts CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // The crop dialog while the member frames a picked picture, else null.
    Q_PROPERTY(QObject* crop READ crop NOTIFY changed)

public:
    explicit ProfileSettingsDialogState(QObject* parent = nullptr);
    ~ProfileSettingsDialogState() override;

    QObject* controllerObject() const;
    void setControllerObject(QObject* controller);
    int fontIndex() const { return int(profileFontKeys().indexOf(_messageFontFamily)); }
    QVariantList fonts() const;
    bool busy() const { return _busy; }
    QObject* crop() const;

    void classBegin() override {}
    void componentComplete() override { start(); }
    // Takes the fields from the controller's current user, once.
    void start();

    // "Enregistrer le profil": checks, then sends the form.
    Q_INVOKABLE void save();
    // "Photo de profil" (true) or "Bannière" (false): picks, frames and uploads a picture.
    Q_INVOKABLE void chooseProfileImage(bool avatar);
    // The picture to frame and upload, once picked (tests and the pick above).
    void frameAndUpload(const QString& path, bool avatar);

signals:
    void changed();
    // A transient bar's text, already in the interface language, and how long it stays.
    void notice(const QString& text, int ms);

private:
    QCoro::Task<void> runSave(QvUser edited, QString password);
    QCoro::Task<void> runImage(bool avatar, std::optional<QString> picked);
    void setBusy(bool busy);

    QPointer<AppController> _controller;
    bool _started = false;
    QString _username, _email, _password, _bio, _pronouns, _customStatus, _links, _stoat, _color;
    QString _messageFontFamily = QStringLiteral("system");
    bool _busy = false;
    std::unique_ptr<qv::servers::settings::ProfileCropModel> _crop;
};

} // namespace qv::profile
