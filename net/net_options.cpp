/*
 * Builds NetOptions from the service settings, copying only the CA bundle and the basic-auth pair;
 * the time-outs keep their defaults.
 */
#include "net/net_options.h"

#include "base/service_settings.h"

namespace kiv {

NetOptions NetOptions::FromSettings() {
    const ServiceSettings& s = ServiceSettings::Get();
    NetOptions o;
    o.caBundle = s.caBundle;
    o.basicAuth = s.basicAuth;
    return o;
}

}  // namespace kiv
