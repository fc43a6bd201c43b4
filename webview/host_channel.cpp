#include "webview/host_channel.h"

namespace kiv {

QString HostChannel::postMessage(const QString& text) { return deliver_(text); }

QString HostStartScript() {
    return QStringLiteral(R"js(
(function () {
  if (window.kivHost) return;
  var pending = [];
  var host = null;
  var channel = null;
  var waiting = [];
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
  var Channel = window.QWebChannel;
  var transport = qt.webChannelTransport;
  new Channel(transport, function (made) {
    channel = made;
    host = made.objects.kivHost;
    pending.forEach(function (p) { send(p[0], p[1]); });
    pending = [];
    waiting.forEach(function (ready) { ready(made); });
    waiting = [];
  });
  // A page that builds a channel of its own over the same transport gets
  // this one: a second channel would take the transport's replies meant for
  // the first and fail on them ("channel.execCallbacks[...] is not a
  // function").
  window.QWebChannel = function (to, ready) {
    if (to !== transport) return new Channel(to, ready);
    if (typeof ready !== 'function') return;
    if (channel) setTimeout(function () { ready(channel); }, 0);
    else waiting.push(ready);
  };
})();
)js");
}

}  // namespace kiv
