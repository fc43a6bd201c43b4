// What kiv-services reads from a client, before any storage: the first byte
// picks the reader, the rest is its input. A query (then each signed
// request over it), a statistics body, or a content type line followed by a
// multipart body. Each either refuses or gives results within its caps.

#include "base/md5.h"
#include "fuzz/fuzz_support.h"
#include "services/action_body.h"
#include "services/multipart.h"
#include "services/query.h"
#include "services/signed_request.h"

#include <cstddef>
#include <cstdint>
#include <string>

using kiv::fuzz::Require;
using namespace kiv::services;

namespace {

// The key Query re-signs accepted requests with; the check only compares it against itself and
// against another key, so any fixed text works.
constexpr const char* kKey = "fuzz-key";
constexpr const char* kStatsKey = "Pqr@Zk#415#NORTH";

// Only queries that Parse accepts are checked: within the byte and parameter caps, and each
// non-empty name once, compared against every earlier name.
void Query(const std::string& input) {
    QueryParams q;
    if (!QueryParams::Parse(input, &q)) return;
    Require(input.size() <= kMaxQueryBytes, "a long query is refused");
    Require(q.items().size() <= kMaxQueryParams, "at most the capped number of parameters");
    for (std::size_t i = 0; i < q.items().size(); ++i) {
        Require(!q.items()[i].first.empty(), "no empty name");
        for (std::size_t j = 0; j < i; ++j)
            Require(q.items()[i].first != q.items()[j].first, "no name twice");
    }
    // All four operations are tried on the same query. One whose fields are absent is skipped; an
    // accepted one needs a 32-character signature and values equal to the query's.
    for (SignedOp op :
         {SignedOp::SendCaptcha, SignedOp::Register, SignedOp::GetUserInfo, SignedOp::QqLogin}) {
        SignedRequest r;
        if (!ReadSignedRequest(op, q, &r)) continue;
        Require(r.signature.size() == 32, "a signature is 32 digits");
        for (const auto& [name, value] : r.values.items()) {
            Require(value.size() <= kMaxSignedValue, "signed values are capped");
            Require(q.Get(name) == value, "signed values are the ones received");
        }
        // The received signature is replaced by the MD5 hex of the signed text followed by the
        // key, so matching is tested with a known-good signature whatever the input carried.
        SignedRequest resigned = r;
        resigned.signature = kiv::Md5Hex(r.signedText + kKey);
        Require(SignatureMatches(resigned, kKey), "the right signature matches");
        Require(!SignatureMatches(resigned, "another key"), "another key's does not");
    }
}

// Only bodies DecodeActionBody accepts are checked: within the body cap, an object, TypeId in the
// accepted range and the expected AppId.
void Action(const std::string& input) {
    Json::Value action;
    if (DecodeActionBody(input, kStatsKey, &action) != ActionError::None) return;
    Require(input.size() <= kMaxActionBody, "a long body is refused");
    Require(action.isObject(), "an action is an object");
    const int type = action["TypeId"].asInt();
    Require(type >= kActionFirstType && type <= kActionLastType, "TypeId is one of ours");
    Require(action["AppId"].asInt() == kActionAppId, "AppId checked");
}

// The first line is the content type; only when it yields a boundary is the rest parsed as the
// body.
void Multipart(const QByteArray& bytes) {
    QByteArray rest = bytes;
    const QByteArray type = kiv::fuzz::TakeLine(rest);
    std::string boundary;
    if (!BoundaryOf(type.toStdString(), &boundary)) return;
    Require(!boundary.empty() && boundary.size() <= 70, "a boundary is 1 to 70 characters");
    const std::string body = rest.toStdString();
    std::vector<FormPart> parts;
    if (!ParseMultipart(body, boundary, &parts)) return;
    Require(parts.size() <= kMaxFormParts, "at most the capped number of parts");
    for (const FormPart& p : parts) {
        Require(!p.name.empty(), "every part has a name");
        // Each part's data must be a view into body's own bytes, so body has to outlive parts
        // unchanged.
        Require(p.data.data() >= body.data() &&
                    p.data.data() + p.data.size() <= body.data() + body.size(),
                "a part's bytes lie inside the body");
    }
    const FormPart* file = FindPart(parts, "file");
    Require(!file || file->name == "file", "the part found is the one asked for");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    kiv::fuzz::QuietOnce();
    const QByteArray rest = kiv::fuzz::Bytes(data + 1, size - 1);
    // The first byte only picks the reader, modulo 3, and is not passed on: byte 5 gives 2, the
    // multipart reader.
    switch (data[0] % 3) {
        case 0:
            Query(rest.toStdString());
            break;
        case 1:
            Action(rest.toStdString());
            break;
        default:
            Multipart(rest);
            break;
    }
    return 0;
}
