/*
 * Checks the picture widget from start to end against a small HTTP server inside the test process.
 * A test sets an address, waits until the widget leaves its loading state, then looks at the
 * state, the painted colour and often the number of requests the server saw. The picture cache is
 * shared by all widgets, so the fixture empties it before and after each test, and it points the
 * storage folder at a temporary one. Answers that must come late are held by the server until the
 * test releases them.
 */
#include "LocalHttpServer.h"

#include "ui/NetworkImage.h"
#include "ui/Services.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

// The picture is one flat colour without alpha and PNG is lossless, so tests can compare a painted
// pixel with the exact colour.
QByteArray pngOf(const QColor& color, QSize size = {40, 20}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The CRC-32 that PNG uses, computed bit by bit. When the low bit is set, 0 - 1 wraps to all ones
// and the polynomial is mixed in; otherwise the mask is 0 and only the shift remains. The cast to
// quint8 keeps a negative char from spreading its sign over the upper bits.
quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFF;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// A PNG whose header claims another size (its pixels stay those of the small picture).
QByteArray withClaimedSize(QByteArray png, quint32 width, quint32 height) {
    // The signature (8 bytes), the IHDR chunk's length and type (8), then width and height.
    for (int i = 0; i < 4; ++i) {
        // PNG stores numbers with the highest byte first: 30000 is 0x7530, so the four bytes
        // become 00 00 75 30.
        png[16 + i] = char(width >> (24 - 8 * i));
        png[20 + i] = char(height >> (24 - 8 * i));
    }
    // The checksum covers the chunk's type (4 bytes) and data (13 bytes), 17 bytes from offset 12,
    // and is stored right after them at offset 29. Without a matching one a decoder could reject
    // the header as damaged before the claimed size mattered.
    const quint32 crc = crc32(png.mid(12, 17));
    for (int i = 0; i < 4; ++i)
        png[29 + i] = char(crc >> (24 - 8 * i));
    return png;
}

// A picture host on 127.0.0.1: "/red.png", "/blue.png" and "/wide.png" (1000 x 50) are pictures,
// "/missing.png" answers 404, "/text.png" answers text, "/huge.png" claims 30000 x 30000 pixels,
// "/endless.png" announces a body too large, and "/held.png" answers only once released. Every request is
// counted.
class PictureServer {
public:
    QString url(const QString& path) const { return server_.baseUrl() + path; }

    // Whether "/held.png" has been asked for and waits now.
    bool holding() const { return !held_.isEmpty(); }
    // The list is emptied before the answers go out, so holding() turns false and a second call
    // sends nothing. Sockets that are gone by now are skipped, and the rest receive the red
    // picture.
    void release() {
        for (const QPointer<QTcpSocket>& socket : std::exchange(held_, {}))
            if (socket)
                answer(socket, "/red.png");
    }

    // Counted when the request arrives, so held and 404 requests are included.
    int requests = 0;

private:
    // "/text.png" is sent with the type image/png, so its failure has to come from decoding and
    // not from the declared type. "/endless.png" announces one byte more than the widget's maximum
    // but sends just a small picture, so the announced length alone is over the limit.
    static void answer(QTcpSocket* socket, const QByteArray& path) {
        if (path == "/red.png")
            LocalHttpServer::reply(socket, 200, "image/png", pngOf(Qt::red));
        else if (path == "/blue.png")
            LocalHttpServer::reply(socket, 200, "image/png", pngOf(Qt::blue));
        else if (path == "/text.png")
            LocalHttpServer::reply(socket, 200, "image/png", "not a picture");
        else if (path == "/wide.png")
            LocalHttpServer::reply(socket, 200, "image/png", pngOf(Qt::green, {1000, 50}));
        else if (path == "/huge.png")
            LocalHttpServer::reply(socket, 200, "image/png", withClaimedSize(pngOf(Qt::green), 30000, 30000));
        else if (path == "/endless.png")
            // Announces more than may be downloaded, then sends a little.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                          QByteArray::number(ui::NetworkImage::maximumBytes + 1) + "\r\n\r\n" +
                          pngOf(Qt::green));
        else
            LocalHttpServer::reply(socket, 404, "image/png", {});
    }

    // Guarded pointers, because a socket may be deleted while its request waits, for example after
    // the client has gone.
    QList<QPointer<QTcpSocket>> held_;
    // Declared last: the handler uses requests and held_, which are therefore built before the
    // server and destroyed after it.
    LocalHttpServer server_{[this](QTcpSocket* socket, const QByteArray& path) {
        ++requests;
        if (path == "/held.png")
            held_.append(socket);
        else
            answer(socket, path);
    }};
};

// Member order matters here: storage is computed from folder, and the services object, built in
// SetUp, is destroyed before the folder it points at is removed.
class NetworkImageTest : public ::testing::Test {
protected:
    PictureServer server;
    QTemporaryDir folder;
    QString storage = QDir(folder.path()).filePath("storage");
    std::unique_ptr<ui::ScopedServices> services;

    void SetUp() override {
        // A picture left by an earlier test would be shown without a request and would upset the
        // states and counts expected here.
        ui::NetworkImage::clearCache();
        QDir().mkpath(storage);
        // Starts from a copy of the current services, so everything except the storage folder
        // stays as it was.
        ui::Services injected = ui::Services::current();
        injected.storageRoot = storage;
        services = std::make_unique<ui::ScopedServices>(std::move(injected));
    }
    void TearDown() override { ui::NetworkImage::clearCache(); }

    // True for any end state, also failed and refused, so callers still have to check which one
    // was reached. It gives false after ten seconds.
    static bool settled(ui::NetworkImage& image) {
        return QTest::qWaitFor([&] { return image.state() != ui::NetworkImage::State::loading; }, 10000);
    }

    // The colour painted at the middle of the widget, as the user would see it.
    static QColor shownColour(ui::NetworkImage& image) {
        // Resizes the widget as a side effect; (40, 30) is the middle of 80 x 60. Grabbing paints
        // the widget without showing a window.
        image.resize(80, 60);
        return image.grab().toImage().pixelColor(40, 30);
    }

    // Creates missing parent folders and returns the file: address the widget takes. The file is
    // closed when the function returns, so its bytes are on disk before a widget reads them.
    QString writeFile(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(path).toString();
    }
};

TEST_F(NetworkImageTest, LoadsAPictureOnceAndServesLaterWidgetsFromTheCache) {
    ui::NetworkImage first(server.url("/red.png"));
    // The answer needs the event loop, which has not run yet, so the state right after
    // construction is predictable.
    EXPECT_EQ(first.state(), ui::NetworkImage::State::loading);
    EXPECT_TRUE(first.showsPlaceholder());
    ASSERT_TRUE(settled(first));
    ASSERT_EQ(first.state(), ui::NetworkImage::State::ready);
    EXPECT_EQ(first.image().size(), QSize(40, 20));
    EXPECT_EQ(shownColour(first), QColor(Qt::red));
    EXPECT_EQ(server.requests, 1);

    // Shown at once, without a second request.
    ui::NetworkImage second(server.url("/red.png"));
    EXPECT_EQ(second.state(), ui::NetworkImage::State::ready);
    EXPECT_EQ(shownColour(second), QColor(Qt::red));
    // Gives an unwanted second request time to arrive; counting at once would miss it.
    QTest::qWait(50);
    EXPECT_EQ(server.requests, 1);

    // Another address is another picture.
    second.setAddress(server.url("/blue.png"));
    ASSERT_TRUE(settled(second));
    EXPECT_EQ(shownColour(second), QColor(Qt::blue));
    EXPECT_EQ(server.requests, 2);
}

TEST_F(NetworkImageTest, CoverFillsTheWholeWidgetAndCornersCanBeRounded) {
    ui::NetworkImage image(server.url("/red.png"));
    ASSERT_TRUE(settled(image));
    // A wide picture in a tall widget: filled edge to edge, nothing of the box left showing.
    image.resize(30, 90);
    // To cover 30 x 90, the 40 x 20 picture has to grow by 90 / 20 = 4.5 to 180 x 90, of which
    // just 30 columns are visible. Fitting it inside instead would leave the box showing above and
    // below.
    QImage shown = image.grab().toImage();
    for (const QPoint corner : {QPoint(0, 0), QPoint(29, 0), QPoint(0, 89), QPoint(29, 89), QPoint(15, 45)})
        EXPECT_EQ(shown.pixelColor(corner), QColor(Qt::red)) << corner.x() << "," << corner.y();

    image.setCornerRadius(12);
    shown = image.grab().toImage();
    // The corner pixel lies outside the 12 pixel arc and must lose the picture's colour, while the
    // middle keeps it.
    EXPECT_NE(shown.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(15, 45), QColor(Qt::red));
}

TEST_F(NetworkImageTest, FailuresShowTheBoxAndAreTriedAgainLater) {
    // A widget without an address shows the bare box, which supplies the colour the failed widgets
    // must match.
    ui::NetworkImage box;
    const QColor placeholder = shownColour(box);

    for (const QString& path : {QStringLiteral("/missing.png"), QStringLiteral("/text.png")}) {
        SCOPED_TRACE(path.toStdString());
        ui::NetworkImage image(server.url(path));
        ASSERT_TRUE(settled(image));
        EXPECT_EQ(image.state(), ui::NetworkImage::State::failed);
        EXPECT_TRUE(image.showsPlaceholder());
        EXPECT_EQ(shownColour(image), placeholder);
        EXPECT_TRUE(ui::NetworkImage::cached(server.url(path)).isNull());
    }

    // A closed port: no reply at all.
    QTcpServer unused;
    ASSERT_TRUE(unused.listen(QHostAddress::LocalHost));
    // The port is read while the server still listens, since a closed QTcpServer reports 0.
    // Closing it then leaves a port that just refused to answer anyone.
    const QString closed = QStringLiteral("http://127.0.0.1:%1/red.png").arg(unused.serverPort());
    unused.close();
    ui::NetworkImage image(closed);
    ASSERT_TRUE(settled(image));
    EXPECT_EQ(image.state(), ui::NetworkImage::State::failed);

    // A failure is not remembered: the same address asks again.
    const int before = server.requests;
    ui::NetworkImage again(server.url("/missing.png"));
    ASSERT_TRUE(settled(again));
    EXPECT_EQ(server.requests, before + 1);
}

TEST_F(NetworkImageTest, RefusedAddressesNeverLoad) {
    // Both files hold a valid picture, so being refused depends on the location and not on the
    // content.
    const QString outside = writeFile(QDir(folder.path()).filePath("elsewhere/picture.png"), pngOf(Qt::red));
    const QString inside = writeFile(QDir(storage).filePath("universities/u1/picture.png"), pngOf(Qt::red));
    // A link inside the storage folder that leads out of it.
    const QString linked = QDir(storage).filePath("link.png");
    // The link's own path lies inside the storage folder, so the refusal depends on following it
    // to its target.
    ASSERT_TRUE(QFile::link(QUrl(outside).toLocalFile(), linked));

    const struct {
        const char* name;
        QString address;
    } refused[] = {
        {"ftp", QStringLiteral("ftp://127.0.0.1/red.png")},
        {"javascript", QStringLiteral("javascript:alert(1)")},
        {"data", QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngOf(Qt::red).toBase64())},
        {"file outside the storage folder", outside},
        {"file reached through ..", QUrl::fromLocalFile(storage).toString() + "/../elsewhere/picture.png"},
        {"link leading out of the storage folder", QUrl::fromLocalFile(linked).toString()},
        {"web address without a host", QStringLiteral("http:///red.png")},
    };
    for (const auto& address : refused) {
        SCOPED_TRACE(address.name);
        ui::NetworkImage image(address.address);
        // Refusal is decided during construction, before the event loop runs. The second check
        // after 30 ms makes sure that no load started in the background and changed the state.
        EXPECT_EQ(image.state(), ui::NetworkImage::State::refused);
        QTest::qWait(30);
        EXPECT_EQ(image.state(), ui::NetworkImage::State::refused);
        EXPECT_TRUE(image.showsPlaceholder());
    }
    EXPECT_EQ(server.requests, 0);

    // The stored file itself is shown.
    ui::NetworkImage stored(inside);
    ASSERT_TRUE(settled(stored));
    EXPECT_EQ(stored.state(), ui::NetworkImage::State::ready);
    EXPECT_EQ(shownColour(stored), QColor(Qt::red));

    // Without a storage folder no file is shown at all.
    ui::NetworkImage::clearCache();
    // The stored picture was loaded a moment ago, so the cache is emptied first; otherwise a
    // cached copy could hide the missing storage folder. These services replace the fixture's
    // until the end of the test.
    ui::Services none = ui::Services::current();
    none.storageRoot.clear();
    ui::ScopedServices noStorage(std::move(none));
    EXPECT_EQ(ui::NetworkImage(inside).state(), ui::NetworkImage::State::refused);
}

TEST_F(NetworkImageTest, TheDecodeWidthBoundsThePictureAndIsPartOfTheCacheKey) {
    ui::NetworkImage narrow;
    // The width is set before the address so that the first load already uses it: 1000 x 50
    // limited to 400 becomes 400 x 20, keeping the proportions.
    narrow.setDecodeWidth(400);
    narrow.setAddress(server.url("/wide.png"));
    ASSERT_TRUE(settled(narrow));
    ASSERT_EQ(narrow.state(), ui::NetworkImage::State::ready);
    EXPECT_EQ(narrow.image().size(), QSize(400, 20));
    EXPECT_EQ(ui::NetworkImage::cached(server.url("/wide.png"), 400).size(), QSize(400, 20));
    EXPECT_TRUE(ui::NetworkImage::cached(server.url("/wide.png")).isNull());

    // Another width is another entry; a picture narrower than the width keeps its size.
    ui::NetworkImage full;
    // 1600 is wider than the picture, which is not enlarged. The loading state below shows that
    // the 400 pixel copy was not reused, and the second request confirms it.
    full.setDecodeWidth(1600);
    full.setAddress(server.url("/wide.png"));
    EXPECT_EQ(full.state(), ui::NetworkImage::State::loading);
    ASSERT_TRUE(settled(full));
    EXPECT_EQ(full.image().size(), QSize(1000, 50));
    EXPECT_EQ(server.requests, 2);
}

TEST_F(NetworkImageTest, PicturesTooLargeToFetchOrDecodeFail) {
    // The two paths hit different limits: the first is a small download that claims 30000 x 30000
    // pixels, the second announces too many bytes.
    for (const char* path : {"/huge.png", "/endless.png"}) {
        SCOPED_TRACE(path);
        ui::NetworkImage image(server.url(path));
        ASSERT_TRUE(settled(image));
        EXPECT_EQ(image.state(), ui::NetworkImage::State::failed);
        EXPECT_TRUE(image.showsPlaceholder());
    }
}

TEST_F(NetworkImageTest, WebOnlyRefusesStoredFiles) {
    const QString inside = writeFile(QDir(storage).filePath("picture.png"), pngOf(Qt::red));
    ui::NetworkImage image;
    image.setWebOnly(true);
    image.setAddress(inside);
    EXPECT_EQ(image.state(), ui::NetworkImage::State::refused);
    // Lifting the restriction takes up the refused address again by itself; setAddress is not
    // called a second time.
    image.setWebOnly(false);
    ASSERT_TRUE(settled(image));
    EXPECT_EQ(image.state(), ui::NetworkImage::State::ready);
}

TEST_F(NetworkImageTest, AWidgetDestroyedWhileItsPictureLoadsIsLeftAlone) {
    auto* parent = new QWidget;
    QPointer<ui::NetworkImage> image = new ui::NetworkImage(server.url("/held.png"), parent);
    // Waits until the request has reached the server, so that the widget is destroyed with its
    // load really under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.holding(); }, 10000));
    delete parent;
    EXPECT_TRUE(image.isNull());
    server.release();
    // Leaves time for the late reply to arrive after its widget is gone.
    QTest::qWait(100);

    // The address was not cached from a reply nobody took, and later widgets still load.
    ui::NetworkImage later(server.url("/red.png"));
    ASSERT_TRUE(settled(later));
    EXPECT_EQ(later.state(), ui::NetworkImage::State::ready);

    // Changing the address mid-load drops the old reply: the widget ends on the newer picture.
    PictureServer slow;
    // A server of its own keeps this held answer apart from the blue picture. The widget is
    // declared after it and so is destroyed before it.
    ui::NetworkImage changing(slow.url("/held.png"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.holding(); }, 10000));
    changing.setAddress(server.url("/blue.png"));
    ASSERT_TRUE(settled(changing));
    // Released after blue has settled, so the red answer comes last and would replace the newer
    // picture if it were still taken.
    slow.release();
    QTest::qWait(100);
    EXPECT_EQ(changing.state(), ui::NetworkImage::State::ready);
    EXPECT_EQ(shownColour(changing), QColor(Qt::blue));
}

} // namespace
