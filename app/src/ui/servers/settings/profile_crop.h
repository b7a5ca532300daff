#pragma once
// Framing a picture before it is uploaded: the image covers a frame of the target's shape (a square for a
// profile picture, three times as wide as high for a banner); the member drags and zooms it, and the framed
// part is cut out, scaled down to the target's largest width and written as a JPEG file in the temporary
// folder. Uploads nothing.
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QSizeF>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace qv::servers::settings {

// The scale at which the image covers the whole frame at zoom 1.
double cropBaseScale(QSizeF image, QSizeF frame);
// The offset kept inside the limits where the frame shows nothing outside the image.
QPointF cropBoundedOffset(QSizeF image, QSizeF frame, double zoom, QPointF offset);
// The part of the image the frame shows, in image pixels.
QRect cropRectangle(QSize image, QSizeF frame, double zoom, QPointF offset);
// The cut scaled to `size` by nearest-neighbour sampling.
QImage cropScaleNearest(const QImage& source, QSize size);
// The size written: the cut scaled down to `largestWidth` when wider, else unchanged.
QSize cropOutputSize(QSize cut, int largestWidth);

// Everything the written cut needs, handed over whole so that it can be made away from the interface thread.
struct CropJob
{
    QImage image; // upright
    QByteArray exif; // the source's EXIF block, as read
    QRect cut;
    int largestWidth = 0;
    QString folder; // the temporary folder
    QString kind; // "avatar" or "banner"
};
// Cuts, scales down, encodes and writes the cut; gives the new file's path, or an empty one on failure (nothing
// is left behind then). Touches no shared object: safe on a worker.
QString cropProduce(const CropJob& job);

class ProfileCropModel : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool avatar READ avatar CONSTANT)
    Q_PROPERTY(double aspectRatio READ aspectRatio CONSTANT)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool dragging READ dragging NOTIFY changed)
    Q_PROPERTY(double zoom READ zoom WRITE setZoom NOTIFY changed)
    Q_PROPERTY(QString zoomText READ zoomText NOTIFY changed)
    Q_PROPERTY(QUrl imageSource READ imageSource NOTIFY changed)
    // Where the image is drawn inside the frame.
    Q_PROPERTY(double imageX READ imageX NOTIFY changed)
    Q_PROPERTY(double imageY READ imageY NOTIFY changed)
    Q_PROPERTY(double imageWidth READ imageWidth NOTIFY changed)
    Q_PROPERTY(double imageHeight READ imageHeight NOTIFY changed)

public:
    ProfileCropModel(QString sourcePath, bool avatar, QObject* parent = nullptr);
    ~ProfileCropModel() override;

    QString title() const;
    bool avatar() const { return _avatar; }
    double aspectRatio() const { return _avatar ? 1.0 : 3.0; }
    bool loaded() const { return !_image.isNull(); }
    QString errorText() const { return _error; }
    bool busy() const { return _busy; }
    bool dragging() const { return _dragging; }
    double zoom() const { return _zoom; }
    void setZoom(double zoom);
    QString zoomText() const;
    QUrl imageSource() const;
    double imageX() const;
    double imageY() const;
    double imageWidth() const;
    double imageHeight() const;
    QPointF offset() const { return _offset; }

    // Reads and decodes the file, upright.
    void load();
    Q_INVOKABLE void setFrame(double width, double height);
    Q_INVOKABLE void setDragging(bool dragging);
    Q_INVOKABLE void drag(double dx, double dy);
    Q_INVOKABLE void reset();
    // "Utiliser ce cadrage": writes the cut and finishes with its path.
    Q_INVOKABLE void confirm();
    // "Annuler": finishes without a file.
    Q_INVOKABLE void cancel();

signals:
    void changed();
    // The path of the written JPEG, or empty when cancelled.
    void finished(const QString& path);
    // A failure to show as a transient notice.
    void failed(const QString& text);

private:
    QCoro::Task<void> produce(CropJob job);

    QString _source;
    bool _avatar;
    QImage _image;
    QByteArray _exif; // the source's EXIF block, as read
    QString _error;
    bool _busy = false;
    bool _dragging = false;
    bool _done = false;
    double _zoom = 1;
    QPointF _offset;
    QSizeF _frame;
    QString _preview; // the upright image as shown, a temporary PNG
};

} // namespace qv::servers::settings
