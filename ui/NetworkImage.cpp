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

// Decoded pictures by address, bounded by their size in kilobytes.
QCache<QString, QImage>& imageCache() {
    static QCache<QString, QImage> cache(96 * 1024);
    return cache;
}

int costOf(const QImage& image) {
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
    if (!manager) {
        manager = new QNetworkAccessManager;
        QThread* thread = QThread::currentThread();
        if (QCoreApplication::instance() && thread == QCoreApplication::instance()->thread())
            manager->setParent(QCoreApplication::instance());
        else
            QObject::connect(thread, &QThread::finished, manager.data(), &QObject::deleteLater);
    }
    return *manager;
}

bool NetworkImage::mayLoad(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
        scheme != QLatin1String("file"))
        return false;
    return mayOpenUrl(url);
}

QImage NetworkImage::cached(const QString& address) {
    const QImage* image = imageCache().object(address);
    return image ? *image : QImage();
}

void NetworkImage::clearCache() {
    imageCache().clear();
}

void NetworkImage::setCornerRadius(qreal radius) {
    radius_ = std::max<qreal>(0, radius);
    update();
}

void NetworkImage::setAddress(const QString& address) {
    if (address == address_ && state_ != State::failed)
        return;
    cancel();
    address_ = address;
    image_ = QImage();
    scaled_ = QPixmap();

    if (address.trimmed().isEmpty()) {
        setState(State::empty);
        return;
    }
    const QUrl url(address.trimmed());
    if (!mayLoad(url)) {
        setState(State::refused);
        return;
    }
    if (const QImage* hit = imageCache().object(address)) {
        image_ = *hit;
        setState(State::ready);
        return;
    }

    QNetworkRequest request(url);
    // A redirect may not lead from https to http, and never to another scheme.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout();
    QNetworkReply* reply = networkManager().get(request);
    // The reply belongs to this widget: destroying the widget aborts and deletes it, and its signals
    // reach nothing that is gone.
    reply->setParent(this);
    reply_ = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        if (received > maximumBytes || total > maximumBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
    setState(State::loading);
}

void NetworkImage::cancel() {
    if (QNetworkReply* reply = reply_) {
        reply_ = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void NetworkImage::finish(QNetworkReply* reply) {
    reply->deleteLater();
    if (reply != reply_)
        return;
    reply_ = nullptr;

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool httpFailed = status.isValid() && (status.toInt() < 200 || status.toInt() >= 300);
    if (reply->error() != QNetworkReply::NoError || httpFailed) {
        setState(State::failed);
        return;
    }
    QByteArray bytes = reply->readAll();
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        setState(State::failed);
        return;
    }
    imageCache().insert(address_, new QImage(image), costOf(image));
    image_ = std::move(image);
    setState(State::ready);
}

void NetworkImage::setState(State state) {
    state_ = state;
    scaled_ = QPixmap();
    update();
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
    const QSize target = (size() * ratio);
    if (scaled_.isNull() || scaled_.size() != target) {
        // Cover: scale until both sides are filled, then cut the overflow evenly from both ends.
        const QImage covering =
            image_.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const QRect crop((covering.width() - target.width()) / 2, (covering.height() - target.height()) / 2,
                         target.width(), target.height());
        scaled_ = QPixmap::fromImage(covering.copy(crop));
        scaled_.setDevicePixelRatio(ratio);
    }
    painter.drawPixmap(QPointF(0, 0), scaled_);
}

void NetworkImage::paintPlaceholder(QPainter& painter, const QRectF& box) {
    painter.fillRect(box, mixWithWhite(palette::seed, 0.88));
    const int glyph = int(std::clamp(std::min(box.width(), box.height()) * 0.36, 14.0, 56.0));
    painter.setFont(iconFont(glyph));
    painter.setPen(withOpacity(palette::seed, 0.45));
    painter.drawText(box, Qt::AlignCenter, icons::image.text());
}

} // namespace ui
