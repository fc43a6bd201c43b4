#pragma once
// The HTML pages, in Chinese and in the program's colours. Every text that
// came from a user or a request is escaped here.

#include <string>
#include <string_view>

namespace kiv::services {

std::string HtmlEscape(std::string_view text);
// JSON text made safe to sit inside a <script> element.
std::string ScriptJson(std::string_view json);

std::string HelpPage(std::string_view product);
std::string FeedbackPage(std::string_view product, std::string_view token);
std::string FeedbackThanksPage(std::string_view product);

// The consent step of a QQ or WeChat login: who asks, for what, a nickname
// to edit, allow and cancel. action is where the form goes.
std::string ConsentPage(std::string_view product, std::string_view provider,
                        std::string_view action, std::string_view token, std::string_view nickname);
// Shows the result as text and, inside the program's web view, hands it to
// the host object "kivHost" through the web channel.
std::string ResultPage(std::string_view product, std::string_view resultJson);
// The QR code of a ticket, polling the ticket every 2 s, with the local
// confirmation as a way out for a phone that cannot reach this host.
std::string QrPage(std::string_view product, std::string_view svg, std::string_view ticket,
                   std::string_view confirmUrl, int lifetimeSeconds);
std::string MessagePage(std::string_view product, std::string_view title, std::string_view message);

}  // namespace kiv::services
