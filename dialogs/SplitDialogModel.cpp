/*
 * Holds the split dialog's rules that need no window: reading and writing its settings node,
 * refusing file extensions, checking values, and working out button states and list moves. Numbers
 * from the settings file pass through LeadingInteger and are then forced into range, so a damaged
 * file still gives usable settings. The functions keep no state between calls; the caller passes
 * in the settings, row count and selection. Row selections are ascending indexes, and
 * MoveSplitBlockOrder only computes a new order, which the MoveSplitBlock template applies to the
 * items.
 */
#include "SplitDialogModel.h"

#include <QFileInfo>
#include <algorithm>

#include "core/XmlDocHelper.h"

namespace {

constexpr char16_t kNodePath[] = u"preferences/split_into_fragments";

// As the C runtime's conversions: leading blanks, a sign, digits; anything else ends the
// number and text without digits reads as 0.
int64_t LeadingInteger(const QString& text)
{
    int i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    // One sign at most is taken, so "+-5" has no digits after its sign and reads as 0.
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const int digit = text[i].unicode() - u'0';
        // Tested before multiplying, as signed overflow is undefined. The smallest value is still
        // exact: at the last digit of -9223372036854775808 the test trips and INT64_MIN is
        // returned.
        if (value > (INT64_MAX - digit) / 10)
            return negative ? INT64_MIN : INT64_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// Clamps where a plain cast would wrap: "4294967297" gives INT32_MAX, not 1.
int32_t LeadingInt32(const QString& text)
{
    return static_cast<int32_t>(std::clamp<int64_t>(LeadingInteger(text), INT32_MIN, INT32_MAX));
}

} // namespace

bool LoadSplitSettings(const QString& configFile, tagSPLITSETTINGS& s, bool* radioSet)
{
    // Cleared before the first return, so the caller can read it after a failure too.
    if (radioSet)
        *radioSet = false;
    CXmlDocHelper doc;
    if (!doc.Load(configFile, false))
        return false;
    if (!doc.SelectNode(u"preferences", false))
        return false;
    const pugi::xml_node node = doc.SelectNode(kNodePath, false);
    if (!node)
        return false;
    auto text = [&](const char16_t* name) { return doc.GetAttribute(node, QStringView(name)); };

    // From here on s is written. An empty attribute reads as 0, so an empty time or size replaces
    // the default with 0, which CheckSplitValues reports if that kind is chosen.
    s.llTime = std::max<int64_t>(LeadingInteger(text(u"cur_time")), 0);
    s.llSize = std::max<int64_t>(LeadingInteger(text(u"cur_size")), 0);
    s.nSizeUnit = LeadingInt32(text(u"cur_size_unit"));
    // Past the four units the editor knows is as bad as a negative one.
    if (s.nSizeUnit < 0 || s.nSizeUnit > 3)
        s.nSizeUnit = 1;
    // Fewer than two parts would split nothing.
    s.nParts = std::max(LeadingInt32(text(u"cur_parts")), 2);
    // A kind the dialog does not have keeps the default rather than selecting no editor.
    const int32_t type = LeadingInt32(text(u"cur_type"));
    // SPLIT_BY_DURATION is not assigned either, so s should come in with its default kind.
    if (type == SPLIT_BY_SIZE || type == SPLIT_BY_PARTS)
        s.nType = type;
    const QString whole = text(u"split_whole_file");
    // An empty value leaves both the setting and radioSet alone, which keeps "not stored" apart
    // from a stored 0.
    if (!whole.isEmpty()) {
        s.nSplitWholeFile = LeadingInt32(whole) != 0 ? 1 : 0;
        if (radioSet)
            *radioSet = true;
    }
    const QString visible = text(u"fileListVisible");
    const int32_t shown = LeadingInt32(visible);
    // The list is hidden only by a stored 0: empty text and "-1" give 1, and so does "5".
    s.nFileListVisible = visible.isEmpty() || shown < 0 ? 1 : (shown != 0 ? 1 : 0);
    s.strLastAddFolder = text(u"LastAddFolderPath");
    return true;
}

// Values are written as they stand, without range checks; LoadSplitSettings corrects them on the
// way back in.
bool SaveSplitSettings(const QString& configFile, const tagSPLITSETTINGS& s, const QString& version)
{
    CXmlDocHelper doc;
    if (!doc.Load(configFile, true))
        return false;
    pugi::xml_node prefs = doc.SelectNode(u"preferences", true);
    if (!prefs)
        return false;
    doc.SetAttribute(prefs, u"version", version);
    pugi::xml_node node = doc.SelectNode(kNodePath, true);
    if (!node)
        return false;
    doc.SetAttribute(node, u"cur_time", QString::number(s.llTime));
    doc.SetAttribute(node, u"cur_size", QString::number(s.llSize));
    doc.SetAttribute(node, u"cur_size_unit", QString::number(s.nSizeUnit));
    doc.SetAttribute(node, u"cur_parts", QString::number(s.nParts));
    doc.SetAttribute(node, u"cur_type", QString::number(s.nType));
    doc.SetAttribute(node, u"split_whole_file", QString::number(s.nSplitWholeFile));
    doc.SetAttribute(node, u"fileListVisible", QString::number(s.nFileListVisible));
    doc.SetAttribute(node, u"LastAddFolderPath", s.strLastAddFolder);
    return doc.Save();
}

bool IsRefusedSplitExtension(const QString& path)
{
    static const QStringList refused = {
        QStringLiteral("IFO"), QStringLiteral("BUP"), QStringLiteral("mlmix"), QStringLiteral("txt"),
        QStringLiteral("pdf"), QStringLiteral("ssp"), QStringLiteral("inx"), QStringLiteral("xtl"),
        QStringLiteral("jxtl"), QStringLiteral("grf"), QStringLiteral("jpg"), QStringLiteral("zip"),
        QStringLiteral("mpaidx")};
    // The folders are cut off first, so the dot in "/a.zip/movie" is not taken for the start of an
    // extension.
    const QString name = QFileInfo(path).fileName();
    // Only the last dot counts: "clip.txt.mp4" is accepted and "clip.mp4.TXT" refused.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    return refused.contains(name.mid(dot + 1), Qt::CaseInsensitive);
}

// Only the value of the chosen kind is checked, so a zero size does not matter when splitting by
// duration. The number of parts passes unchecked.
SplitCheckMessage CheckSplitValues(const tagSPLITSETTINGS& s)
{
    if (s.nType == SPLIT_BY_DURATION && s.llTime <= 0)
        return {QStringLiteral("spl_split_tsp_time_should_be_more_than_zero"),
                QStringLiteral("Time value should be more than zero!")};
    if (s.nType == SPLIT_BY_SIZE && s.llSize <= 0)
        return {QStringLiteral("spl_split_tsp_size_should_be_more_than_zero"),
                QStringLiteral("Size value should be more than zero!")};
    return {};
}

SplitButtonStates GetSplitButtonStates(int count, const std::vector<int>& selected)
{
    SplitButtonStates b;
    b.remove = !selected.empty();
    // Only the topmost selected row decides about moving. In a list of three, row 0 allows down,
    // row 2 allows up and row 1 allows both. With nothing selected, first is -1 and both are on
    // unless the list is empty.
    const int first = selected.empty() ? -1 : selected.front();
    if (count > 0 && first == 0) {
        b.moveUp = false;
        b.moveDown = count >= 2;
    } else if (count == 0 || first == count - 1) {
        b.moveDown = false;
        b.moveUp = count >= 2;
    } else {
        b.moveUp = b.moveDown = true;
    }
    return b;
}

SplitMenuStates GetSplitMenuStates(int count, const std::vector<int>& selected)
{
    SplitMenuStates m;
    // Unlike the buttons, the menu moves one row at a time. Testing this first also keeps front()
    // from being called on an empty selection.
    const bool one = selected.size() == 1;
    m.remove = !selected.empty();
    m.clear = m.selectAll = m.start = count > 0;
    m.moveUp = one && selected.front() > 0;
    m.moveDown = one && selected.front() < count - 1;
    m.openInNew = m.explore = one;
    return m;
}

std::vector<int> MoveSplitBlockOrder(int count, const std::vector<int>& selected, bool up, std::vector<int>* order)
{
    // An order left empty is how the caller learns that nothing moves.
    order->clear();
    std::vector<int> sel;
    for (int i : selected)
        if (i >= 0 && i < count)
            sel.push_back(i);
    // Sorted and free of repeats for the binary search below, and so that each row enters the new
    // order exactly once.
    std::sort(sel.begin(), sel.end());
    sel.erase(std::unique(sel.begin(), sel.end()), sel.end());
    if (sel.empty() || (up && sel.front() == 0) || (!up && sel.back() == count - 1))
        return sel;
    // The neighbour the block goes before (up) or after (down).
    const int anchor = up ? sel.front() - 1 : sel.back() + 1;
    std::vector<int> rest;
    for (int i = 0; i < count; ++i)
        if (!std::binary_search(sel.begin(), sel.end(), i))
            rest.push_back(i);
    // The anchor is always found: it lies just outside the selection's outermost row, and the test
    // above has ruled out the ends of the list.
    const auto at = std::find(rest.begin(), rest.end(), anchor);
    // Moving rows 1 and 3 of five down: the anchor is 4, rest is 0 2 4 and where is 3, so the
    // order becomes 0 2 4 1 3 and the rows land at 3 and 4. Gaps within the selection close.
    const size_t where = static_cast<size_t>(at - rest.begin()) + (up ? 0 : 1);
    order->assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(where));
    order->insert(order->end(), sel.begin(), sel.end());
    order->insert(order->end(), rest.begin() + static_cast<std::ptrdiff_t>(where), rest.end());
    std::vector<int> moved;
    for (size_t k = 0; k < sel.size(); ++k)
        moved.push_back(static_cast<int>(where + k));
    return moved;
}
