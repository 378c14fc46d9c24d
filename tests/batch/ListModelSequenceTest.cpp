// Long seeded sequences of what users do with the batch list and the join list (add, remove,
// move, select, edit, save, load), run on the two list models without any window and checked
// after every step against a plain vector of what the user did: the rows and their order, the
// selection, the changed flag and the save question, the output-name clash lookup, and that
// every saved file reads back as the rows it was written from.
// VANTOREL_SEQUENCE_SEED and VANTOREL_SEQUENCE_STEPS run one seed at length.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <random>
#include <sstream>

#include "batch/JoinListModel.h"
#include "batch/TaskListModel.h"

namespace {

// The variable replaces the parameter of every instance, so with it set the three tests of each
// suite all run the one seed.
uint32_t SeedOr(uint32_t param)
{
    return qEnvironmentVariableIsSet("VANTOREL_SEQUENCE_SEED") ? qEnvironmentVariable("VANTOREL_SEQUENCE_SEED").toUInt()
                                                                : param;
}

int Steps()
{
    return qEnvironmentVariableIsSet("VANTOREL_SEQUENCE_STEPS") ? qEnvironmentVariable("VANTOREL_SEQUENCE_STEPS").toInt()
                                                                 : 1500;
}

// What the user sees of one row.
// Runs a seeded sequence of list actions, checking the model against the reference after each;
// a failure names the seed and the last steps.
template <class Model, class StepFn, class CheckFn>
void RunSequence(uint32_t seed, Model& model, StepFn step, CheckFn check)
{
    // The standard fixes the output of mt19937, and the steps reduce it with % instead of library
    // distributions, so a seed gives the same draws on any platform. Adding, dropping or
    // reordering a draw changes every later step of that seed.
    std::mt19937 rng(seed);
    std::ostringstream trail;
    trail << "seed " << seed << " (VANTOREL_SEQUENCE_SEED):";
    for (int n = 0, steps = Steps(); n < steps; ++n) {
        // The step runs before the trace below exists, so a failed expectation inside it gets its
        // trail from the FAIL that ends this pass.
        trail << ' ' << step(rng, model) << ';';
        // Keeps the last 600 characters: a trail of 1000 starts at 400. By then the seed at its
        // front is cut off, which is why FAIL names it again.
        SCOPED_TRACE(trail.str().substr(trail.str().size() > 600 ? trail.str().size() - 600 : 0));
        check(model);
        // An ASSERT only leaves the function it stands in and an EXPECT leaves none, so the run is
        // stopped here. Going on after the model and the reference differ would only pile up
        // follow-on failures.
        if (::testing::Test::HasFailure())
            FAIL() << "seed " << seed << " failed at step " << n;
    }
}

struct RefRow {
    QString source;
    QString output;          // the task's output (the batch list only)
    bool unresolved = false;
    bool audioOff = false;
    // A field added to this struct joins the comparison by itself, so Seen must then fill it too.
    bool operator==(const RefRow&) const = default;
};

// The plain record: rows in order, the selected rows, the focused row, the changed flag.
struct Reference {
    std::vector<RefRow> rows;
    // Ascending and without duplicates. The move steps take the front as the first selected row,
    // and RemoveSelected relies on the order.
    std::vector<int> selected;  // sorted
    // It is -1 exactly when nothing is selected; each step that empties the selection also resets
    // it.
    int current = -1;
    bool modified = false;
    QString output;  // the join list's

    // Adding a row that is already selected does not toggle it off, it only moves the focus. With
    // {1, 4} selected, adding 2 gives {1, 2, 4} and focus 2.
    void Select(int row, bool exclusive)
    {
        if (exclusive)
            selected.clear();
        if (!std::count(selected.begin(), selected.end(), row))
            selected.push_back(row);
        std::sort(selected.begin(), selected.end());
        current = row;
    }
    // The target is the row's index once it has been taken out. With A B C D, Move(0, 2) first
    // leaves B C D and then gives B C A D. The moved row ends as the only selected one, even when
    // from equals to.
    void Move(int from, int to)
    {
        // A copy, since after the erase a reference would point at the row that slid into its
        // place.
        const RefRow moved = rows[size_t(from)];
        rows.erase(rows.begin() + from);
        rows.insert(rows.begin() + to, moved);
        Select(to, true);
    }
    void RemoveSelected()
    {
        // Goes from the highest row down, so the indices still to be erased stay valid. With {1,
        // 3}, erasing 1 first would shift the old row 3 to 2.
        for (auto it = selected.rbegin(); it != selected.rend(); ++it)
            rows.erase(rows.begin() + *it);
        selected.clear();
        current = -1;
    }
};

// The steps both lists share: the selection and the moves.
template <class Row>
std::string SharedStep(std::mt19937& rng, CListModel<Row>& model, Reference& ref)
{
    const int n = int(ref.rows.size());
    // The count must be above zero, because a remainder by zero is undefined; the cases that pick
    // return early on an empty list.
    auto pick = [&](int count) { return int(rng() % uint32_t(count)); };
    switch (rng() % 5) {
    case 0: {
        if (n == 0)
            return "select nothing";
        const int row = pick(n);
        const bool exclusive = rng() % 3 != 0;
        model.Select(row, exclusive);
        ref.Select(row, exclusive);
        return std::string(exclusive ? "select " : "add to selection ") + std::to_string(row);
    }
    case 1:
        model.SelectAll();
        ref.selected.clear();
        for (int r = 0; r < n; ++r)
            ref.selected.push_back(r);
        // The last row gets the focus; on an empty list this is -1, which already means none.
        ref.current = n - 1;
        return "select all";
    case 2: {
        const bool up = rng() % 2;
        // With several rows selected only the first one moves, and afterwards it alone is
        // selected.
        const int f = ref.selected.empty() ? -1 : ref.selected.front();
        // Of four rows, row 3 can go up but not down. With nothing selected f is -1 and both
        // directions must be refused.
        const bool can = up ? f > 0 : f >= 0 && f < n - 1;
        EXPECT_EQ(up ? model.MoveUp() : model.MoveDown(), can);
        if (can) {
            ref.Move(f, up ? f - 1 : f + 1);
            ref.modified = true;  // as the window marks a move
            model.SetModified(true);
        }
        return up ? "move up" : "move down";
    }
    case 3: {
        if (n == 0)
            return "drag nothing";
        const int from = pick(n), to = pick(n);
        // Neither side touches the changed flag here, so the next check expects MoveRow to leave
        // it as it was. Dropping a row on itself must also return true.
        EXPECT_TRUE(model.MoveRow(from, to));
        ref.Move(from, to);
        return "drag " + std::to_string(from) + " to " + std::to_string(to);
    }
    default:
        model.ClearSelection();
        ref.selected.clear();
        ref.current = -1;
        return "click below the rows";
    }
}

// This also runs after steps that did nothing, such as a refused move, and so proves that they
// left the model unchanged.
template <class Row>
void CheckShared(const CListModel<Row>& model, const Reference& ref)
{
    ASSERT_EQ(model.Count(), int(ref.rows.size()));
    EXPECT_EQ(model.Selection(), ref.selected);
    EXPECT_EQ(model.Current(), ref.current);
    EXPECT_EQ(model.IsModified(), ref.modified);
    // A changed list that has been emptied must not ask to be saved.
    EXPECT_EQ(model.NeedsSaveQuestion(), ref.modified && !ref.rows.empty());
    for (int r : model.Selection())
        EXPECT_TRUE(model.IsRow(r)) << r;
}

// ---- The batch list ----

class TaskListSequence : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Half the sources are on the disk; a name in other case is another file here.
        for (const char* name : {"a.avi", "b.avi", "c.mp4"}) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        // "A.avi" and "a.avi" differ only in case, so for either name the lookup tested in Check
        // can have several matching rows and must return the lowest.
        for (const char* name : {"a.avi", "b.avi", "c.mp4", "A.avi", "d.avi", "e.mkv"})
            sources << dir.filePath(QString::fromLatin1(name));
    }

    // Builds one group with one track and one clip. Seen reads these same positions, so the two
    // must change together. The audioOff field is not carried over, as rows from RandomRow have it
    // false.
    QVL_TimeLine MakeTask(const RefRow& row) const
    {
        QVL_TimeLine task;
        task.groups.emplace_back();
        task.groups[0].output = row.output;
        task.groups[0].tracks.emplace_back();
        QVL_TimeLineClip c;
        c.src = row.source;
        c.compatibility = QVL_COMPAT_ORIGINAL;
        c.stop = 10'000'000;
        task.groups[0].tracks[0].clips.push_back(c);
        return task;
    }
    RefRow RandomRow(std::mt19937& rng) const
    {
        RefRow row;
        row.source = sources[int(rng() % sources.size())];
        // Now and then a task writes over another task's source.
        row.output = rng() % 4 == 0 ? sources[int(rng() % sources.size())]
                                    : dir.filePath(QStringLiteral("out/%1.avi").arg(rng() % 50));
        // Taken from the disk just as a load does with TaskSourcesExist. The sources are not
        // created or removed after SetUp, so the flag of a saved row still holds when it is loaded
        // again.
        row.unresolved = !QFile::exists(row.source);
        return row;
    }
    // Turns a model's task back into a reference row. The unresolved flag is passed in because the
    // task does not hold it, and audio counts as off only when both the track and its clip have
    // zero.
    static RefRow Seen(const QVL_TimeLine& task, bool unresolved)
    {
        RefRow row;
        const QVL_TimeLineTrack& t = task.groups.at(0).tracks.at(0);
        row.source = t.clips.at(0).src;
        row.output = task.groups[0].output;
        row.unresolved = unresolved;
        row.audioOff = t.audio == 0 && t.clips.at(0).audio == 0;
        return row;
    }
    void Check(const CTaskListModel& model, const Reference& ref) const
    {
        CheckShared(model, ref);
        for (int r = 0; r < model.Count(); ++r)
            EXPECT_EQ(Seen(model.Task(r), model.IsUnresolved(r)), ref.rows[size_t(r)]) << "row " << r;
        // The clash lookup: the first other task reading the output, whatever its case.
        for (const QString& output : sources) {
            // All the source paths have the same length, so one check exempts the same row for
            // each of them, and the row changes with the list's size: length 20 with 6 rows
            // exempts row 2. An empty list uses -1, which matches no row and avoids a remainder by
            // zero.
            const int exempt = ref.rows.empty() ? -1 : int(output.size() % ref.rows.size());
            int expected = -1;
            for (int r = 0; r < int(ref.rows.size()) && expected < 0; ++r)
                if (r != exempt && ref.rows[size_t(r)].source.compare(output, Qt::CaseInsensitive) == 0)
                    expected = r;
            EXPECT_EQ(model.TaskReading(output, exempt), expected) << qPrintable(output);
        }
    }
    std::string Step(std::mt19937& rng, CTaskListModel& model, Reference& ref);

    QTemporaryDir dir;
    QStringList sources;
    // The path and the rows of the latest save, which must be set together, since a load replaces
    // the reference with savedRows instead of deriving it from the file.
    QString savedPath;
    std::vector<RefRow> savedRows;
};

std::string TaskListSequence::Step(std::mt19937& rng, CTaskListModel& model, Reference& ref)
{
    // The row count before the step, which is also the index that AddTask must return.
    const int n = int(ref.rows.size());
    // Adding takes two of the ten draws, and 8 and 9 fall through to the shared steps.
    switch (rng() % 10) {
    case 0:
    case 1: {
        const RefRow row = RandomRow(rng);
        EXPECT_EQ(model.AddTask(std::make_unique<QVL_TimeLine>(MakeTask(row)), row.unresolved), n);
        ref.rows.push_back(row);
        ref.modified = true;
        return "add " + row.source.toStdString();
    }
    case 2: {
        // Where the row after the last selected one ends up. With {1, 3} selected this is 3 - 1 =
        // 2, as old row 4 moves up by two. If the last row is selected, the result is the new row
        // count. It has to be worked out before RemoveSelected clears the selection.
        const int expected = ref.selected.empty() ? -1 : ref.selected.back() - (int(ref.selected.size()) - 1);
        EXPECT_EQ(model.RemoveSelectedTasks(), expected);
        if (!ref.selected.empty()) {
            ref.RemoveSelected();
            ref.modified = true;
        }
        return "delete selected";
    }
    case 3: {
        if (n == 0)
            return "edit nothing";
        const int row = int(rng() % uint32_t(n));
        const RefRow edited = RandomRow(rng);
        model.ReplaceTask(row, std::make_unique<QVL_TimeLine>(MakeTask(edited)), edited.unresolved);
        // The whole row is replaced, so audio switched off earlier is on again, while the
        // selection and focus are expected to stay.
        ref.rows[size_t(row)] = edited;
        ref.modified = true;
        return "edit " + std::to_string(row);
    }
    case 4: {
        if (ref.selected.empty())
            return "out folder of nothing";
        const QString folder = dir.filePath(QStringLiteral("moved%1/").arg(rng() % 3));
        EXPECT_TRUE(model.OutFolderTooLong(ref.selected, folder, 1024).isEmpty());
        model.SetOutFolder(ref.selected, folder);
        // Only the folder changes: "out/7.avi" becomes "moved1/7.avi". The folder string already
        // ends in a slash, so plain joining is enough.
        for (int r : ref.selected)
            ref.rows[size_t(r)].output = folder + QFileInfo(ref.rows[size_t(r)].output).fileName();
        ref.modified = true;
        return "out folder";
    }
    case 5: {
        if (ref.selected.empty())
            return "disable audio of nothing";
        model.DisableStreams(ref.selected, true);
        for (int r : ref.selected)
            ref.rows[size_t(r)].audioOff = true;
        ref.modified = true;
        return "disable audio";
    }
    case 6: {
        // Save (all, the selected, or what a run takes); only a save of the whole list names it.
        const bool selectedOnly = rng() % 3 == 0, forRun = rng() % 3 == 0;
        // The two choices are drawn apart and can both hold. With rows 1 and 3 selected and row 3
        // unresolved, a selected save for a run takes row 1 only. An empty choice must also write
        // and read back, as no tasks.
        const std::vector<int> indices = model.TaskIndices(selectedOnly, forRun);
        std::vector<RefRow> written;
        for (int r = 0; r < n; ++r)
            if ((!selectedOnly || std::count(ref.selected.begin(), ref.selected.end(), r)) &&
                !(forRun && ref.rows[size_t(r)].unresolved))
                written.push_back(ref.rows[size_t(r)]);
        EXPECT_EQ(indices.size(), written.size());
        const QString path = dir.filePath(QStringLiteral("list%1.xtl").arg(rng() % 2));
        EXPECT_TRUE(SUCCEEDED(model.Write(path, indices, nullptr)));
        std::vector<QVL_TimeLine> back;
        EXPECT_TRUE(SUCCEEDED(CTaskListModel::Read(path, back)));
        EXPECT_EQ(back.size(), written.size());
        // The smaller size bounds the loop, so a wrong count is reported above without reading
        // past either vector.
        for (size_t k = 0; k < std::min(back.size(), written.size()); ++k) {
            // The file gives back tasks without an unresolved flag, so the expected one is passed
            // in and the comparison rests on the other fields.
            RefRow seen = Seen(back[k], written[k].unresolved);
            EXPECT_EQ(seen, written[k]) << "written row " << k;
        }
        if (!selectedOnly && !forRun) {
            model.SetModified(false);
            model.SetFileName(path);
            ref.modified = false;
        }
        // Partial saves count here too, so a later load can replace the whole list with just the
        // part that was written.
        savedPath = path;
        savedRows = written;
        return "save " + std::string(selectedOnly ? "selected " : "") + (forRun ? "for a run" : "");
    }
    case 7: {
        if (savedPath.isEmpty())
            return "load nothing";
        std::vector<QVL_TimeLine> loaded;
        EXPECT_TRUE(SUCCEEDED(CTaskListModel::Read(savedPath, loaded)));
        model.Clear();
        for (QVL_TimeLine& task : loaded) {
            // Must come before the next line, which moves the task's contents away.
            const bool unresolved = !TaskSourcesExist(task);
            model.AddTask(std::make_unique<QVL_TimeLine>(std::move(task)), unresolved);
        }
        // Comes after the adding, because AddTask marks the list as changed.
        model.SetModified(false);
        model.SetFileName(savedPath);
        ref.rows = savedRows;
        ref.selected.clear();
        ref.current = -1;
        ref.modified = false;
        return "load";
    }
    default: return SharedStep(rng, model, ref);
    }
}

TEST_P(TaskListSequence, RowsSelectionFlagAndFilesFollowTheUser)
{
    CTaskListModel model;
    Reference ref;
    // The lambdas share one reference: Step changes it along with the model, and Check then
    // compares the two.
    RunSequence(SeedOr(GetParam()), model, [&](std::mt19937& rng, CTaskListModel& m) { return Step(rng, m, ref); },
                [&](const CTaskListModel& m) { Check(m, ref); });
}

INSTANTIATE_TEST_SUITE_P(Seeds, TaskListSequence, ::testing::Values(20261215u, 1u, 2u));

// ---- The join list ----

class JoinListSequence : public ::testing::TestWithParam<uint32_t> {
protected:
    // The analysis is filled in by hand, so the paths need not exist on the disk.
    static JoinRowAnalysis Row(const QString& path)
    {
        MediaAnalysisResult r;
        r.m_strPath = path;
        r.m_rtDuration = 10'000'000;
        return JoinRowAnalysis{CMediaTypeChecker(r), QString()};
    }
    static void Check(const CJoinListModel& model, const Reference& ref)
    {
        CheckShared(model, ref);
        QStringList expected;
        for (const RefRow& row : ref.rows)
            expected << row.source;
        EXPECT_EQ(model.SourcePaths(), expected);
        EXPECT_EQ(model.OutputFile(), ref.output);
    }
    std::string Step(std::mt19937& rng, CJoinListModel& model, Reference& ref);

    QTemporaryDir dir;
    QString savedPath;
    // A whole Reference, since a load has to bring back the output as well as the rows.
    Reference saved;
};

std::string JoinListSequence::Step(std::mt19937& rng, CJoinListModel& model, Reference& ref)
{
    switch (rng() % 9) {
    case 0:
    case 1: {
        RefRow row;
        // Only eight names are in use, so the same file soon appears more than once, and the list
        // must keep each copy in its place.
        row.source = QStringLiteral("/media/clip%1.avi").arg(rng() % 8);
        model.Append(Row(row.source));
        ref.rows.push_back(row);
        ref.modified = true;
        model.SetModified(true);
        return "add " + row.source.toStdString();
    }
    case 2:
        // An emptied list forgets its output.
        model.RemoveSelected();
        if (!ref.selected.empty()) {
            ref.modified = true;
            model.SetModified(true);
        }
        // Harmless without a selection: no row is erased, and the focus is already -1.
        ref.RemoveSelected();
        if (ref.rows.empty())
            ref.output.clear();
        return "delete selected";
    case 3:
        model.Clear();
        // Clearing drops the rows, the selection and the output but is expected to keep the
        // changed flag. The old flag is read into the temporary before ref is overwritten.
        ref = Reference{{}, {}, -1, ref.modified, QString()};
        return "clear";
    case 4: {
        // An empty list is only ever given an empty output. Setting the output is not expected to
        // mark the list as changed.
        ref.output = ref.rows.empty() ? QString() : QStringLiteral("/out/joined%1.avi").arg(rng() % 4);
        model.SetOutputFile(ref.output);
        return "output " + ref.output.toStdString();
    }
    case 5: {
        if (ref.rows.empty())
            return "save nothing";
        savedPath = dir.filePath(QStringLiteral("list.jxtl"));
        EXPECT_TRUE(model.Write(savedPath, JoinSettings()));
        model.SetModified(false);
        model.SetFileName(savedPath);
        ref.modified = false;
        // Copied after the flag is reset, so that a load restores an unchanged list.
        saved = ref;
        // What the file holds is the list, in order, and its output.
        QVL_TimeLines doc;
        EXPECT_TRUE(SUCCEEDED(CJoinListModel::Read(savedPath, doc)));
        EXPECT_EQ(JoinListSources(doc), model.SourcePaths());
        EXPECT_EQ(JoinListOutput(doc), ref.output);
        return "save";
    }
    case 6: {
        if (savedPath.isEmpty())
            return "load nothing";
        QVL_TimeLines doc;
        EXPECT_TRUE(SUCCEEDED(CJoinListModel::Read(savedPath, doc)));
        model.Clear();
        for (const QString& path : JoinListSources(doc))
            model.Append(Row(path));
        model.SetOutputFile(JoinListOutput(doc));
        model.SetModified(false);
        // The copy still carries the selection from the time of the save, which a load does not
        // bring back, so the next two lines drop it.
        ref = saved;
        ref.selected.clear();
        ref.current = -1;
        return "load";
    }
    default: return SharedStep(rng, model, ref);
    }
}

TEST_P(JoinListSequence, RowsSelectionOutputAndFilesFollowTheUser)
{
    // This fixture has no SetUp, so the folder is checked here before any step writes to it.
    ASSERT_TRUE(dir.isValid());
    CJoinListModel model;
    Reference ref;
    RunSequence(SeedOr(GetParam()), model, [&](std::mt19937& rng, CJoinListModel& m) { return Step(rng, m, ref); },
                [&](const CJoinListModel& m) { Check(m, ref); });
}

INSTANTIATE_TEST_SUITE_P(Seeds, JoinListSequence, ::testing::Values(20261215u, 1u, 2u));

// A file that is no list leaves the reader's failure and nothing read, for both lists.
TEST(ListModelFiles, ADamagedFileReadsAsNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("damaged.xtl"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Breaks off inside a tag, so the text is not well-formed XML.
    f.write("<timelines><timeline><group");
    // Closing writes out the buffered text, so the readers below see it on the disk.
    f.close();
    // Starts with one task, so the vector can only be empty afterwards if the failed read cleared
    // it.
    std::vector<QVL_TimeLine> tasks{QVL_TimeLine()};
    EXPECT_TRUE(FAILED(CTaskListModel::Read(path, tasks)));
    EXPECT_TRUE(tasks.empty());
    QVL_TimeLines doc;
    EXPECT_TRUE(FAILED(CJoinListModel::Read(path, doc)));
    EXPECT_TRUE(doc.timelines.empty());
    EXPECT_TRUE(FAILED(CJoinListModel::Read(dir.filePath(QStringLiteral("missing.jxtl")), doc)));
}

}  // namespace
