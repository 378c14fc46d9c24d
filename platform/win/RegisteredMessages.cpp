/*
 * Keeps one process-wide table that turns message names into numbers and back, both directions
 * under the same mutex.
 */
#include "RegisteredMessages.h"

#include <QHash>
#include <QMutex>
#include <vector>

namespace {

struct Table {
    QMutex lock;
    QHash<QString, UINT> byName;  // key: case-folded name
    std::vector<QString> names;   // index: number - 0xC000
};

Table& TheTable()
{
    static Table table;
    return table;
}

constexpr UINT kFirst = 0xC000;
constexpr UINT kLast = 0xFFFF;

} // namespace

UINT RegisterWindowMessage(const QString& name)
{
    if (name.isEmpty())
        return 0;
    Table& t = TheTable();
    QMutexLocker guard(&t.lock);
    const QString key = name.toCaseFolded();
    if (auto it = t.byName.constFind(key); it != t.byName.constEnd())
        return it.value();
    // The count of stored names gives the next number: with 3 names stored the new one gets
    // 0xC003. Entries are not removed, so position and number stay in step.
    const UINT number = kFirst + static_cast<UINT>(t.names.size());
    if (number > kLast)
        return 0;
    t.byName.insert(key, number);
    // The first spelling registered is the one GetRegisteredMessageName gives back.
    t.names.push_back(name);
    return number;
}

QString GetRegisteredMessageName(UINT message)
{
    Table& t = TheTable();
    QMutexLocker guard(&t.lock);
    if (message < kFirst || message - kFirst >= t.names.size())
        return {};
    return t.names[message - kFirst];
}
