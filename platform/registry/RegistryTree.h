#pragma once
// In-memory tree of one registry root and its file form. Not thread-safe: the registry's
// lock guards every tree.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

#include "platform/com/WinTypes.h"

namespace registry {

inline QString FoldName(QStringView name) { return name.toString().toCaseFolded(); }

struct RegValue {
    QString name;  // as created
    DWORD type = 0;
    QByteArray data;
};

struct RegNode {
    QString name;  // as created
    std::map<QString, std::unique_ptr<RegNode>> children;  // by folded name
    std::vector<RegValue> values;                          // in creation order

    RegNode* Child(QStringView name) const;
    RegNode* Find(const QStringList& path);
    RegNode* Create(const QStringList& path, bool* created = nullptr);
    RegValue* FindValue(QStringView name);
    void SetValue(const QString& name, DWORD type, const QByteArray& data);
    bool DeleteValue(QStringView name);
    void Clear();
};

struct RegFileRoots {
    std::map<QString, std::unique_ptr<RegNode>> roots;  // by root name ("HKEY_CURRENT_USER")
};

// Parses the file form; false with a reason when the text is not a registry file.
bool ParseRegistryFile(const QByteArray& bytes, RegFileRoots* out, QString* error);
QByteArray SerializeRegistryFile(const std::map<QString, const RegNode*>& roots);

} // namespace registry
