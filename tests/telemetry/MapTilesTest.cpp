// The map's online tiles through a tile server the test plays: the tiles of the view and no
// others, at most two asked at a time under the program's own name, drawn where they belong
// with their attribution; an unreachable server or missing tiles leave the plain grid and are
// not asked again; tiles off ask nothing; the map's menu turns them on and off and picks the kind.
#include <QBuffer>
#include <QContextMenuEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/win/Menu.h"
#include "MapRoutes.h"
#include "telemetry/MapBrowser.h"

namespace {

enum class Answer { Tile, NoHost, NotFound };

// Tiles of even columns in one colour, odd ones in another: a tile drawn in its neighbour's
// place shows.
const QColor kEvenTile(120, 200, 120);
const QColor kOddTile(200, 120, 200);

class TileReply : public QNetworkReply {
public:
    TileReply(const QNetworkRequest& request, Answer answer, QObject* parent) : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        open(QIODevice::ReadOnly);
        // Answered from the event loop, as a server's answer comes.
        QTimer::singleShot(0, this, [this, answer] { Answer_(answer); });
    }
    void abort() override {}
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_body.size() - m_read + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 most) override
    {
        const qint64 n = std::min<qint64>(most, m_body.size() - m_read);
        std::memcpy(data, m_body.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }

private:
    void Answer_(Answer answer)
    {
        if (answer == Answer::Tile) {
            const int x = url().path().split(QLatin1Char('/')).at(2).toInt();
            QImage tile(256, 256, QImage::Format_RGB32);
            tile.fill(x % 2 ? kOddTile : kEvenTile);
            QBuffer buffer(&m_body);
            buffer.open(QIODevice::WriteOnly);
            tile.save(&buffer, "PNG");
            setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
        } else if (answer == Answer::NotFound) {
            setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 404);
            setError(ContentNotFoundError, QStringLiteral("Not Found"));
        } else {
            setError(HostNotFoundError, QStringLiteral("Host %1 not found").arg(url().host()));
        }
        setFinished(true);
        emit finished();
    }
    QByteArray m_body;
    qint64 m_read = 0;
};

class TileServer : public QNetworkAccessManager {
public:
    Answer answer = Answer::Tile;
    QList<QNetworkRequest> requests;
    int running = 0, mostRunning = 0;

    QStringList Urls() const
    {
        QStringList urls;
        for (const QNetworkRequest& r : requests)
            urls << r.url().toString();
        return urls;
    }

protected:
    QNetworkReply* createRequest(Operation, const QNetworkRequest& request, QIODevice*) override
    {
        requests.append(request);
        mostRunning = std::max(mostRunning, ++running);
        auto* reply = new TileReply(request, answer, this);
        connect(reply, &QNetworkReply::finished, this, [this] { --running; });
        return reply;
    }
};

bool Near(const QColor& a, const QColor& b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

class MapTiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMapTileNetwork(&server);
        for (CMapBrowser* m : {&map, &plain}) {
            m->resize(400, 300);
            m->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(m));
        }
    }
    void TearDown() override
    {
        SetMapTileNetwork(nullptr);
        SetPopupMenuRunner({});
    }
    static void Initialise(CMapBrowser& m)
    {
        ASSERT_TRUE(m.NavigateComplete(48, 11));
        const GpsPolyline route = LRoute();
        m.SetRouteBeginEndPoint(route.front().first, route.front().second, true);
        m.SetRouteBeginEndPoint(route.back().first, route.back().second, false);
        m.SetRoutePath(route);
    }
    // Paints until a paint asks for nothing more and the server has answered everything.
    void Settle(CMapBrowser& m)
    {
        for (qsizetype asked = -1; asked != server.requests.size();) {
            asked = server.requests.size();
            m.grab();
            ASSERT_TRUE(QTest::qWaitFor([&] { return server.running == 0; }, 5000));
            QCoreApplication::processEvents();
        }
    }
    // The tile of key's screen rectangle in the map.
    static QRectF TileRect(const CMapBrowser& m, int z, int x, int y)
    {
        const double n = 1 << z;
        return QRectF(m.Viewport().ToScreen(QPointF(x / n, y / n)), m.Viewport().ToScreen(QPointF((x + 1) / n, (y + 1) / n)));
    }
    static void Pan(CMapBrowser& m, Qt::Key key)
    {
        QTest::keyClick(&m, key);
    }

    TileServer server;
    CMapBrowser map;
    CMapBrowser plain;  // the same view without tiles
};

TEST_F(MapTiles, TheViewsTilesComeBehindTheRouteWithTheirAttribution)
{
    map.SetTiles(true, 444);
    Initialise(map);
    Settle(map);
    ASSERT_FALSE(server.requests.isEmpty());
    EXPECT_LE(server.mostRunning, CMapTileSource::kMaxRequests);
    const int z = int(map.Viewport().Zoom());
    const QRectF view(map.rect());
    QSet<QString> asked;
    int covering = 0;
    for (const QNetworkRequest& request : server.requests) {
        const QString url = request.url().toString();
        EXPECT_FALSE(asked.contains(url)) << url.toStdString() << " asked twice";
        asked.insert(url);
        const QStringList parts = request.url().path().split(QLatin1Char('/'));
        ASSERT_EQ(request.url().host(), QStringLiteral("tile.openstreetmap.org"));
        ASSERT_EQ(parts.size(), 4) << url.toStdString();
        EXPECT_EQ(parts[1].toInt(), z);
        // Only tiles the view shows.
        EXPECT_TRUE(TileRect(map, z, parts[2].toInt(), parts[3].section(QLatin1Char('.'), 0, 0).toInt()).intersects(view))
            << url.toStdString();
        const QByteArray agent = request.header(QNetworkRequest::UserAgentHeader).toByteArray();
        EXPECT_TRUE(agent.startsWith("telemetry_test/") || agent.startsWith("vantorel/")) << agent.constData();
        EXPECT_FALSE(agent.contains("Mozilla"));
    }
    // ... and every one of them.
    const double n = 1 << z;
    const QPointF first = map.Viewport().ToWorld(QPointF(0, 0)) * n, last = map.Viewport().ToWorld(QPointF(400, 300)) * n;
    for (int y = int(std::floor(first.y())); y <= int(std::floor(last.y())); ++y)
        for (int x = int(std::floor(first.x())); x <= int(std::floor(last.x())); ++x, ++covering)
            EXPECT_TRUE(asked.contains(QStringLiteral("https://tile.openstreetmap.org/%1/%2/%3.png").arg(z).arg(x).arg(y)))
                << x << "/" << y;
    EXPECT_EQ(asked.size(), covering);

    // Each tile in its place, the route over them, the attribution at the bottom right.
    const QImage shot = map.grab().toImage();
    EXPECT_TRUE(Near(shot.pixelColor(map.Viewport().ToScreen(48.0027, 11.0).toPoint()), CMapBrowser::kRouteColour));
    // Inside the L, away from the route.
    const QPoint away = map.Viewport().ToScreen(48.0015, 11.006).toPoint();
    const QPointF world = map.Viewport().ToWorld(away) * n;
    EXPECT_TRUE(Near(shot.pixelColor(away), int(std::floor(world.x())) % 2 ? kOddTile : kEvenTile)) << shot.pixelColor(away).name().toStdString();
    int ink = 0;
    for (int y = shot.height() - 14; y < shot.height(); ++y)
        for (int x = shot.width() - 60; x < shot.width(); ++x)
            ink += qGray(shot.pixel(x, y)) < 100;
    EXPECT_GT(ink, 10) << "no attribution text";

    // A pan asks only for the tiles that came into view.
    // (Four steps of a quarter of the view's width: a column of tiles comes in whatever the start.)
    const int before = int(server.requests.size());
    for (int i = 0; i < 4; ++i)
        Pan(map, Qt::Key_Left);
    Settle(map);
    EXPECT_GT(server.requests.size(), before);
    const QStringList urls = server.Urls();
    EXPECT_EQ(QSet<QString>(urls.begin(), urls.end()).size(), urls.size()) << "a tile asked twice";
    for (int i = 0; i < 4; ++i)
        Pan(map, Qt::Key_Right);
    const int after = int(server.requests.size());
    Settle(map);
    EXPECT_EQ(server.requests.size(), after) << "tiles kept were asked again";
}

// The server out of reach, or without the tiles: the picture is the one without tiles.
TEST_F(MapTiles, WithoutTheServersTilesThePlainGridStaysAndNothingIsAskedAgain)
{
    plain.SetTiles(false, 444);
    Initialise(plain);
    for (Answer answer : {Answer::NoHost, Answer::NotFound}) {
        SCOPED_TRACE(answer == Answer::NoHost ? "no host" : "not found");
        server.requests.clear();
        server.answer = answer;
        map.SetTiles(true, answer == Answer::NoHost ? 444 : 445);
        Initialise(map);
        Settle(map);
        ASSERT_FALSE(server.requests.isEmpty());
        EXPECT_EQ(map.grab().toImage(), plain.grab().toImage());
        const QStringList first = server.Urls();
        // Moving away and back asks nothing more (unreachable: nothing at all for a while).
        for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down}) {
            Pan(map, key);
            Pan(plain, key);
            Settle(map);
        }
        const QStringList now = server.Urls();
        if (answer == Answer::NoHost) {
            EXPECT_EQ(now, first);
        }
        for (const QString& url : first)
            EXPECT_EQ(now.count(url), 1) << url.toStdString();
        EXPECT_EQ(map.grab().toImage(), plain.grab().toImage());
        Initialise(plain);
        map.SetTiles(false, 444);
    }
}

TEST_F(MapTiles, TilesOffAskNothingAndTheMapsMenuTurnsThemOnAndChoosesTheKind)
{
    std::vector<std::pair<bool, int>> chosen;
    map.m_fnTilesChosen = [&](bool on, int kind) { chosen.emplace_back(on, kind); };
    map.SetTiles(false, 444);
    Initialise(map);
    Settle(map);
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Plus, Qt::Key_Minus, Qt::Key_Down})
        Pan(map, key);
    Settle(map);
    EXPECT_TRUE(server.requests.isEmpty());
    EXPECT_EQ(map.TileSource(), nullptr);

    const auto choose = [&](UINT command) {
        SetPopupMenuRunner([command](QMenu* menu, QPoint) {
            QAction* item = FindMenuCommand(menu, command);
            return item && item->isEnabled() ? command : 0u;
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(40, 40), map.mapToGlobal(QPoint(40, 40)));
        QApplication::sendEvent(&map, &event);
        QCoreApplication::sendPostedEvents();
        Settle(map);
    };
    choose(ID_MAP_TILES_TOPOGRAPHIC);  // not offered while the tiles are off
    EXPECT_TRUE(chosen.empty());
    choose(ID_MAP_TILES_ONLINE);
    ASSERT_FALSE(server.requests.isEmpty());
    EXPECT_EQ(server.requests.back().url().host(), QStringLiteral("tile.openstreetmap.org"));
    choose(ID_MAP_TILES_TOPOGRAPHIC);
    EXPECT_EQ(server.requests.back().url().host(), QStringLiteral("tile.opentopomap.org"));
    choose(ID_MAP_TILES_ONLINE);
    const qsizetype asked = server.requests.size();
    Pan(map, Qt::Key_Up);
    Settle(map);
    EXPECT_EQ(server.requests.size(), asked);
    EXPECT_EQ(chosen, (std::vector<std::pair<bool, int>>{{true, 444}, {true, 445}, {false, 445}}));
}

} // namespace
