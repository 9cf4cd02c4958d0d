/*
 * Fetches a picture, decodes it within size limits and paints it cropped to the widget. A change
 * of address, decode width or web-only rule leads to load, which drops the request under way and
 * then refuses the address, takes the picture from the shared cache or starts a request. finish
 * checks and decodes the reply and fills the cache. Each outcome goes through setState, which
 * repaints and tells listeners; paintEvent draws the picture only in the ready state, otherwise
 * the placeholder.
 */
#include "NetworkImage.h"

#include "Services.h"
#include "Theme.h"
#include "ui/IconCodepoints.h"

#include <QBuffer>
#include <QCache>
#include <QCoreApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QThread>

namespace ui {

namespace {

// Decoded pictures by address and decode width, bounded by their size in kilobytes.
QCache<QString, QImage>& imageCache() {
    // The limit is in the unit costOf counts, kilobytes, so it comes to 96 megabytes; the least
    // recently used pictures go first. QCache has no lock, so its users must share one thread.
    static QCache<QString, QImage> cache(96 * 1024);
    return cache;
}

QString cacheKey(const QString& address, int decodeWidth) {
    // The width goes first because digits hold no space: the first space ends it, and no two pairs
    // can share a key.
    return QString::number(decodeWidth) + u' ' + address;
}

// The picture in bytes, at most decodeWidth wide (0: its own size); null when it is no picture or its
// decoded form would be too large.
QImage decode(QByteArray bytes, int decodeWidth) {
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Also covers formats whose header gives no size, where the check below can't apply.
    reader.setAllocationLimit(NetworkImage::maximumDecodeMegabytes);
    const QSize size = reader.size();
    // The header's size is checked first, so a small file that claims a huge picture is never decoded.
    if (size.isValid() &&
        qint64(size.width()) * size.height() * 4 > qint64(NetworkImage::maximumDecodeMegabytes) * 1024 * 1024)
        return {};
    // Only ever shrinks: 4000 by 3000 at a width of 800 becomes 800 by 600. A very flat picture,
    // 10000 by 5, would round to a height of 0, so it gets 1.
    if (decodeWidth > 0 && size.isValid() && size.width() > decodeWidth)
        reader.setScaledSize(
            QSize(decodeWidth, std::max(1, int(qint64(size.height()) * decodeWidth / size.width()))));
    return reader.read();
}

int costOf(const QImage& image) {
    // A picture under one kilobyte still costs 1, so that it counts towards the limit.
    return int(std::max<qsizetype>(1, image.sizeInBytes() / 1024));
}

} // namespace

NetworkImage::NetworkImage(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

NetworkImage::NetworkImage(const QString& address, QWidget* parent)
    : NetworkImage(parent) {
    setAddress(address);
}

NetworkImage::~NetworkImage() {
    cancel();
}

QNetworkAccessManager& NetworkImage::networkManager() {
    static thread_local QPointer<QNetworkAccessManager> manager;
    // The QPointer turns null when the manager is deleted, for instance with the application
    // object, and the next call then makes a new one.
    if (!manager) {
        manager = new QNetworkAccessManager;
        QThread* thread = QThread::currentThread();
        // On the main thread the application object owns the manager. Another thread has no such
        // parent, so its end triggers the deletion.
        if (QCoreApplication::instance() && thread == QCoreApplication::instance()->thread())
            manager->setParent(QCoreApplication::instance());
        else
            QObject::connect(thread, &QThread::finished, manager.data(), &QObject::deleteLater);
    }
    return *manager;
}

bool NetworkImage::mayLoad(const QUrl& url, bool webOnly) {
    const QString scheme = url.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    // An address without a scheme, such as a bare path, is refused here; what passes must still
    // satisfy mayOpenUrl.
    if (!web && (webOnly || scheme != QLatin1String("file")))
        return false;
    return mayOpenUrl(url);
}

QImage NetworkImage::cached(const QString& address, int decodeWidth) {
    // The cache owns the image and may delete it on a later insert, so callers get a copy, which
    // shares the pixels.
    const QImage* image = imageCache().object(cacheKey(address, decodeWidth));
    return image ? *image : QImage();
}

void NetworkImage::clearCache() {
    imageCache().clear();
}

void NetworkImage::setCornerRadius(qreal radius) {
    radius_ = std::max<qreal>(0, radius);
    update();
}

void NetworkImage::setDecodeWidth(int pixels) {
    pixels = std::max(0, pixels);
    if (pixels == decodeWidth_)
        return;
    decodeWidth_ = pixels;
    if (!address_.isEmpty())
        load();
}

void NetworkImage::setWebOnly(bool webOnly) {
    if (webOnly == webOnly_)
        return;
    webOnly_ = webOnly;
    if (!address_.isEmpty())
        load();
}

void NetworkImage::setAddress(const QString& address) {
    // Setting the same address again does nothing, except after a failure, when it tries once
    // more.
    if (address == address_ && state_ != State::failed)
        return;
    address_ = address;
    load();
}

void NetworkImage::load() {
    // Comes first, so that a reply for the earlier address can't deliver its picture under the new
    // one.
    cancel();
    image_ = QImage();
    scaled_ = QPixmap();

    if (address_.trimmed().isEmpty()) {
        setState(State::empty);
        return;
    }
    const QUrl url(address_.trimmed());
    if (!mayLoad(url, webOnly_)) {
        setState(State::refused);
        return;
    }
    // The key uses the address as given, untrimmed, and finish must build it the same way or the
    // picture would never be found again.
    if (const QImage* hit = imageCache().object(cacheKey(address_, decodeWidth_))) {
        image_ = *hit;
        setState(State::ready);
        return;
    }

    QNetworkRequest request(url);
    // A redirect may not lead from https to http, and never to another scheme.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Without a timeout, a server that stops sending would leave the widget loading for good.
    request.setTransferTimeout();
    QNetworkReply* reply = networkManager().get(request);
    // The reply belongs to this widget: destroying the widget aborts and deletes it, and its signals
    // reach nothing that is gone.
    reply->setParent(this);
    reply_ = reply;
    // Refused as soon as the size is announced, and again when more arrives than may.
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply] {
        // A missing header reads as 0 and passes; the progress check below then counts the bytes
        // that arrive. abort emits finished, so finish still runs and sets the failed state.
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maximumBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64 total) {
        if (received > maximumBytes || total > maximumBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
    setState(State::loading);
}

void NetworkImage::cancel() {
    if (QNetworkReply* reply = reply_) {
        // Cleared and disconnected before the abort, which emits finished at once and would
        // otherwise make finish report a failure for a request that was merely dropped.
        reply_ = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void NetworkImage::finish(QNetworkReply* reply) {
    reply->deleteLater();
    // Only the current request may change the widget.
    if (reply != reply_)
        return;
    reply_ = nullptr;

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A file has no HTTP status, so the range is checked only when there is one.
    const bool httpFailed = status.isValid() && (status.toInt() < 200 || status.toInt() >= 300);
    if (reply->error() != QNetworkReply::NoError || httpFailed) {
        setState(State::failed);
        return;
    }
    QImage image = decode(reply->readAll(), decodeWidth_);
    if (image.isNull()) {
        setState(State::failed);
        return;
    }
    // The cache takes ownership of the new QImage and may evict it at any later insert; image_
    // keeps its own share of the pixels, so the widget isn't affected.
    imageCache().insert(cacheKey(address_, decodeWidth_), new QImage(image), costOf(image));
    image_ = std::move(image);
    setState(State::ready);
}

void NetworkImage::setState(State state) {
    state_ = state;
    scaled_ = QPixmap();
    update();
    // Emitted last, once state and picture agree. A listener may set another address from here, so
    // callers of setState must not touch the members afterwards.
    Q_EMIT stateChanged(state);
}

void NetworkImage::resizeEvent(QResizeEvent* event) {
    scaled_ = QPixmap();
    QWidget::resizeEvent(event);
}

void NetworkImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    if (box.isEmpty())
        return;
    if (radius_ > 0) {
        QPainterPath clip;
        clip.addRoundedRect(box, radius_, radius_);
        painter.setClipPath(clip);
    }
    if (state_ != State::ready || image_.isNull()) {
        paintPlaceholder(painter, box);
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // In device pixels: 160 by 120 at a ratio of 1.5 needs 240 by 180. A move to a screen with
    // another ratio changes the target, and so renews the scaled copy.
    const QSize target = (size() * ratio);
    if (scaled_.isNull() || scaled_.size() != target) {
        // Cover: scale until both sides are filled, then cut the overflow evenly from both ends.
        const QImage covering =
            image_.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        // A picture of 400 by 200 in a target of 100 by 100 is scaled to 200 by 100, then cut from
        // x 50, losing 50 on each side.
        const QRect crop((covering.width() - target.width()) / 2, (covering.height() - target.height()) / 2,
                         target.width(), target.height());
        scaled_ = QPixmap::fromImage(covering.copy(crop));
        scaled_.setDevicePixelRatio(ratio);
    }
    painter.drawPixmap(QPointF(0, 0), scaled_);
}

void NetworkImage::paintPlaceholder(QPainter& painter, const QRectF& box) {
    painter.fillRect(box, mixWithWhite(palette::seed, 0.88));
    // A box of 160 by 120 gets a glyph of 43; small boxes stop at 14 and large ones at 56.
    const int glyph = int(std::clamp(std::min(box.width(), box.height()) * 0.36, 14.0, 56.0));
    painter.setFont(iconFont(glyph));
    painter.setPen(withOpacity(palette::seed, 0.45));
    painter.drawText(box, Qt::AlignCenter, icons::image.text());
}

} // namespace ui
