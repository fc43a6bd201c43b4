/*
 * Keeps entries in a vector sorted by name, compared without regard to case. Add inserts after the
 * last entry of an equal name, and Get and Remove count the index-th match by a linear scan. Every
 * method refuses a null QString name with an argument error, but an empty, non-null name is
 * accepted.
 */
#include "net/quaro/http_map.h"

#include "net/quaro/http_exception.h"

#include <algorithm>

namespace Quaro {
namespace {

bool Less(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}
bool Same(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

}  // namespace

void CHttpClientMapT::Add(const QString& name, const std::optional<QString>& value,
                          unsigned flags) {
    // A null name is refused, but an empty QString that is not null is let through.
    if (name.isNull()) ThrowArgError("CHttpClientMapT::Add", "szName can not be NULL.");
    // After the last entry of an equal name, so equal names keep their order.
    auto at = std::upper_bound(entries_.begin(), entries_.end(), name,
                               [](const QString& n, const Entry& e) { return Less(n, e.name); });
    // For example, adding "b" to the names "a", "B", "c" puts it after "B" and before "c".
    entries_.insert(at, Entry{name, value, flags});
}

void CHttpClientMapT::Set(const QString& name, const std::optional<QString>& value,
                          unsigned flags) {
    if (name.isNull()) ThrowArgError("CHttpClientMapT::Set", "szName can not be NULL.");
    // When no entry of the name exists, this acts as a plain Add.
    RemoveAll(name);
    Add(name, value, flags);
}

const CHttpClientMapT::Entry* CHttpClientMapT::Get(const QString& name, std::size_t index) const {
    if (name.isNull()) ThrowArgError("CHttpClientMapT::Get", "szName can not be NULL.");
    for (const Entry& e : entries_)
        if (Same(e.name, name) && index-- == 0) return &e;
    return nullptr;
}

bool CHttpClientMapT::Exists(const QString& name, std::size_t index) const {
    if (name.isNull()) ThrowArgError("CHttpClientMapT::Exists", "szName can not be NULL.");
    // Checked here as well as in Get, so the message names Exists.
    return Get(name, index) != nullptr;
}

std::size_t CHttpClientMapT::Count(const QString& name) const {
    if (name.isNull()) ThrowArgError("CHttpClientMapT::Count", "szName can not be NULL.");
    return static_cast<std::size_t>(std::count_if(
        entries_.begin(), entries_.end(), [&](const Entry& e) { return Same(e.name, name); }));
}

void CHttpClientMapT::Remove(const QString& name, std::size_t index) {
    if (name.isNull()) ThrowArgError("CHttpClientMapT::Remove", "szName can not be NULL.");
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (Same(it->name, name) && index-- == 0) {
            entries_.erase(it);
            return;
        }
    }
    // Reached when nothing matches or index is at least the count of that name.
    ThrowHttpError(HTTPCLIENT_ERR_OUT_OF_RANGE);
}

void CHttpClientMapT::RemoveAll(const QString& name) {
    if (name.isNull()) ThrowArgError("CHttpClientMapT::RemoveAll", "szName can not be NULL.");
    // Erase-remove keeps the remaining entries in their order, so the sorted order holds. A name
    // with no entries is no error.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& e) { return Same(e.name, name); }),
                   entries_.end());
}

}  // namespace Quaro
