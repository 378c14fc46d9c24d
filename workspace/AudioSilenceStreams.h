#pragma once
// Which audio streams of the loaded source can carry audio silence, as the maker's silence
// component answers for each of them. The answer is a property of the file, so it is kept per
// file (path, size, time of change) and asked again only when another file comes.
//
// Threads: owned and called on the UI thread. The component opens the file once per stream,
// so the questions run on the owner's worker and the set comes back by a queued call.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "core/JobThread.h"
#include "platform/com/HResult.h"

class CAudioSilenceStreams final : public QObject {
    Q_OBJECT
public:
    // The streams asked about stop at the first the component does not find, and at this many.
    static constexpr int kMaxStreams = 32;

    // The set for source, asked for unless it is known or on its way. workFolder: the
    // component's log folder, empty while logging is off.
    void Follow(const QString& source, const QString& workFolder);
    // stream counted from 0 among the source's audio streams; nothing while the set is not known.
    std::optional<bool> IsAvailable(int stream) const;
    // then runs once the set of the file followed now is known: at once when it is.
    void WhenKnown(std::function<void()> then);
    // The streams silence can go into, counted from 0 (tests and the log).
    const std::set<int>& Streams() const { return m_Streams; }
    // The format names of the followed file's audio streams, in order, for the warning: a
    // tab's own timeline file plays one of them and names no other.
    void SetFormats(QStringList formats) { m_Formats = std::move(formats); }
    const QStringList& Formats() const { return m_Formats; }

    // The question for one stream (counted from 1), through the component; its HRESULT.
    static HRESULT AskComponent(const QString& source, int stream, const QString& workFolder);

private:
    struct FileKey {
        QString path;
        qint64 size = -1;
        QDateTime changed;
        bool operator==(const FileKey&) const = default;
    };
    static FileKey KeyOf(const QString& path);

    FileKey m_Key;                  // the file the set is, or will be, for
    bool m_bKnown = false;
    std::set<int> m_Streams;
    QStringList m_Formats;
    std::vector<std::function<void()>> m_Waiting;
    CJobThread m_worker;            // last: joined before the rest goes
};
