#pragma once
// The split dialog's state without its window: the settings record and its node in
// "config.xml", the file list with its block moves, the enable rules of buttons and menu, and
// the value check. The window (SplitDialog.h) reads and drives it on the UI thread.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

enum : int32_t { SPLIT_BY_DURATION = 0, SPLIT_BY_SIZE = 1, SPLIT_BY_PARTS = 2 };

struct tagSPLITSETTINGS {
    int32_t nType = SPLIT_BY_DURATION;
    int64_t llTime = 900000000;  // 100-ns units
    int64_t llSize = 734003200;  // bytes
    int32_t nSizeUnit = 1;       // 0 GB, 1 MB, 2 KB, 3 bytes
    int32_t nParts = 2;
    int32_t nSplitWholeFile = 0;
    int32_t nFileListVisible = 1;
    QString strLastAddFolder;

    bool operator==(const tagSPLITSETTINGS&) const = default;
};

// Reads "preferences/split_into_fragments" of configFile into settings. False (settings
// untouched) when the file or a node is missing or unreadable. radioSet tells whether
// "split_whole_file" held a value, which then chooses the radio button.
bool LoadSplitSettings(const QString& configFile, tagSPLITSETTINGS& settings, bool* radioSet = nullptr);
// Writes the node (and the program version on "preferences"), keeping the rest of the file.
bool SaveSplitSettings(const QString& configFile, const tagSPLITSETTINGS& settings, const QString& version);

// Extensions the list never takes (index, project, picture and text files).
bool IsRefusedSplitExtension(const QString& path);

// The language key and English text of the value check's message; an empty key passes.
struct SplitCheckMessage {
    QString key;
    QString text;
};
SplitCheckMessage CheckSplitValues(const tagSPLITSETTINGS& settings);

// One listed file.
struct SplitFileEntry {
    QString path;
    QString indexPath;     // MPEG-audio index in use, else empty
    int64_t duration = 0;  // 100 ns; 0 until read
    int64_t size = 0;      // 0 until read
    int32_t fileType = 0;
    bool infoRead = false; // duration and size were read once
};

struct SplitButtonStates {
    bool remove = false, moveUp = false, moveDown = false;
    bool operator==(const SplitButtonStates&) const = default;
};
// selected: row indices in ascending order.
SplitButtonStates GetSplitButtonStates(int count, const std::vector<int>& selected);

struct SplitMenuStates {
    bool add = true, remove = false, clear = false, selectAll = false, start = false;
    bool moveUp = false, moveDown = false, openInNew = false, explore = false;
    bool operator==(const SplitMenuStates&) const = default;
};
SplitMenuStates GetSplitMenuStates(int count, const std::vector<int>& selected);

// Moves the selected rows (ascending) as one block: up to where the row above the topmost
// one stood, or down to just after the row below the bottommost one. Returns the new indices
// of the moved rows; the order is unchanged (and the selection returned as is) when the
// block already touches that end.
std::vector<int> MoveSplitBlockOrder(int count, const std::vector<int>& selected, bool up, std::vector<int>* order);

template <typename T>
std::vector<int> MoveSplitBlock(std::vector<T>& items, const std::vector<int>& selected, bool up)
{
    std::vector<int> order;
    std::vector<int> moved = MoveSplitBlockOrder(static_cast<int>(items.size()), selected, up, &order);
    if (order.empty())
        return moved;
    std::vector<T> next;
    next.reserve(items.size());
    for (int i : order)
        next.push_back(std::move(items[static_cast<size_t>(i)]));
    items = std::move(next);
    return moved;
}
