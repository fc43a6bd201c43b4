#include "services/server.h"

#include "services/action_body.h"
#include "services/durable_file.h"
#include "services/multipart.h"
#include "services/pages.h"
#include "services/pictures.h"
#include "services/publish.h"
#include "services/query.h"
#include "services/signed_request.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <unordered_map>

namespace kiv::services {
namespace {

namespace fs = std::filesystem;

constexpr const char* kJsonType = "application/json; charset=utf-8";
constexpr const char* kHtmlType = "text/html; charset=utf-8";
constexpr const char* kTextType = "text/plain; charset=utf-8";
constexpr const char* kFormTokenQq = "qq";
constexpr const char* kFormTokenWechat = "wechat";
constexpr const char* kFormTokenFeedback = "feedback";
constexpr std::size_t kMaxNicknameBytes = 64;
constexpr std::size_t kMaxFeedbackBytes = 6000;  // 2,000 Chinese characters
constexpr std::size_t kMaxContactBytes = 300;
constexpr std::size_t kMaxCrashParam = 64;
constexpr int kQrPixels = 200;
constexpr int kExternalIdBytes = 16;
constexpr int kHelpProductId = 7;

// A route's path as a pattern that matches only itself: the library takes
// every path as a regular expression, where "." would match any character.
// (Pages without a body skip the patterns altogether.)
std::string Literal(std::string_view path) {
    std::string out;
    for (char c : path) {
        if (std::strchr(R"(\^$.|?*+()[]{})", c)) out += '\\';
        out += c;
    }
    return out;
}

Seconds Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string JsonText(const Json::Value& v) {
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    w["emitUTF8"] = true;
    return Json::writeString(w, v);
}

QueryParams RequestQuery(const httplib::Request& req) {
    QueryParams q;
    if (!QueryParams::Parse(QueryOf(req.target), &q)) return {};
    return q;
}

// An HTML form body: "+" is a blank there, unlike in our signed queries.
QueryParams FormOf(const httplib::Request& req) {
    std::string body = req.body;
    std::replace(body.begin(), body.end(), '+', ' ');
    QueryParams q;
    if (!QueryParams::Parse(body, &q)) return {};
    return q;
}

// Printable text without control characters, within a byte cap.
bool PlainText(const std::string& s, std::size_t cap, bool allowNewlines) {
    if (s.size() > cap) return false;
    return std::all_of(s.begin(), s.end(), [&](unsigned char c) {
        return c >= 0x20 ? c != 0x7f : (allowNewlines && (c == '\n' || c == '\r' || c == '\t'));
    });
}

}  // namespace

class Server::Impl {
public:
    Impl(ServerConfig config, Store& store)
        : config_(std::move(config)),
          store_(store),
          pending_(store, Now),
          accounts_(store, AccountConfig{config_.signingKey, config_.thirdPartyHash}, Now,
                    config_.dev ? CodeSink(PrintCode) : CodeSink()) {
        http_.set_payload_max_length(kMaxRequestBody);
        http_.set_keep_alive_max_count(static_cast<std::size_t>(config_.limits.keepAliveRequests));
        http_.set_keep_alive_timeout(
            std::chrono::duration_cast<std::chrono::seconds>(config_.limits.keepAliveIdle).count());
        http_.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                                   {"Referrer-Policy", "no-referrer"},
                                   {"Cache-Control", "no-store"}});
        http_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            // The library would take multipart bodies apart itself; we want
            // the raw bytes for our own capped parser. The request object is
            // the library's own (non-const) one, handed to us read-only.
            auto& r = const_cast<httplib::Request&>(req);
            const auto type = r.get_header_value("Content-Type");
            if (type.size() >= 10 && strncasecmp(type.c_str(), "multipart/", 10) == 0) {
                r.headers.erase("Content-Type");
                r.headers.emplace(kRawFormType, type);
            }
            // Pages without a body are found by their exact path, without
            // trying the library's patterns one by one.
            if (req.method == "GET" || req.method == "HEAD") {
                const auto page = pages_.find(req.path);
                if (page != pages_.end()) {
                    page->second(req, res);
                    return httplib::Server::HandlerResponse::Handled;
                }
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
        http_.set_exception_handler(
            [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
                res.status = 500;
                res.set_content("0", kTextType);
            });
        Routes();
    }

    int Bind(const std::string& host, int port) {
        host_ = host;
        port_ = front_.Bind(host, port);
        if (port_ <= 0) return -1;
        if (config_.publicUrl.empty()) {
            const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
            config_.publicUrl = "http://" + shown + ":" + std::to_string(port_);
        }
        return port_;
    }
    bool Run() {
        http_.Running(front_.ListeningSocket());
        const bool ok = front_.Run();
        http_.Running(-1);
        return ok;
    }
    void Stop() {
        http_.Running(-1);
        front_.Stop();
    }

private:
    // The library parses, routes and answers; the front door owns the
    // sockets and hands it one complete request at a time.
    class Http : public httplib::Server {
    public:
        void Serve(Exchange& x) {
            ExchangeStream stream(x);
            bool closed = false;
            if (!process_request(stream, x.LastRequest(), closed, nullptr) || closed)
                x.CloseAfter();
        }
        // Streamed replies stop once this is no socket.
        void Running(int socket) { svr_sock_ = socket; }
    };

    class ExchangeStream : public httplib::Stream {
    public:
        explicit ExchangeStream(Exchange& x) : x_(x) {}
        bool is_readable() const override { return true; }
        bool is_writable() const override { return true; }
        ssize_t read(char* ptr, std::size_t size) override {
            const std::string& r = x_.Request();
            const std::size_t n = std::min(size, r.size() - read_);
            std::memcpy(ptr, r.data() + read_, n);
            read_ += n;
            return static_cast<ssize_t>(n);
        }
        ssize_t write(const char* ptr, std::size_t size) override {
            // The front door said "continue" when the client waited for it.
            if (!wrote_ && std::string_view(ptr, size) == "HTTP/1.1 100 Continue\r\n\r\n")
                return static_cast<ssize_t>(size);
            wrote_ = true;
            return x_.Write(ptr, size) ? static_cast<ssize_t>(size) : -1;
        }
        void get_remote_ip_and_port(std::string& ip, int& port) const override {
            ip = x_.Client();
            port = x_.ClientPort();
        }
        void get_local_ip_and_port(std::string& ip, int& port) const override {
            sockaddr_storage sa{};
            socklen_t len = sizeof sa;
            char text[INET6_ADDRSTRLEN] = {};
            port = 0;
            if (::getsockname(x_.Socket(), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return;
            if (sa.ss_family == AF_INET) {
                const auto& a = reinterpret_cast<const sockaddr_in&>(sa);
                inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
                port = ntohs(a.sin_port);
            } else {
                const auto& a = reinterpret_cast<const sockaddr_in6&>(sa);
                inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
                port = ntohs(a.sin6_port);
            }
            ip = text;
        }
        socket_t socket() const override { return x_.Socket(); }

    private:
        Exchange& x_;
        std::size_t read_ = 0;
        bool wrote_ = false;
    };
    static constexpr const char* kRawFormType = "X-Raw-Form-Type";

    // A page answered for GET and HEAD at exactly this path.
    void Get(const std::string& path, httplib::Server::Handler handler) {
        pages_.emplace(path, std::move(handler));
    }

    static FrontLimits BodyCapped(FrontLimits limits) {
        limits.maxBody = kMaxRequestBody;
        return limits;
    }

    static void PrintCode(const std::string& mobile, const std::string& code) {
        std::fprintf(stderr, "kiv-services: text message to %s: your code is %s\n", mobile.c_str(),
                     code.c_str());
        std::fflush(stderr);
    }

    void Routes() {
        const auto account = [this](AccountReply (AccountService::*op)(const QueryParams&)) {
            return [this, op](const httplib::Request& req, httplib::Response& res) {
                res.set_content((accounts_.*op)(RequestQuery(req)).ToJson(), kJsonType);
            };
        };
        Get("/v1.0/sendcaptcha.php", account(&AccountService::SendCaptcha));
        Get("/v1.0/register.php", account(&AccountService::Register));
        Get("/v1.0/getuserinfo.php", account(&AccountService::GetUserInfo));
        Get("/health", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{\"status\":\"ok\"}", kJsonType);
        });

        Get("/v1.0/login_authorized/qq/login.php",
            [this](const httplib::Request& req, httplib::Response& res) { QqPage(req, res); });
        http_.Post(Literal("/v1.0/login_authorized/qq/login.php"),
                   [this](const httplib::Request& req, httplib::Response& res) {
                       Consent(req, res, kFormTokenQq);
                   });
        Get("/login_official/login_qr.html",
            [this](const httplib::Request& req, httplib::Response& res) { QrLogin(req, res); });
        Get("/login_official/ticket",
            [this](const httplib::Request& req, httplib::Response& res) { TicketState(req, res); });
        Get("/login_official/confirm",
            [this](const httplib::Request& req, httplib::Response& res) { QrConfirm(req, res); });
        http_.Post(Literal("/login_official/confirm"),
                   [this](const httplib::Request& req, httplib::Response& res) {
                       Consent(req, res, kFormTokenWechat);
                   });
        http_.Get(R"(/head/([0-9a-f]{32})\.png)",
                  [this](const httplib::Request& req, httplib::Response& res) {
                      if (!store_.ExternalIdExists(req.matches[1])) return NotFound(res);
                      res.set_content(DrawHeadPng(req.matches[1].str()), "image/png");
                  });

        http_.Post(Literal("/action.ashx"), [this](const httplib::Request& req,
                                                   httplib::Response& res) { Action(req, res); });
        http_.Post(Literal("/errorfile.ashx"), [this](const httplib::Request& req,
                                                      httplib::Response& res) { Crash(req, res); });

        Get("/videoconvert/newversion.htm",
            [this](const httplib::Request&, httplib::Response& res) {
                const auto version = store_.CurrentRelease();
                if (!version) return NotFound(res);
                res.set_content("version=" + *version, kTextType);
            });
        Get(std::string("/videoconvert/") + kInstallerName,
            [this](const httplib::Request&, httplib::Response& res) {
                ServeRelease(res, kInstallerName);
            });
        Get(std::string("/videoconvert/") + kInstallerName + kSignatureSuffix,
            [this](const httplib::Request&, httplib::Response& res) {
                ServeRelease(res, std::string(kInstallerName) + kSignatureSuffix);
            });
        // 404 for a release published without notes.
        Get(std::string("/videoconvert/") + kNotesName,
            [this](const httplib::Request&, httplib::Response& res) {
                ServeRelease(res, kNotesName, kTextType);
            });

        Get("/help.html", [this](const httplib::Request& req, httplib::Response& res) {
            if (RequestQuery(req).Get("product_id") != std::to_string(kHelpProductId))
                return NotFound(res);
            res.set_content(HelpPage(config_.product), kHtmlType);
        });
        Get("/msg/", [this](const httplib::Request&, httplib::Response& res) {
            const std::string token = pending_.NewFormToken(kFormTokenFeedback);
            if (token.empty()) return Busy(res);
            res.set_content(FeedbackPage(config_.product, token), kHtmlType);
        });
        http_.Post(Literal("/msg/"), [this](const httplib::Request& req, httplib::Response& res) {
            Feedback(req, res);
        });

        if (config_.dev) DevRoutes();
        // A refused body (too long, say) reads as "0" to a client that
        // counts the reply as a number.
        http_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            if (res.body.empty()) res.set_content("0", kTextType);
        });
    }

    void DevRoutes() {
        const auto local = [](auto handler) {
            return [handler](const httplib::Request& req, httplib::Response& res) {
                if (!IsLoopbackAddress(req.remote_addr)) return NotFound(res);
                handler(req, res);
            };
        };
        Get("/dev/sms", local([this](const httplib::Request& req, httplib::Response& res) {
                const auto mobile = RequestQuery(req).Get("mobile").value_or("");
                Json::Value v(Json::objectValue);
                v["mobile"] = mobile;
                const auto code = mobile.size() <= kMaxSignedValue ? store_.LiveCode(mobile, Now())
                                                                   : std::nullopt;
                if (code)
                    v["code"] = *code;
                else
                    res.status = 404;
                res.set_content(JsonText(v), kJsonType);
            }));
        Get("/dev/actions", local([this](const httplib::Request&, httplib::Response& res) {
                Json::Value list(Json::arrayValue);
                Json::CharReaderBuilder b;
                for (const std::string& text : store_.Actions()) {
                    Json::Value v;
                    std::string errors;
                    std::unique_ptr<Json::CharReader> r(b.newCharReader());
                    if (r->parse(text.data(), text.data() + text.size(), &v, &errors))
                        list.append(v);
                }
                res.set_content(JsonText(list), kJsonType);
            }));
        Get("/dev/crashes", local([this](const httplib::Request&, httplib::Response& res) {
                Json::Value list(Json::arrayValue);
                for (const CrashRecord& c : store_.Crashes()) {
                    Json::Value v(Json::objectValue);
                    v["name"] = c.name;
                    v["size"] = static_cast<Json::Int64>(c.size);
                    list.append(v);
                }
                res.set_content(JsonText(list), kJsonType);
            }));
    }

    static void NotFound(httplib::Response& res) {
        res.status = 404;
        res.set_content("404", kTextType);
    }
    void Busy(httplib::Response& res) const {
        res.status = 503;
        res.set_content(MessagePage(config_.product, "服务繁忙", "请稍后再试。"), kHtmlType);
    }
    void BadPage(httplib::Response& res, int status, const char* message) const {
        res.status = status;
        res.set_content(MessagePage(config_.product, "无法完成请求", message), kHtmlType);
    }

    void QqPage(const httplib::Request& req, httplib::Response& res) {
        if (!accounts_.QqPageSigned(RequestQuery(req)))
            return BadPage(res, 403, "登录链接无效，请返回软件重新打开。");
        const std::string token = pending_.NewFormToken(kFormTokenQq);
        if (token.empty()) return Busy(res);
        res.set_content(ConsentPage(config_.product, "QQ", "/v1.0/login_authorized/qq/login.php",
                                    token, "QQ用户"),
                        kHtmlType);
    }

    void QrLogin(const httplib::Request& req, httplib::Response& res) {
        const std::string ticket = pending_.NewTicket(req.remote_addr);
        if (ticket.empty()) return Busy(res);
        const std::string confirm = "/login_official/confirm?ticket=" + ticket;
        const std::string svg = QrSvg(config_.publicUrl + confirm, kQrPixels);
        res.set_content(
            QrPage(config_.product, svg, ticket, confirm, static_cast<int>(kTicketLifetime)),
            kHtmlType);
    }

    void TicketState(const httplib::Request& req, httplib::Response& res) {
        std::string result;
        const auto ticket = RequestQuery(req).Get("ticket").value_or("");
        Json::Value v(Json::objectValue);
        switch (pending_.Ticket(ticket, &result)) {
            case PendingLogins::TicketState::Pending:
                v["state"] = "pending";
                break;
            case PendingLogins::TicketState::Expired:
                v["state"] = "expired";
                break;
            case PendingLogins::TicketState::Confirmed: {
                v["state"] = "confirmed";
                Json::Value r;
                Json::CharReaderBuilder b;
                std::string errors;
                std::unique_ptr<Json::CharReader> reader(b.newCharReader());
                reader->parse(result.data(), result.data() + result.size(), &r, &errors);
                v["result"] = r;
                break;
            }
        }
        res.set_content(JsonText(v), kJsonType);
    }

    void QrConfirm(const httplib::Request& req, httplib::Response& res) {
        std::string ignored;
        const auto ticket = RequestQuery(req).Get("ticket").value_or("");
        if (pending_.Ticket(ticket, &ignored) != PendingLogins::TicketState::Pending)
            return BadPage(res, 410, "二维码已过期，请返回刷新二维码。");
        const std::string token = pending_.NewFormToken(kFormTokenWechat, ticket);
        if (token.empty()) return Busy(res);
        res.set_content(
            ConsentPage(config_.product, "微信", "/login_official/confirm", token, "微信用户"),
            kHtmlType);
    }

    // The answer of a consent form: a fresh openid (QQ) or unionid (WeChat)
    // with the nickname chosen, or a refusal.
    void Consent(const httplib::Request& req, httplib::Response& res, const std::string& purpose) {
        const QueryParams form = FormOf(req);
        std::string ticket;
        if (!pending_.TakeFormToken(form.Get("token").value_or(""), purpose, &ticket))
            return BadPage(res, 403, "页面已失效，请返回软件重新登录。");
        const bool wechat = purpose == kFormTokenWechat;
        Json::Value result(Json::objectValue);
        if (form.Get("answer") != "allow") {
            result["result"] = 0;
        } else {
            const std::string nickname = form.Get("nickname").value_or("");
            if (nickname.empty() || !PlainText(nickname, kMaxNicknameBytes, false))
                return BadPage(res, 400, "昵称不能为空，且不能超过32个字。");
            const std::string id = RandomHex(kExternalIdBytes);
            if (id.empty() ||
                !store_.IssueExternalId(id, wechat ? kLoginWechat : kLoginQq, nickname, Now()))
                return Busy(res);
            result["result"] = 1;
            result[wechat ? "unionid" : "openid"] = id;
            result["nickname"] = nickname;
            result["headurl"] = config_.publicUrl + "/head/" + id + ".png";
        }
        const std::string text = JsonText(result);
        if (wechat && !pending_.ConfirmTicket(ticket, text))
            return BadPage(res, 410, "二维码已过期，请返回刷新二维码。");
        res.set_content(ResultPage(config_.product, text), kHtmlType);
    }

    void Action(const httplib::Request& req, httplib::Response& res) {
        Json::Value action;
        if (DecodeActionBody(req.body, config_.statsKey, &action) != ActionError::None ||
            !store_.AddAction(JsonText(action), Now())) {
            res.status = 400;
            res.set_content("0", kTextType);
            return;
        }
        res.set_content("1", kTextType);
    }

    void Crash(const httplib::Request& req, httplib::Response& res) {
        const auto refuse = [&res](int status) {
            res.status = status;
            res.set_content("0", kTextType);
        };
        const QueryParams q = RequestQuery(req);
        const std::string aid = q.Get("aid").value_or(""), v = q.Get("v").value_or(""),
                          os = q.Get("os").value_or("");
        if (aid.empty() || !PlainText(aid, kMaxCrashParam, false) ||
            !PlainText(v, kMaxCrashParam, false) || !PlainText(os, kMaxCrashParam, false))
            return refuse(400);
        std::string boundary;
        std::vector<FormPart> parts;
        if (!BoundaryOf(req.get_header_value(kRawFormType), &boundary) ||
            !ParseMultipart(req.body, boundary, &parts))
            return refuse(400);
        const FormPart* file = FindPart(parts, "file");
        if (!file || file->data.empty()) return refuse(400);
        if (static_cast<std::int64_t>(file->data.size()) > kMaxCrashFile) return refuse(413);
        const std::string name = std::to_string(Now()) + "-" + RandomHex(6) + ".tmp";
        if (name.size() < 16 ||
            !WriteDurably(fs::path(config_.dataDir) / "crashes" / name, file->data) ||
            !store_.AddCrash({name, static_cast<std::int64_t>(file->data.size())}, aid, v, os,
                             Now())) {
            std::fprintf(stderr, "kiv-services: a crash file could not be stored\n");
            return refuse(500);
        }
        res.set_content("1", kTextType);
    }

    void ServeRelease(httplib::Response& res, const std::string& file,
                      const char* type = "application/octet-stream") {
        const auto version = store_.CurrentRelease();
        if (!version) return NotFound(res);
        const fs::path path = fs::path(config_.dataDir) / "update" / *version / file;
        auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
        std::error_code ec;
        const auto size = fs::file_size(path, ec);
        if (!*in || ec) return NotFound(res);
        res.set_content_provider(
            static_cast<std::size_t>(size), type,
            [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                char buffer[64 * 1024];
                in->seekg(static_cast<std::streamoff>(offset));
                const auto n = std::min(length, sizeof buffer);
                in->read(buffer, static_cast<std::streamsize>(n));
                if (in->gcount() <= 0) return false;
                return sink.write(buffer, static_cast<std::size_t>(in->gcount()));
            });
    }

    void Feedback(const httplib::Request& req, httplib::Response& res) {
        const QueryParams form = FormOf(req);
        std::string ignored;
        if (!pending_.TakeFormToken(form.Get("token").value_or(""), kFormTokenFeedback, &ignored))
            return BadPage(res, 403, "页面已失效，请刷新后重新提交。");
        const std::string content = form.Get("content").value_or("");
        const std::string contact = form.Get("contact").value_or("");
        if (content.empty() || !PlainText(content, kMaxFeedbackBytes, true) ||
            !PlainText(contact, kMaxContactBytes, false))
            return BadPage(res, 400, "反馈内容不能为空，且不能超过2000字。");
        if (!store_.AddFeedback(content, contact, Now())) return Busy(res);
        res.set_content(FeedbackThanksPage(config_.product), kHtmlType);
    }

    ServerConfig config_;
    Store& store_;
    PendingLogins pending_;
    AccountService accounts_;
    Http http_;
    std::unordered_map<std::string, httplib::Server::Handler> pages_;
    FrontDoor front_{BodyCapped(config_.limits), [this](Exchange& x) { http_.Serve(x); }};
    std::string host_;
    int port_ = -1;
};

bool IsLoopbackAddress(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1" ||
           address.rfind("::ffff:127.", 0) == 0;
}

Server::Server(ServerConfig config, Store& store)
    : impl_(std::make_unique<Impl>(std::move(config), store)) {}
Server::~Server() = default;
int Server::Bind(const std::string& host, int port) { return impl_->Bind(host, port); }
bool Server::Run() { return impl_->Run(); }
void Server::Stop() { impl_->Stop(); }

}  // namespace kiv::services
