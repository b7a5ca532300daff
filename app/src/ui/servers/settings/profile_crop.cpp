/*
 * Lets the member frame a picture and turns the framed part into a new JPEG. `load` reads the
 * source and writes an upright preview for the view; the view then reports its frame size, zoom
 * and drags, and each change keeps the picture covering the frame. `confirm` converts that state
 * to a rectangle in source pixels and hands a self-contained job to a worker, which cuts, shrinks,
 * encodes and writes the file. Display and cut share the same scale function, so what is framed is
 * what is kept. `_busy` freezes zoom and position while a job runs, and `_done` lets the dialog
 * finish only once.
 */
#include "ui/servers/settings/profile_crop.h"

#include "ui/servers/settings/profile_crop_exif.h"

#include "l10n/app_language.h"
#include "l10n/translation_key.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "core/worker_call.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPointer>
#include <QTemporaryFile>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace qv::servers::settings {

namespace {

// Halves away from zero, as std::lround does.
int cropRound(double value)
{
    return static_cast<int>(std::lround(value));
}

} // namespace

// Frame pixels per image pixel at zoom 1. The larger ratio wins so that the picture covers the
// frame in both directions: 1200 × 800 in a 300 × 300 frame gives max(0.25, 0.375) = 0.375, drawn
// as 450 × 300.
double cropBaseScale(QSizeF image, QSizeF frame)
{
    // An image that failed to load has size zero; 1 avoids the division and leaves its drawn size
    // at zero.
    if (image.width() <= 0 || image.height() <= 0)
        return 1;
    return std::max(frame.width() / image.width(), frame.height() / image.height());
}

// The offset is how far the picture's centre lies from the frame's centre, in frame pixels. It may
// go as far as half the overhang: 1200 × 800 in 300 × 300 allows ±75 across and 0 down at zoom 1,
// ±300 and ±150 at zoom 2.
QPointF cropBoundedOffset(QSizeF image, QSizeF frame, double zoom, QPointF offset)
{
    const double scale = cropBaseScale(image, frame) * zoom;
    // Rounding can make the overhang slightly negative; without the floor at 0 std::clamp would
    // get a lower bound above its upper one, which is undefined.
    const double limitX = std::max(0.0, (image.width() * scale - frame.width()) / 2);
    const double limitY = std::max(0.0, (image.height() * scale - frame.height()) / 2);
    return {std::clamp(offset.x(), -limitX, limitX), std::clamp(offset.y(), -limitY, limitY)};
}

// Maps the frame back to source pixels. A picture moved right shows more of its left side, hence
// the minus sign: 1200 × 800 in 300 × 300 at zoom 2 with offset (75, 0) has scale 0.75, so the cut
// is 400 × 400 at left 400 − 100 = 300, top 200. Needs a non-empty image and frame, which
// `confirm` checks.
QRect cropRectangle(QSize image, QSizeF frame, double zoom, QPointF offset)
{
    const double scale = cropBaseScale(QSizeF(image), frame) * zoom;
    // The size is bounded before the position, so the upper bounds for left and top cannot be
    // negative and the cut stays inside the image after rounding.
    const int width = std::clamp(cropRound(frame.width() / scale), 1, std::max(1, image.width()));
    const int height = std::clamp(cropRound(frame.height() / scale), 1, std::max(1, image.height()));
    const int left = std::clamp(cropRound((image.width() - width) / 2.0 - offset.x() / scale), 0, image.width() - width);
    const int top = std::clamp(cropRound((image.height() - height) / 2.0 - offset.y() / scale), 0, image.height() - height);
    return {left, top, width, height};
}

// Only shrinks, never enlarges, and keeps the proportions: 2400 × 800 with a limit of 1920 becomes
// 1920 × 640, while 800 × 800 stays as it is.
QSize cropOutputSize(QSize cut, int largestWidth)
{
    if (cut.width() <= largestWidth)
        return cut;
    return {largestWidth, cropRound(double(largestWidth) * cut.height() / cut.width())};
}

QImage cropScaleNearest(const QImage& source, QSize size)
{
    // 32-bit pixels are what the QRgb pointers below rely on.
    const QImage pixels = source.convertToFormat(QImage::Format_RGB32);
    QImage scaled(size, QImage::Format_RGB32);
    if (pixels.isNull() || scaled.isNull())
        return {};
    // The pixel values are copied unchanged, so they keep their meaning only with the source's
    // colour space; a new QImage has none.
    scaled.setColorSpace(pixels.colorSpace());
    // Each output pixel takes the source pixel at floor(position × source size / output size).
    for (int y = 0; y < size.height(); ++y) {
        // The product is taken in 64 bits because position × size can exceed an int for large
        // pictures. Shrinking 8 rows to 4 reads rows 0, 2, 4 and 6.
        const auto* from = reinterpret_cast<const QRgb*>(pixels.constScanLine(int(qint64(y) * pixels.height() / size.height())));
        auto* to = reinterpret_cast<QRgb*>(scaled.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            to[x] = from[qint64(x) * pixels.width() / size.width()];
    }
    return scaled;
}

ProfileCropModel::ProfileCropModel(QString sourcePath, bool avatar, QObject* parent)
    : QObject(parent), _source(std::move(sourcePath)), _avatar(avatar)
{
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &ProfileCropModel::changed);
}

ProfileCropModel::~ProfileCropModel()
{
    if (!_preview.isEmpty())
        QFile::remove(_preview);
}

QString ProfileCropModel::title() const
{
    return AppLanguage::current().text(_avatar ? QStringLiteral(QV_TR_KEY("Recadrer la photo de profil"))
                                               : QStringLiteral(QV_TR_KEY("Recadrer la bannière")));
}

void ProfileCropModel::load()
{
    // The format is recognised by the content, not by the name; the picture is turned upright.
    QFile file(_source);
    // Read once into memory and used for both decodings and the EXIF block. A file that cannot be
    // opened leaves this empty, the decoding fails and the error text is set.
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    _image = reader.read();
    // Turning the picture upright loses its colour space; a second reading, as stored, gives it back.
    if (!_image.isNull() && !_image.colorSpace().isValid() &&
        reader.transformation() != QImageIOHandler::TransformationNone) {
        // The first reader has consumed the buffer, so it is rewound before the second one starts.
        buffer.seek(0);
        QImageReader stored(&buffer);
        stored.setDecideFormatFromContent(true);
        stored.setAutoTransform(false);
        _image.setColorSpace(stored.read().colorSpace());
    }
    _exif = cropExifOfJpeg(bytes);
    if (_image.isNull()) {
        _error = AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Cette image ne peut pas être recadrée.")));
    } else {
        // The view draws the upright pixels, so the frame and the cut agree.
        QTemporaryFile preview(QDir::tempPath() + QStringLiteral("/quorvane-crop-XXXXXX.png"));
        // The view loads the preview by path after this function returns, so the file must outlive
        // this object; the destructor deletes it.
        preview.setAutoRemove(false);
        if (preview.open() && _image.save(&preview, "PNG"))
            _preview = preview.fileName();
    }
    emit changed();
}

// Below 1 the picture would no longer cover the frame. The offset is bounded again because zooming
// out shrinks the overhang: an offset of 300 allowed at zoom 2 falls back to 75 at zoom 1 in the
// example of cropBoundedOffset.
void ProfileCropModel::setZoom(double zoom)
{
    const double bounded = std::clamp(zoom, 1.0, 3.0);
    if (bounded == _zoom || _busy)
        return;
    _zoom = bounded;
    _offset = cropBoundedOffset(QSizeF(_image.size()), _frame, _zoom, _offset);
    emit changed();
}

QString ProfileCropModel::zoomText() const
{
    return QString::number(cropRound(_zoom * 100)) + QLatin1Char('%');
}

QUrl ProfileCropModel::imageSource() const
{
    return _preview.isEmpty() ? QUrl() : QUrl::fromLocalFile(_preview);
}

double ProfileCropModel::imageWidth() const
{
    return _image.width() * cropBaseScale(QSizeF(_image.size()), _frame) * _zoom;
}

double ProfileCropModel::imageHeight() const
{
    return _image.height() * cropBaseScale(QSizeF(_image.size()), _frame) * _zoom;
}

// Left edge of the picture in frame coordinates, zero or negative while it covers the frame: drawn
// 450 wide in a 300 frame it runs from −150 to 0 as the offset goes from −75 to 75.
double ProfileCropModel::imageX() const
{
    return (_frame.width() - imageWidth()) / 2 + _offset.x();
}

double ProfileCropModel::imageY() const
{
    return (_frame.height() - imageHeight()) / 2 + _offset.y();
}

// Accepted even while a job runs, since the job carries its own rectangle. An unchanged size
// returns early, so a layout pass does not trigger another `changed`.
void ProfileCropModel::setFrame(double width, double height)
{
    const QSizeF frame(width, height);
    if (frame == _frame)
        return;
    _frame = frame;
    _offset = cropBoundedOffset(QSizeF(_image.size()), _frame, _zoom, _offset);
    emit changed();
}

void ProfileCropModel::setDragging(bool dragging)
{
    if (dragging == _dragging)
        return;
    _dragging = dragging;
    emit changed();
}

// Takes the movement since the last call. The bounded sum is what is stored, so pulling past an
// edge builds up nothing and moving back responds at once.
void ProfileCropModel::drag(double dx, double dy)
{
    if (_busy || _image.isNull())
        return;
    _offset = cropBoundedOffset(QSizeF(_image.size()), _frame, _zoom, _offset + QPointF(dx, dy));
    emit changed();
}

void ProfileCropModel::reset()
{
    if (_busy)
        return;
    _zoom = 1;
    _offset = {};
    emit changed();
}

// An empty path in `finished` means cancelled. Refused during a job, whose own result decides how
// the dialog ends.
void ProfileCropModel::cancel()
{
    if (_busy || _done)
        return;
    _done = true;
    emit finished(QString());
}

void ProfileCropModel::confirm()
{
    if (_image.isNull() || _frame.width() <= 0 || _frame.height() <= 0 || _busy || _done)
        return;
    _busy = true;
    emit changed();
    // The job holds its own values, so the worker never touches this model. The number is the
    // largest output width in pixels, for an avatar or a banner.
    CropJob job{_image, _exif, cropRectangle(_image.size(), _frame, _zoom, _offset), _avatar ? 1024 : 1920,
                QDir::tempPath(), _avatar ? QStringLiteral("avatar") : QStringLiteral("banner")};
    qv::startQuietly(produce(std::move(job)), "profile crop", lcUi());
}

QCoro::Task<void> ProfileCropModel::produce(CropJob job)
{
    // The model can be destroyed during the wait; after it, members may be used only once this
    // pointer has been checked.
    const QPointer<ProfileCropModel> self(this);
    // A large picture takes a while to cut and encode: the interface keeps drawing (the button's spinner)
    // meanwhile.
    auto producing = qv::onWorker([job = std::move(job)]() -> QString {
        // An exception is turned into the empty path, so it is reported through `failed` like any
        // other failure.
        try {
            return cropProduce(job);
        } catch (...) {
            return {};
        }
    });
    const QString path = co_await producing;
    if (!self) {
        // The dialog went meanwhile: nobody takes the file.
        if (!path.isEmpty())
            QFile::remove(path);
        co_return;
    }
    _busy = false;
    emit changed();
    if (path.isEmpty()) {
        emit failed(AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Le recadrage de l’image a échoué."))));
        co_return;
    }
    // Set only on success: after a failure the member can confirm again or cancel.
    _done = true;
    emit finished(path);
}

QString cropProduce(const CropJob& job)
{
    QImage part = job.image.copy(job.cut);
    if (part.isNull())
        return {};
    const QSize size = cropOutputSize(job.cut.size(), job.largestWidth);
    if (size != job.cut.size())
        part = cropScaleNearest(part, size);
    // A new file "quorvane-<kind>-<µs>.jpg" in the temporary folder, created exclusively (never an existing
    // file, nor one a link points to) and readable by the member only; the caller deletes it after the upload.
    QFile file;
    qint64 micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    bool created = false;
    // Each attempt tries the next microsecond, so crops made at the same instant get different
    // names. After 16 failures, as in a folder that cannot be written, the result is an empty
    // path.
    for (int attempt = 0; attempt < 16 && !created; ++attempt, ++micros) {
        file.setFileName(QDir(job.folder).filePath(QStringLiteral("quorvane-") + job.kind + QLatin1Char('-') +
                                                   QString::number(micros) + QStringLiteral(".jpg")));
        created = file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    }
    // Restricted while the file is still empty, before any picture data is in it.
    if (created)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Encoded in memory first: the source's EXIF block (without what the cut must not carry) and its colour
    // profile go in after the header.
    QByteArray jpeg;
    QBuffer encoded(&jpeg);
    encoded.open(QIODevice::WriteOnly);
    QImageWriter writer(&encoded, "jpeg");
    writer.setQuality(92);
    bool written = created && writer.write(part.convertToFormat(QImage::Format_RGB32));
    if (written) {
        // The profile first, so that the EXIF segment ends up right after the header.
        jpeg = cropJpegWithIcc(jpeg, job.image.colorSpace().isValid() ? job.image.colorSpace().iccProfile() : QByteArray());
        // Given the final size after shrinking, not the size of the cut.
        jpeg = cropJpegWithExif(jpeg, cropKeptExif(job.exif, part.size()));
        // A short write counts as a failure, and the flush brings out errors of buffered data
        // before the path is handed over.
        written = file.write(jpeg) == jpeg.size() && file.flush();
    }
    const QString path = file.fileName();
    file.close();
    // Kept only once whole: a failed write goes.
    if (created && !written)
        QFile::remove(path);
    return written ? path : QString();
}

} // namespace qv::servers::settings
