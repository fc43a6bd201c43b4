#include "services/query.h"

namespace kiv::services {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool PercentDecode(std::string_view in, std::string* out) {
    std::string decoded;
    decoded.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            decoded.push_back(in[i]);
            continue;
        }
        if (i + 2 >= in.size()) return false;
        const int hi = HexValue(in[i + 1]);
        const int lo = HexValue(in[i + 2]);
        if (hi < 0 || lo < 0) return false;
        decoded.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    *out = std::move(decoded);
    return true;
}

std::string_view QueryOf(std::string_view target) {
    const auto mark = target.find('?');
    if (mark == std::string_view::npos) return {};
    std::string_view query = target.substr(mark + 1);
    const auto fragment = query.find('#');
    return fragment == std::string_view::npos ? query : query.substr(0, fragment);
}

std::optional<std::string> QueryParams::Get(std::string_view name) const {
    for (const auto& [key, value] : items_)
        if (key == name) return value;
    return std::nullopt;
}

bool QueryParams::Parse(std::string_view query, QueryParams* out) {
    if (query.size() > kMaxQueryBytes) return false;
    QueryParams parsed;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (pair.empty()) continue;  // "a=1&&b=2" and a trailing "&" carry nothing
        const auto eq = pair.find('=');
        std::string name, value;
        if (!PercentDecode(pair.substr(0, eq), &name) || name.empty()) return false;
        if (eq != std::string_view::npos && !PercentDecode(pair.substr(eq + 1), &value))
            return false;
        if (parsed.Has(name) || parsed.items_.size() == kMaxQueryParams) return false;
        parsed.items_.emplace_back(std::move(name), std::move(value));
    }
    *out = std::move(parsed);
    return true;
}

}  // namespace kiv::services
