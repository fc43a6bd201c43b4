#include "report/action_body.h"

#include "report/statistics_client.h"

#include <json/value.h>
#include <json/writer.h>
#include <openssl/evp.h>

#include <memory>

namespace kiv {

std::string ActionJson(const StatisticsFields& fields, int typeId, std::int64_t adId) {
    Json::Value v(Json::objectValue);
    v["AppId"] = fields.appId;
    v["AppApiId"] = fields.appApiId;
    v["TypeId"] = typeId;
    v["OsBit"] = fields.osBit;
    v["ChannelCode"] = fields.channelCode;
    v["Version"] = fields.version;
    v["MachineCode"] = fields.machineCode;
    v["Os"] = fields.os;
    v["AdId"] = static_cast<Json::Int64>(adId);
    // The builder with this indentation writes what the old styled writer
    // wrote, except for its closing line break.
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "   ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, v) + "\n";
}

QByteArray EncipherActionText(const std::string& text, const QByteArray& key) {
    if (key.size() != kStatisticsKeyBytes) return {};
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        &EVP_CIPHER_CTX_free);
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, k, nullptr) != 1)
        return {};
    QByteArray cipher(static_cast<qsizetype>(text.size()) + kStatisticsKeyBytes, '\0');
    auto* out = reinterpret_cast<unsigned char*>(cipher.data());
    int n = 0, tail = 0;
    if (EVP_EncryptUpdate(ctx.get(), out, &n, reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out + n, &tail) != 1)
        return {};
    cipher.resize(n + tail);
    return cipher.toBase64(QByteArray::Base64Encoding);
}

}  // namespace kiv
