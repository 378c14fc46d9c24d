#pragma once
// The preview graph's builder callback: keeps filters whose class id is on its black list out
// of intelligent connection. Lives on the thread that builds the graph; the list is also read
// by the graph's callers during Render, on that same thread.
#include <QString>
#include <QStringList>
#include <mutex>

#include "platform/dshow/DShow.h"

class CGraphBuilderCallback final : public IAMGraphBuilderCallback, public CRefCounted {
public:
    explicit CGraphBuilderCallback(const QString& listName = QStringLiteral("BlackList"));

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(this); }

    // The candidate's moniker: E_FAIL for a black-listed class id, S_OK otherwise; a moniker
    // whose property bag cannot be opened is refused with that failure.
    HRESULT SelectedFilter(IMoniker* pMon) override;
    HRESULT CreatedFilter(IBaseFilter*) override { return S_OK; }

    // E_FAIL when the class-id text is on the list.
    HRESULT CheckFilter(const QString& clsidText) const;
    void AddToBlackList(const QString& clsidText);
    // Removes the first equal entry only.
    void RemoveFromBlackList(const QString& clsidText);
    QStringList BlackList() const;
    const QString& ListName() const { return m_name; }

private:
    QString m_name;
    mutable std::mutex m_mutex;  // guards m_list
    QStringList m_list;
};
