/*
 * Turns a username into a friend link, the link into a QR matrix with room for a logo, and the
 * matrix into a painted item; a separate dialog state holds the link and copies it. The username
 * is checked before the link is built, and the matrix is computed when the link changes, so
 * painting only reads it. friendQrLogoModules() sets the logo size for the version choice, the
 * redrawn modules and the painting alike, and these must keep agreeing.
 */
#include "l10n/translation_key.h"
#include "ui/profile/friend_share.h"

#include "core/text_cut.h"
#include "ui/foundation/qv_foundation.h"
#include "state/invitation_links.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QUrlQuery>

#include <qrencode.h>

#include <cmath>
#include <memory>

namespace qv::profile {

namespace {

constexpr int kQuietZone = 4;
// A share of the side, not of the area: 0.18 squared hides about 3 % of the code, which the error
// correction of level H has to make up for.
constexpr double kLogoShare = 0.18;

// The library allocates the code itself, so it must be released with QRcode_free and not with
// delete.
struct QrCodeFree
{
    void operator()(QRcode* code) const { QRcode_free(code); }
};

// Version 0 lets the library take the smallest version that fits. The result is null when encoding
// fails, for example when the text is too long.
std::unique_ptr<QRcode, QrCodeFree> encodeFriendQr(const QByteArray& utf8, int version)
{
    return std::unique_ptr<QRcode, QrCodeFree>(QRcode_encodeData(
        int(utf8.size()), reinterpret_cast<const unsigned char*>(utf8.constData()), version, QR_ECLEVEL_H));
}

// Three crossings of the alignment coordinates fall on the finder patterns and carry no alignment
// pattern. The fourth corner, (n - 7, n - 7), does carry one.
bool isFinderCorner(int r, int q, int n)
{
    return (r == 6 && q == 6) || (r == 6 && q == n - 7) || (r == n - 7 && q == 6);
}

} // namespace

bool hasUnpairedSurrogate(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return true;
            // Skips the low half of a valid pair, which would otherwise be taken for a lone one on
            // the next turn.
            ++i;
        } else if (c.isLowSurrogate()) {
            return true;
        }
    }
    return false;
}

bool isFriendShareUsername(const QString& text)
{
    // Comes first because the UTF-8 conversion would replace a lone surrogate, and the link would
    // then carry a different name.
    if (hasUnpairedSurrogate(text))
        return false;
    const qsizetype count = codePointCount(text);
    if (count < 2 || count > 40)
        return false;
    // Going through UTF-16 units is enough here: the refused characters each fit in one unit, and
    // surrogates lie outside these ranges.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u <= 0x1F || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029)
            return false;
    }
    return !text.startsWith(u' ') && !text.endsWith(u' ');
}

QUrl friendShareUri(const QString& username)
{
    if (!isFriendShareUsername(username))
        throw FriendShareUsernameError();
    QUrl link;
    link.setScheme(QStringLiteral("https"));
    link.setHost(qv::invites::webHost());
    link.setPath(QStringLiteral("/app.html"));
    // Query component encoding: every reserved character percent-encoded, a blank as "+".
    QString value = QString::fromLatin1(username.toUtf8().toPercentEncoding(QByteArray(" "))).replace(u' ', u'+');
    // The value is already encoded: "Ann & Bo" arrives as "Ann+%26+Bo", and a typed plus sign as
    // "%2B", so it cannot be read as a blank.
    link.setQuery(QStringLiteral("add_friend=") + value, QUrl::StrictMode);
    return link;
}

std::vector<int> alignmentPositions(int version)
{
    if (version <= 1)
        return {};
    const int n = 4 * version + 17;
    const int k = version / 7 + 2;
    // Spacing is even and counted back from the far edge; the first gap, after 6, takes up the
    // remainder. Version 7 has n = 45, k = 3 and step = 16, giving 6, 22, 38. Version 32 is an
    // exception in the QR standard: the formula would give 28 instead of 26.
    const int step = version == 32 ? 26 : 2 * int(std::ceil(double(4 * version + 4) / double(2 * k - 2)));
    std::vector<int> positions{6};
    for (int i = k - 2; i >= 0; --i)
        positions.push_back(n - 7 - i * step);
    return positions;
}

int friendQrLogoModules(int size)
{
    return int(std::floor(kLogoShare * size));
}

bool friendQrHasClearLogoCore(int version)
{
    const int n = 4 * version + 17;
    const int logo = friendQrLogoModules(n);
    const double centre = (n - 1) / 2.0;
    // Half of 70 % of the logo side. For version 7 the logo is 8 modules wide and the centre is
    // 22, so the core runs from 20 to 24 and meets the pattern centred at 22.
    const double half = 0.35 * logo;
    const int lo = int(std::ceil(centre - half));
    const int hi = int(std::floor(centre + half));
    const std::vector<int> positions = alignmentPositions(version);
    for (int r : positions)
        for (int q : positions) {
            if (isFinderCorner(r, q, n))
                continue;
            // An alignment pattern is 5 modules wide, hence the 2 on each side; it overlaps only
            // when both its rows and its columns reach the core.
            if (r - 2 <= hi && r + 2 >= lo && q - 2 <= hi && q + 2 >= lo)
                return false;
        }
    return true;
}

int smallestFriendQrVersion(const QByteArray& utf8)
{
    const auto code = encodeFriendQr(utf8, 0);
    return code ? code->version : 0;
}

FriendQrMatrix friendQrMatrix(const QString& link)
{
    const QByteArray utf8 = link.toUtf8();
    const int smallest = smallestFriendQrVersion(utf8);
    if (smallest <= 0)
        return {};
    // Kept if no version up to 40 has a clear core, so a text that fits still gets a code.
    // Versions 7 to 13 have a pattern in the very centre, so a text that needs version 7 is drawn
    // at version 14.
    int chosen = smallest;
    for (int version = smallest; version <= 40; ++version)
        if (friendQrHasClearLogoCore(version)) {
            chosen = version;
            break;
        }
    const auto code = encodeFriendQr(utf8, chosen);
    if (!code)
        return {};
    FriendQrMatrix matrix;
    matrix.version = code->version;
    matrix.size = code->width;
    matrix.modules.resize(std::size_t(code->width) * std::size_t(code->width));
    for (std::size_t i = 0; i < matrix.modules.size(); ++i)
        matrix.modules[i] = (code->data[i] & 1) != 0;
    return matrix;
}

std::vector<QrModule> protectedQrModules(const FriendQrMatrix& matrix)
{
    std::vector<QrModule> redrawn;
    if (matrix.isNull() || matrix.version <= 1)
        return redrawn;
    const int n = matrix.size;
    const int logo = friendQrLogoModules(n);
    // Rounded outwards so that half-covered modules count: with n = 25 and a logo of 4, the logo
    // spans 10.5 to 14.5 and the range is 10 to 14. This is the whole logo, not the smaller core
    // used to choose the version.
    const int from = int(std::floor((n - logo) / 2.0));
    const int to = int(std::ceil((n + logo) / 2.0)); // excluded
    const auto inLogo = [from, to](int i) { return i >= from && i < to; };
    const std::vector<int> positions = alignmentPositions(matrix.version);
    for (int r : positions)
        for (int q : positions) {
            if (isFinderCorner(r, q, n))
                continue;
            for (int i = r - 2; i <= r + 2; ++i)
                for (int j = q - 2; j <= q + 2; ++j)
                    if (inLogo(i) && inLogo(j))
                        redrawn.push_back(QrModule{i, j, matrix.dark(i, j)});
        }
    return redrawn;
}

double friendQrModuleSize(double side, int size)
{
    const double space = std::min(side, 320.0);
    // Doubling before the floor and halving after it rounds down to half a pixel. A side of 320
    // and 25 modules give 640 / 33 = 19.39, so 19 / 2 = 9.5.
    return std::max(0.5, std::floor(2 * space / (size + 2 * kQuietZone)) / 2);
}

FriendQrCode::FriendQrCode(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    _logo.load(QStringLiteral(":/quorvane/shell/assets/branding/quorvane-icon.png"));
    setAntialiasing(false);
}

void FriendQrCode::setLink(const QString& link)
{
    // Avoids encoding the code again, which may try several versions, when a binding delivers the
    // same link.
    if (_link == link)
        return;
    _link = link;
    _matrix = link.isEmpty() ? FriendQrMatrix{} : friendQrMatrix(link);
    update();
    emit linkChanged();
}

// The order of drawing is essential: white ground, modules, logo, and last the alignment modules,
// which the logo would otherwise hide.
void FriendQrCode::paint(QPainter* painter)
{
    const double side = std::min({width(), height(), 320.0});
    if (side <= 0)
        return;
    const QRectF square((width() - side) / 2, (height() - side) / 2, side, side);
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPainterPath rounded;
    rounded.addRoundedRect(square, 8, 8);
    painter->fillPath(rounded, Qt::white);
    if (_matrix.isNull())
        return;
    // Smoothing would blend the module edges and could leave pale seams between neighbouring dark
    // squares.
    painter->setRenderHint(QPainter::Antialiasing, false);
    const int n = _matrix.size;
    const double m = friendQrModuleSize(side, n);
    const double codeSide = (n + 2 * kQuietZone) * m;
    const QPointF origin(square.center().x() - codeSide / 2 + kQuietZone * m,
                         square.center().y() - codeSide / 2 + kQuietZone * m);
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column)
            if (_matrix.dark(row, column))
                painter->fillRect(QRectF(origin.x() + column * m, origin.y() + row * m, m, m), Qt::black);
    // The logo: a white frame around a dark square holding the application icon.
    const double logoSide = friendQrLogoModules(n) * m;
    // Rounded to half a pixel like the modules: at m = 9.5 the frame is round(7.6) / 2 = 4 pixels.
    const double frame = std::max(0.5, std::round(0.8 * m) / 2);
    const QRectF logo(origin.x() + n * m / 2 - logoSide / 2, origin.y() + n * m / 2 - logoSide / 2, logoSide, logoSide);
    painter->fillRect(logo, Qt::white);
    const QRectF inner = logo.adjusted(frame, frame, -frame, -frame);
    painter->fillRect(inner, QColor::fromRgba(0xFF0B0D12));
    if (!_logo.isNull()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        QSizeF fitted = QSizeF(_logo.size()).scaled(inner.size(), Qt::KeepAspectRatio);
        painter->drawImage(QRectF(inner.center().x() - fitted.width() / 2, inner.center().y() - fitted.height() / 2,
                                  fitted.width(), fitted.height()),
                           _logo);
    }
    // The alignment modules the logo covers, drawn again so that a reader still finds them.
    for (const QrModule& module : protectedQrModules(_matrix))
        painter->fillRect(QRectF(origin.x() + module.column * m, origin.y() + module.row * m, m, m),
                          module.dark ? Qt::black : Qt::white);
}

FriendShareDialogState::FriendShareDialogState(QObject* parent) : QObject(parent) {}

void FriendShareDialogState::setUsername(const QString& username)
{
    // An unchanged name is skipped only when it has a link; the initial empty name or a refused
    // one goes through again and still emits changed.
    if (_username == username && !_link.isEmpty())
        return;
    _username = username;
    // The check runs first, so friendShareUri() does not throw here; a refused name leaves the
    // link empty and valid() false.
    _link = isFriendShareUsername(username) ? friendShareUri(username).toString(QUrl::FullyEncoded) : QString();
    _message.clear();
    emit changed();
}

void FriendShareDialogState::copy()
{
    // The same streamer mode as the mask over the link.
    const bool masked = _protected ? _protected() : QvStreamerMode::instance().protects(QvStreamerMode::Personal);
    if (masked || _link.isEmpty())
        return;
    bool copied = false;
    if (_clipboard) {
        copied = _clipboard(_link);
    } else if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(_link);
        // setText() returns nothing, so reading the text back is how a refused copy is noticed.
        copied = clipboard->text() == _link;
    }
    _message = copied ? QStringLiteral(QV_AS_WRITTEN("Lien copié.")) : QStringLiteral(QV_AS_WRITTEN("Copie indisponible : sélectionnez le lien."));
    emit changed();
}

} // namespace qv::profile
