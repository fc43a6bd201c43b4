#include "webview/host_channel.h"

namespace kiv {

QString HostChannel::postMessage(const QString& text) { return deliver_(text); }

QString HostStartScript() {
    return QStringLiteral(R"js(
(function () {
  if (window.kivHost) return;
  var pending = [];
  var host = null;
  window.kivHost = {
    postMessage: function (text, answered) {
      text = String(text);
      if (host) host.postMessage(text, answered);
      else pending.push([text, answered]);
    }
  };
  new QWebChannel(qt.webChannelTransport, function (channel) {
    host = channel.objects.kivHost;
    pending.forEach(function (p) { host.postMessage(p[0], p[1]); });
    pending = [];
  });
})();
)js");
}

}  // namespace kiv
