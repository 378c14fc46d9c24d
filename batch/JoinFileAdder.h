#pragma once
// Analyses media files for the join list off the UI thread. Each file the joiner takes becomes a
// row handed to the receiver's thread in the order of the paths, and the end arrives after the
// last row. A newer Start or a Cancel drops whatever an older one has not delivered yet.
//
// Threads: Start and Cancel on the receiver's thread; the analysis on the adder's own worker,
// which the adder owns and joins. The progress window, when one is given, is told each file's
// name and the share done from the worker (its setters take that) and is polled for Cancel.
#include <QStringList>
#include <functional>

#include "JoinListModel.h"
#include "core/JobThread.h"

class CDialogProgress;
class QObject;

// Taken by the joiner: not an MPEG program, transport or elementary stream, nor a Matroska file
// its analysis flags.
bool IsJoinable(const CMediaTypeChecker& analysis);

class CJoinFileAdder {
public:
    using RowSink = std::function<void(const JoinRowAnalysis& row)>;

    CJoinFileAdder() = default;
    ~CJoinFileAdder() { Cancel(); }
    CJoinFileAdder(const CJoinFileAdder&) = delete;
    CJoinFileAdder& operator=(const CJoinFileAdder&) = delete;

    // profile: the view's filter profile (its AVI demultiplexer choice); empty for the default.
    void Start(QObject* receiver, const QStringList& paths, CDialogProgress* progress, RowSink row,
               std::function<void()> done, const QString& profile = QString());
    void Cancel() { m_Worker.Cancel(); }

private:
    CJobThread m_Worker;
};
