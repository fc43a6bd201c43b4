#include "webview/host_channel.h"

namespace kiv {

QString HostChannel::postMessage(const QString& text) { return deliver_(text); }

QString HostStartScript() {
    return QStringLiteral(R"js(
(function () {
  if (window.kivHost) return;
  var pending = [];
  var host = null;
  // The channel counts an absent callback as an argument, so only a
  // function is passed on.
  function send(text, answered) {
    if (typeof answered === 'function') host.postMessage(text, answered);
    else host.postMessage(text);
  }
  window.kivHost = {
    postMessage: function (text, answered) {
      text = String(text);
      if (host) send(text, answered);
      else pending.push([text, answered]);
    }
  };
  new QWebChannel(qt.webChannelTransport, function (channel) {
    host = channel.objects.kivHost;
    pending.forEach(function (p) { send(p[0], p[1]); });
    pending = [];
  });
})();
)js");
}

}  // namespace kiv
