#pragma once
// Map tiles from an online tile server behind the route, asked for as the tile servers' usage
// policy wants: the program's own User-Agent, only the tiles the view shows (nothing fetched
// ahead), at most two requests at a time, and every tile kept (in memory, and on disk for as
// long as the server's caching headers allow). A request that cannot reach the server takes it
// as out of reach for a while, so an offline machine stops asking and the map keeps its plain
// grid. UI thread only; the requests run on Qt's network machinery and nothing waits for them.
#include <QCache>
#include <QDeadlineTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <deque>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

struct MapTileStyle {
    const char* urlTemplate;  // with {z}, {x} and {y}
    const char* attribution;
    int maxZoom;
};

// The style of the stored map kind ("MapTypeIndex"): 445 the topographic one, any other value
// the standard one.
const MapTileStyle& MapTileStyleFor(int mapTypeIndex);

// The network every tile source made after this call asks through, null for each its own (the
// tests answer and count the requests).
void SetMapTileNetwork(QNetworkAccessManager* network);

struct MapTileKey {
    int z = 0, x = 0, y = 0;
    friend bool operator==(const MapTileKey& a, const MapTileKey& b) { return a.z == b.z && a.x == b.x && a.y == b.y; }
};
size_t qHash(const MapTileKey& key, size_t seed = 0);

class CMapTileSource : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRequests = 2;
    static constexpr int kMemoryTiles = 256;
    static constexpr int kFirstPauseMs = 30000;  // after a failed connection; doubles up to the last
    static constexpr int kLastPauseMs = 600000;

    // network: the tests' own; null for one of the source's with a disk cache in the user's
    // cache folder.
    explicit CMapTileSource(const MapTileStyle& style, QNetworkAccessManager* network = nullptr, QObject* parent = nullptr);
    ~CMapTileSource() override;

    const MapTileStyle& Style() const { return m_style; }
    QUrl TileUrl(const MapTileKey& key) const;
    static QByteArray UserAgent();

    // The tile when it has come, else null.
    QImage Tile(const MapTileKey& key) const;
    // The view now shows these tiles: missing ones are asked for, waiting ones the view left
    // are dropped. Nothing is asked while the server is out of reach.
    void Want(const QList<MapTileKey>& keys);
    bool IsOutOfReach() const;
    int RequestsSent() const { return m_nSent; }

signals:
    void TileArrived(const MapTileKey& key);

private:
    void StartRequests();
    void OnFinished(QNetworkReply* reply, const MapTileKey& key);

    const MapTileStyle& m_style;
    std::unique_ptr<QNetworkAccessManager> m_ownNetwork;
    QNetworkAccessManager* m_pNetwork;
    QCache<MapTileKey, QImage> m_tiles{kMemoryTiles};
    std::deque<MapTileKey> m_queue;
    QHash<MapTileKey, QPointer<QNetworkReply>> m_running;
    QSet<MapTileKey> m_refused;  // the server has none (or sent no picture): not asked again
    QDeadlineTimer m_pause{QDeadlineTimer::Forever};
    bool m_bPaused = false;
    int m_nPauseMs = kFirstPauseMs;
    int m_nSent = 0;
};
