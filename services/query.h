#pragma once
// The query of a request target, read by our own rules rather than the HTTP
// library's: the account requests sign the decoded values, "+" stays "+"
// (the client escapes a real plus as %2b), and a parameter given twice is an
// error instead of a guess about which one was signed.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kiv::services {

inline constexpr std::size_t kMaxQueryBytes = 2048;
inline constexpr std::size_t kMaxQueryParams = 32;

class QueryParams {
public:
    // The value of name, or nothing when the query did not carry it.
    std::optional<std::string> Get(std::string_view name) const;
    bool Has(std::string_view name) const { return Get(name).has_value(); }
    const std::vector<std::pair<std::string, std::string>>& items() const { return items_; }
    void Add(std::string name, std::string value) {
        items_.emplace_back(std::move(name), std::move(value));
    }

    // Reads "a=1&b=2" (the part after "?"). False, with out untouched, for a
    // query over the caps, a bad %-escape, an empty name or a repeated name.
    static bool Parse(std::string_view query, QueryParams* out);

private:
    std::vector<std::pair<std::string, std::string>> items_;
};

// Decodes %XX escapes; nothing else changes. False for a broken escape.
bool PercentDecode(std::string_view in, std::string* out);

// The query part of a request target ("/p?x=1" gives "x=1", "/p" gives "").
std::string_view QueryOf(std::string_view target);

}  // namespace kiv::services
