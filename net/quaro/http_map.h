#pragma once
// An ordered multimap for headers and parameters: names compare without
// regard to case, entries of one name keep the order they were added in.

#include <QString>

#include <optional>
#include <vector>

namespace Quaro {

class CHttpClientMapT {
public:
    struct Entry {
        QString name;
        std::optional<QString> value;  // may be null
        unsigned flags = 0;
    };

    void Add(const QString& name, const std::optional<QString>& value, unsigned flags = 0);
    // Replaces every entry of the name with this one.
    void Set(const QString& name, const std::optional<QString>& value, unsigned flags = 0);
    // Entry number index of the name, nullptr when there is none.
    const Entry* Get(const QString& name, std::size_t index = 0) const;
    bool Exists(const QString& name, std::size_t index = 0) const;
    std::size_t Count(const QString& name) const;
    // Code 101 when there is no such entry.
    void Remove(const QString& name, std::size_t index = 0);
    void RemoveAll(const QString& name);
    void Clear() { entries_.clear(); }

    bool Empty() const { return entries_.empty(); }
    std::size_t Size() const { return entries_.size(); }
    const Entry& At(std::size_t i) const { return entries_[i]; }

private:
    std::vector<Entry> entries_;
};

}  // namespace Quaro
