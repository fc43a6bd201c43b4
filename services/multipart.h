#pragma once
// multipart/form-data bodies, read by us so that one fuzzed parser with
// fixed caps sees every upload.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::services {

inline constexpr std::size_t kMaxFormParts = 8;
inline constexpr std::size_t kMaxPartHeaderBytes = 2048;

struct FormPart {
    std::string name;
    std::string filename;  // empty when the part named none
    std::string contentType;
    std::string_view data;  // points into the body
};

// The boundary of a "multipart/form-data; boundary=..." type (quoted or
// not, 1 to 70 characters). False for any other type.
bool BoundaryOf(std::string_view contentType, std::string* boundary);

// Splits the body at the boundary. False, with parts untouched, when the
// body does not open with the boundary, does not end with the closing one,
// has more than kMaxFormParts parts, or a part without a form-data name.
bool ParseMultipart(std::string_view body, std::string_view boundary, std::vector<FormPart>* parts);

// The first part named name, or nullptr.
const FormPart* FindPart(const std::vector<FormPart>& parts, std::string_view name);

}  // namespace kiv::services
