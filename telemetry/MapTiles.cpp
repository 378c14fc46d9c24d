/*
 * Fetches map tile pictures over the network and keeps them in memory for the painter. Want
 * updates the queue of tiles worth loading, StartRequests keeps a limited number of requests
 * running, and OnFinished stores the result, emits TileArrived and starts the next. A failure that
 * belongs to one tile puts its key in m_refused, and Want then skips it; a failure of the
 * connection or server pauses all new requests. A pause ends with the next Want after its time is
 * up.
 */
#include "MapTiles.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>

#include <algorithm>

#include "core/Logger.h"

namespace {

const MapTileStyle kStandard{"https://tile.openstreetmap.org/{z}/{x}/{y}.png", "\u00A9 OpenStreetMap contributors", 19};
const MapTileStyle kTopographic{"https://tile.opentopomap.org/{z}/{x}/{y}.png",
                                "\u00A9 OpenStreetMap contributors, SRTM | \u00A9 OpenTopoMap (CC-BY-SA)", 17};

QNetworkAccessManager* g_pTileNetwork = nullptr;
constexpr qint64 kDiskCacheBytes = 100 * 1024 * 1024;
constexpr int kTransferTimeoutMs = 30000;

} // namespace

const MapTileStyle& MapTileStyleFor(int mapTypeIndex)
{
    return mapTypeIndex == 445 ? kTopographic : kStandard;
}

// Reaches just the sources constructed afterwards. The pointer is not owned, so the manager must
// outlive them.
void SetMapTileNetwork(QNetworkAccessManager* network)
{
    g_pTileNetwork = network;
}

size_t qHash(const MapTileKey& key, size_t seed)
{
    return qHashMulti(seed, key.z, key.x, key.y);
}

CMapTileSource::CMapTileSource(const MapTileStyle& style, QNetworkAccessManager* network, QObject* parent)
    : QObject(parent), m_style(style), m_pNetwork(network ? network : g_pTileNetwork)
{
    // A network handed in is used as it is; the disk cache is set up just for one made here.
    if (m_pNetwork)
        return;
    m_ownNetwork = std::make_unique<QNetworkAccessManager>();
    m_pNetwork = m_ownNetwork.get();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!folder.isEmpty()) {
        auto* cache = new QNetworkDiskCache(m_pNetwork);
        cache->setCacheDirectory(folder + QStringLiteral("/map-tiles"));
        cache->setMaximumCacheSize(kDiskCacheBytes);
        m_pNetwork->setCache(cache);
    }
}

CMapTileSource::~CMapTileSource()
{
    for (const QPointer<QNetworkReply>& reply : std::as_const(m_running))
        if (reply) {
            // abort emits finished at once, and OnFinished would then change m_running inside this
            // loop and start new requests.
            reply->disconnect(this);
            reply->abort();
        }
}

QUrl CMapTileSource::TileUrl(const MapTileKey& key) const
{
    QString url = QString::fromLatin1(m_style.urlTemplate);
    url.replace(QLatin1String("{z}"), QString::number(key.z));
    url.replace(QLatin1String("{x}"), QString::number(key.x));
    url.replace(QLatin1String("{y}"), QString::number(key.y));
    return QUrl(url);
}

QByteArray CMapTileSource::UserAgent()
{
    // The servers ask every program to name itself; a borrowed browser's name gets it blocked.
    QString name = QCoreApplication::applicationName();
    if (name.isEmpty())
        name = QStringLiteral("vantorel");
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QStringLiteral("1.0");
    return (name + QLatin1Char('/') + version + QStringLiteral(" (desktop video splitter; map view)")).toUtf8();
}

QImage CMapTileSource::Tile(const MapTileKey& key) const
{
    // A null image means not in memory; the copy stays valid when the cache drops its entry.
    const QImage* tile = m_tiles.object(key);
    return tile ? *tile : QImage();
}

bool CMapTileSource::IsOutOfReach() const
{
    return m_bPaused && !m_pause.hasExpired();
}

void CMapTileSource::Want(const QList<MapTileKey>& keys)
{
    // Nothing is kept for later: a paint after the pause lists its tiles anew.
    if (IsOutOfReach()) {
        m_queue.clear();
        return;
    }
    m_bPaused = false;
    const QSet<MapTileKey> wanted(keys.begin(), keys.end());
    // Tiles that left the view before their turn are dropped; requests already running go on.
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), [&](const MapTileKey& k) { return !wanted.contains(k); }),
                  m_queue.end());
    for (const MapTileKey& key : keys)
        if (!m_tiles.contains(key) && !m_running.contains(key) && !m_refused.contains(key)
            && std::find(m_queue.begin(), m_queue.end(), key) == m_queue.end())
            m_queue.push_back(key);
    StartRequests();
}

void CMapTileSource::StartRequests()
{
    while (m_running.size() < kMaxRequests && !m_queue.empty() && !IsOutOfReach()) {
        const MapTileKey key = m_queue.front();
        m_queue.pop_front();
        QNetworkRequest request(TileUrl(key));
        request.setHeader(QNetworkRequest::UserAgentHeader, UserAgent());
        request.setTransferTimeout(kTransferTimeoutMs);
        QNetworkReply* reply = m_pNetwork->get(request);
        ++m_nSent;
        m_running.insert(key, reply);
        // With this as the context, the connection ends with the source. key is captured by value,
        // as the local is gone when the reply finishes.
        connect(reply, &QNetworkReply::finished, this, [this, reply, key] { OnFinished(reply, key); });
    }
}

void CMapTileSource::OnFinished(QNetworkReply* reply, const MapTileKey& key)
{
    // Deferred because the reply is still emitting the signal that led here.
    reply->deleteLater();
    m_running.remove(key);
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (error == QNetworkReply::NoError) {
        QImage tile = QImage::fromData(reply->readAll());
        if (tile.isNull()) {
            m_refused.insert(key);
            g_Logger.Write(u"Map tile left out, not a picture: ").Write(reply->url().toString()).Write(u"\r\n");
        } else {
            m_nPauseMs = kFirstPauseMs;
            m_tiles.insert(key, new QImage(std::move(tile)));
            emit TileArrived(key);
        }
    } else if (error != QNetworkReply::OperationCanceledError) {
        const int code = status.isValid() ? status.toInt() : 0;
        g_Logger.Write(u"Map tile not loaded: ").Write(reply->url().toString()).Write(u": ").Write(reply->errorString())
            .Write(u"\r\n");
        // A 404 concerns this tile alone and is final. 429, 5xx and no answer at all, code 0, go
        // to the pause.
        if (code >= 400 && code < 500 && code != 429) {
            m_refused.insert(key);
        } else {
            // Out of reach, or the server asks for fewer requests: nothing more for a while.
            m_bPaused = true;
            // Set before doubling, so with a first pause p the waits run p, 2p, 4p up to
            // kLastPauseMs.
            m_pause.setRemainingTime(m_nPauseMs);
            m_nPauseMs = std::min(m_nPauseMs * 2, kLastPauseMs);
            m_queue.clear();
        }
    }
    // Right after a pause has begun this sends nothing, as its loop tests IsOutOfReach.
    StartRequests();
}
