#include "services/pages.h"

namespace kiv::services {
namespace {

// The program's own colours: dark green-grey ground, green accent. A narrow
// view (the login dialog's QR slot) keeps only the code and the buttons.
constexpr const char* kStyle = R"css(
body{margin:0;background:#16221d;color:#e6ebe8;font-family:"WenQuanYi Micro Hei","Microsoft YaHei",sans-serif;font-size:14px}
header{background:#1d2228;color:#fff;padding:14px 24px;font-size:16px;border-bottom:2px solid #1bb46c}
main{max-width:560px;margin:24px auto;padding:0 24px}
h1{font-size:18px;color:#fff}
p,li{color:#8d9993;line-height:1.7}
.box{background:#1d2228;border:1px solid #343e3a;border-radius:6px;padding:18px 20px;margin:16px 0}
input,textarea{width:100%;box-sizing:border-box;background:#101e19;color:#fff;border:1px solid #343e3a;border-radius:4px;padding:8px;font:inherit}
button,.button{background:#1bb46c;color:#fff;border:0;border-radius:4px;padding:9px 22px;font:inherit;cursor:pointer;text-decoration:none;display:inline-block}
button.plain{background:#343e3a}
pre{white-space:pre-wrap;word-break:break-all;color:#fff}
.qr{background:#fff;display:inline-block;padding:8px;border-radius:6px}
@media (max-width:320px){
header,h1,#state,#result,.box+.box{display:none}
body{font-size:12px}
main{margin:0;padding:0}
.box{border:0;border-radius:0;padding:6px;margin:0}
.qr{padding:4px;border-radius:2px}
.qr svg{width:124px;height:124px;display:block}
p,li{margin:2px 0;line-height:1.3}
ul{margin:2px 0;padding-left:18px}
input{padding:3px 6px}
button,.button{padding:3px 8px}
}
)css";

// Hands the result to the program when the page runs in its web view, which
// gives every page "kivHost" (and its one web channel) before the page's own
// scripts run.
constexpr const char* kHandOver = R"js(
function kivHandOver(result){
  var text=JSON.stringify(result);
  document.getElementById('result').textContent=text;
  if(window.kivHost){kivHost.postMessage(text);}
}
)js";

std::string Page(std::string_view product, std::string_view title, const std::string& body,
                 const std::string& script = {}) {
    std::string html =
        "<!doctype html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width\"><title>";
    html += HtmlEscape(title);
    html += "</title><style>";
    html += kStyle;
    html += "</style></head><body><header>";
    html += HtmlEscape(product);
    html += "</header><main>";
    html += body;
    html += "</main>";
    if (!script.empty()) html += "<script>" + script + "</script>";
    html += "</body></html>\n";
    return html;
}

}  // namespace

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string ScriptJson(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '<')
            out += "\\u003c";
        else if (c == '>')
            out += "\\u003e";
        else if (c == '&')
            out += "\\u0026";
        // U+2028 and U+2029 end a line in older script engines.
        else if (json.substr(i, 3) == "\xe2\x80\xa8")
            out += "\\u2028", i += 2;
        else if (json.substr(i, 3) == "\xe2\x80\xa9")
            out += "\\u2029", i += 2;
        else
            out += c;
    }
    return out;
}

std::string HelpPage(std::string_view product) {
    return Page(product, "帮助中心", R"html(
<h1>帮助中心</h1>
<div class="box"><p><b>怎样转换视频？</b><br>把视频文件拖进窗口，或点击“添加文件”，选好输出格式和保存位置后点击“转换”。</p></div>
<div class="box"><p><b>转换后的文件在哪里？</b><br>在窗口下方“输出目录”所示的文件夹中，点击旁边的文件夹按钮即可打开。</p></div>
<div class="box"><p><b>怎样登录？</b><br>点击右上角的“未登录”，可以用手机验证码、微信扫码或QQ登录。</p></div>
<div class="box"><p><b>转换失败怎么办？</b><br>请确认文件能正常播放；仍有问题时请通过“意见反馈”告诉我们。</p></div>
)html");
}

std::string FeedbackPage(std::string_view product, std::string_view token) {
    return Page(product, "意见反馈",
                "<h1>意见反馈</h1><p>遇到问题或有好的建议？请告诉我们。</p>"
                "<form method=\"post\" action=\"/msg/\"><div class=\"box\">"
                "<p>反馈内容</p><textarea name=\"content\" rows=\"7\" maxlength=\"2000\" required>"
                "</textarea><p>联系方式（选填）</p><input name=\"contact\" maxlength=\"100\">"
                "<input type=\"hidden\" name=\"token\" value=\"" +
                    HtmlEscape(token) + "\"></div><button type=\"submit\">提交</button></form>");
}

std::string FeedbackThanksPage(std::string_view product) {
    return Page(product, "意见反馈", "<h1>提交成功</h1><p>感谢您的反馈，我们会尽快处理。</p>");
}

std::string ConsentPage(std::string_view product, std::string_view provider,
                        std::string_view action, std::string_view token,
                        std::string_view nickname) {
    const std::string who = HtmlEscape(provider);
    return Page(
        product, std::string(provider) + "授权登录",
        "<h1>" + who + "授权登录</h1><div class=\"box\"><p><b>" + HtmlEscape(product) +
            "</b> 将获得以下权限：</p><ul><li>获得您的昵称</li><li>获得您的头像</li></ul>"
            "</div><form method=\"post\" action=\"" +
            HtmlEscape(action) +
            "\"><div class=\"box\"><p>昵称</p><input name=\"nickname\" maxlength=\"32\" "
            "value=\"" +
            HtmlEscape(nickname) + "\"></div><input type=\"hidden\" name=\"token\" value=\"" +
            HtmlEscape(token) +
            "\"><button type=\"submit\" name=\"answer\" value=\"allow\">授权并登录</button> "
            "<button type=\"submit\" name=\"answer\" value=\"cancel\" class=\"plain\">取消"
            "</button></form>");
}

std::string ResultPage(std::string_view product, std::string_view resultJson) {
    return Page(product, "登录结果",
                "<h1>登录结果</h1><div class=\"box\"><pre id=\"result\"></pre></div>",
                std::string(kHandOver) + "kivHandOver(" + ScriptJson(resultJson) + ");");
}

std::string QrPage(std::string_view product, std::string_view svg, std::string_view ticket,
                   std::string_view confirmUrl, int lifetimeSeconds) {
    std::string script = kHandOver;
    script +=
        "var ticket='" + HtmlEscape(ticket) + "',left=" + std::to_string(lifetimeSeconds) + ";\n";
    script += R"js(
function expired(){
  clearInterval(timer);
  document.getElementById('state').textContent='二维码已过期，请刷新。';
  document.getElementById('code').style.opacity='0.2';
}
function poll(){
  left-=2;
  var req=new XMLHttpRequest();
  req.open('GET','/login_official/ticket?ticket='+ticket);
  req.onload=function(){
    var r;try{r=JSON.parse(req.responseText);}catch(e){return;}
    if(r.state==='confirmed'){clearInterval(timer);document.getElementById('state').textContent='已确认';kivHandOver(r.result);}
    else if(r.state==='expired'){expired();}
  };
  req.send();
  if(left<=0)expired();
}
var timer=setInterval(poll,2000);
)js";
    return Page(product, "微信扫码登录",
                "<h1>微信扫码登录</h1><div class=\"box\" style=\"text-align:center\">"
                "<div class=\"qr\" id=\"code\">" +
                    std::string(svg) +
                    "</div><p id=\"state\">请使用微信扫描二维码，二维码5分钟内有效。</p>"
                    "<p><a class=\"button\" href=\"" +
                    HtmlEscape(confirmUrl) +
                    "\">在本机确认</a> <a class=\"button\" href=\"javascript:location.reload()\" "
                    "style=\"background:#343e3a\">刷新二维码</a></p></div>"
                    "<div class=\"box\"><pre id=\"result\"></pre></div>",
                script);
}

std::string MessagePage(std::string_view product, std::string_view title,
                        std::string_view message) {
    return Page(product, title,
                "<h1>" + HtmlEscape(title) + "</h1><p>" + HtmlEscape(message) + "</p>");
}

}  // namespace kiv::services
