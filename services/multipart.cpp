#include "services/multipart.h"

#include <algorithm>
#include <cctype>

namespace kiv::services {
namespace {

constexpr std::size_t kMaxBoundary = 70;
constexpr std::string_view kCrLf = "\r\n";

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The value of key in "a; key=value; b="x"" (the first element skipped).
bool HeaderParam(std::string_view header, std::string_view key, std::string* value) {
    std::size_t pos = header.find(';');
    while (pos != std::string_view::npos) {
        std::string_view rest = header.substr(pos + 1);
        const auto eq = rest.find('=');
        if (eq == std::string_view::npos) return false;
        const std::string name = Lower(Trim(rest.substr(0, eq)));
        rest = rest.substr(eq + 1);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
            rest.remove_prefix(1);
        std::string v;
        std::size_t used;
        if (!rest.empty() && rest.front() == '"') {
            const auto close = rest.find('"', 1);
            if (close == std::string_view::npos) return false;
            v = std::string(rest.substr(1, close - 1));
            used = close + 1;
        } else {
            used = std::min(rest.find(';'), rest.size());
            v = std::string(Trim(rest.substr(0, used)));
        }
        if (name == key) {
            *value = std::move(v);
            return true;
        }
        const auto next = rest.find(';', used);
        if (next == std::string_view::npos) return false;
        pos = header.size() - rest.size() + next;
    }
    return false;
}

bool ReadPartHeaders(std::string_view block, FormPart* part) {
    bool named = false;
    while (!block.empty()) {
        const auto end = block.find(kCrLf);
        const std::string_view line = block.substr(0, end);
        block = end == std::string_view::npos ? std::string_view{} : block.substr(end + 2);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return false;
        const std::string field = Lower(Trim(line.substr(0, colon)));
        const std::string_view value = Trim(line.substr(colon + 1));
        if (field == "content-disposition") {
            if (Lower(value.substr(0, value.find(';'))) != "form-data") return false;
            if (!HeaderParam(value, "name", &part->name) || part->name.empty()) return false;
            HeaderParam(value, "filename", &part->filename);
            named = true;
        } else if (field == "content-type") {
            part->contentType = std::string(value);
        }
    }
    return named;
}

}  // namespace

bool BoundaryOf(std::string_view contentType, std::string* boundary) {
    if (Lower(Trim(contentType.substr(0, contentType.find(';')))) != "multipart/form-data")
        return false;
    std::string b;
    if (!HeaderParam(contentType, "boundary", &b) || b.empty() || b.size() > kMaxBoundary)
        return false;
    *boundary = std::move(b);
    return true;
}

bool ParseMultipart(std::string_view body, std::string_view boundary,
                    std::vector<FormPart>* parts) {
    if (boundary.empty()) return false;
    const std::string opening = "--" + std::string(boundary);
    const std::string delimiter = "\r\n" + opening;
    if (body.substr(0, opening.size()) != opening) return false;
    std::size_t pos = opening.size();
    std::vector<FormPart> found;
    for (;;) {
        if (body.substr(pos, 2) == "--") return (*parts = std::move(found), true);
        if (body.substr(pos, 2) != kCrLf) return false;
        pos += 2;
        const auto headEnd = body.find("\r\n\r\n", pos);
        if (headEnd == std::string_view::npos || headEnd - pos > kMaxPartHeaderBytes) return false;
        if (found.size() == kMaxFormParts) return false;
        FormPart part;
        if (!ReadPartHeaders(body.substr(pos, headEnd - pos), &part)) return false;
        const std::size_t dataStart = headEnd + 4;
        const auto next = body.find(delimiter, dataStart);
        if (next == std::string_view::npos) return false;
        part.data = body.substr(dataStart, next - dataStart);
        found.push_back(std::move(part));
        pos = next + delimiter.size();
    }
}

const FormPart* FindPart(const std::vector<FormPart>& parts, std::string_view name) {
    for (const FormPart& p : parts)
        if (p.name == name) return &p;
    return nullptr;
}

}  // namespace kiv::services
