#pragma once
// The friend link of the signed-in member and its QR code: which account names can be shared, the link, the
// QR matrix whose version keeps the alignment patterns clear of the centre logo, the alignment modules that
// are drawn again over the logo, the drawn code, and the share dialog's state (the link and its copy).
#include "l10n/translation_key.h"

#include <QImage>
#include <QObject>
#include <QQuickPaintedItem>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace qv::profile {

// An account name refused by `friendShareUri`.
class FriendShareUsernameError : public std::invalid_argument
{
public:
    FriendShareUsernameError() : std::invalid_argument("username: Pseudo invalide") {}
    static QString message() { return QStringLiteral(QV_AS_WRITTEN("Pseudo invalide")); }
};

// True when a high surrogate is not followed by a low one, or a low one does not follow a high one.
bool hasUnpairedSurrogate(const QString& text);
// 2 to 40 code points, no control or line separator, no blank (U+0020) at either end, no lone surrogate.
bool isFriendShareUsername(const QString& text);
// "https://<web host>/app.html?add_friend=<name>" (a blank as "+"); throws FriendShareUsernameError.
QUrl friendShareUri(const QString& username);

// Alignment-pattern centre coordinates of a QR version, ascending; none for version 1.
std::vector<int> alignmentPositions(int version);
// Whether no alignment pattern of `version` overlaps the central 70 % of the logo.
bool friendQrHasClearLogoCore(int version);

struct QrModule
{
    int row = 0;
    int column = 0;
    bool dark = false;
    bool operator==(const QrModule&) const = default;
};

struct FriendQrMatrix
{
    int version = 0;
    int size = 0; // modules per side
    std::vector<bool> modules; // row by row
    bool dark(int row, int column) const { return modules[std::size_t(row) * std::size_t(size) + std::size_t(column)]; }
    bool isNull() const { return size == 0; }
};

// The smallest version that holds `version` at level H, or 0 when the text does not fit any version.
int smallestFriendQrVersion(const QByteArray& utf8);
// The matrix of the link at level H, at the first version from the smallest whose logo core stays clear.
FriendQrMatrix friendQrMatrix(const QString& link);
// The logo's side in modules: floor(0.18 × modules per side).
int friendQrLogoModules(int size);
// The alignment modules under the logo, to draw again over it (none for version 1).
std::vector<QrModule> protectedQrModules(const FriendQrMatrix& matrix);
// Module size in pixels for a space whose shortest side is `side` (at most 320): a multiple of 0.5, at least 0.5.
double friendQrModuleSize(double side, int size);

// The drawn code: white square with rounded corners, the modules with a quiet zone of 4, the logo in the
// centre and the alignment modules under it drawn again.
class FriendQrCode : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString link READ link WRITE setLink NOTIFY linkChanged)
    Q_PROPERTY(int version READ version NOTIFY linkChanged)
    Q_PROPERTY(int modules READ modules NOTIFY linkChanged)

public:
    explicit FriendQrCode(QQuickItem* parent = nullptr);
    const QString& link() const { return _link; }
    void setLink(const QString& link);
    int version() const { return _matrix.version; }
    int modules() const { return _matrix.size; }
    void paint(QPainter* painter) override;

signals:
    void linkChanged();

private:
    QString _link;
    FriendQrMatrix _matrix;
    QImage _logo;
};

// The share dialog's state: the link of the username, and the message after a copy.
class FriendShareDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY changed)
    Q_PROPERTY(QString link READ link NOTIFY changed)
    Q_PROPERTY(bool valid READ valid NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)

public:
    using Clipboard = std::function<bool(const QString&)>;
    using Protected = std::function<bool()>;
    explicit FriendShareDialogState(QObject* parent = nullptr);

    const QString& username() const { return _username; }
    void setUsername(const QString& username);
    const QString& link() const { return _link; }
    bool valid() const { return !_link.isEmpty(); }
    const QString& message() const { return _message; }

    // "Copier le lien": nothing while streamer mode protects personal data.
    Q_INVOKABLE void copy();

    // The system clipboard and streamer mode unless a test gives its own.
    void setClipboard(Clipboard clipboard) { _clipboard = std::move(clipboard); }
    void setProtected(Protected isProtected) { _protected = std::move(isProtected); }

signals:
    void changed();

private:
    QString _username;
    QString _link;
    QString _message;
    Clipboard _clipboard;
    Protected _protected;
};

} // namespace qv::profile
