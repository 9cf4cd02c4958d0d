#pragma once

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class QNetworkAccessManager;
class QNetworkReply;

namespace ui {

// A picture from an address, scaled to fill the widget (cropped, centred) with optional rounded
// corners. Web addresses (http, https) and files inside the storage folder are loaded (web addresses
// only, where outside data names the picture); every other address is refused without a request. A soft
// tinted box with an image glyph stands in while the picture loads and when it cannot be had. Pictures are
// kept in a cache shared by every widget, by address and decode width, so a picture shown once appears at
// once elsewhere.
class NetworkImage : public QWidget {
    Q_OBJECT
public:
    enum class State {
        empty,   // no address
        refused, // an address that may not be loaded
        loading,
        ready,
        failed, // no reply, an error status, or data that is no picture
    };
    Q_ENUM(State)

    explicit NetworkImage(QWidget* parent = nullptr);
    explicit NetworkImage(const QString& address, QWidget* parent = nullptr);
    ~NetworkImage() override;

    // Shows the picture of address (from the cache when it holds it); an empty address shows the box.
    void setAddress(const QString& address);
    const QString& address() const { return address_; }
    // Pictures wider than this many pixels are decoded at this width (0: at their own size).
    void setDecodeWidth(int pixels);
    int decodeWidth() const { return decodeWidth_; }
    // Only web addresses, no stored files: for pictures that outside data names.
    void setWebOnly(bool webOnly);
    bool webOnly() const { return webOnly_; }
    void setCornerRadius(qreal radius);
    qreal cornerRadius() const { return radius_; }

    State state() const { return state_; }
    // Whether the stand-in box is shown instead of a picture.
    bool showsPlaceholder() const { return state_ != State::ready; }
    const QImage& image() const { return image_; }

    QSize sizeHint() const override { return {160, 120}; }

    // Whether an address may be loaded at all: http and https with a host, or a file inside the
    // storage folder (checked as for opening it).
    static bool mayLoad(const QUrl& url, bool webOnly = false);
    // The cached picture of an address at a decode width, if any.
    static QImage cached(const QString& address, int decodeWidth = 0);
    static void clearCache();
    // Pictures larger than this are not downloaded.
    static constexpr qint64 maximumBytes = 32 * 1024 * 1024;
    // Pictures whose decoded form would take more than this many megabytes are not decoded.
    static constexpr int maximumDecodeMegabytes = 64;

    // The network manager of the calling thread, made on first use and deleted with the thread.
    static QNetworkAccessManager& networkManager();

Q_SIGNALS:
    void stateChanged(ui::NetworkImage::State state);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setState(State state);
    void load();
    void cancel();
    void finish(QNetworkReply* reply);
    void paintPlaceholder(QPainter& painter, const QRectF& box);

    QString address_;
    State state_ = State::empty;
    qreal radius_ = 0;
    int decodeWidth_ = 0;
    bool webOnly_ = false;
    QImage image_;
    QPixmap scaled_; // image_ cropped to the widget, at the screen's pixel ratio
    QPointer<QNetworkReply> reply_;
};

} // namespace ui
