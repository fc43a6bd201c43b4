#pragma once
// The desktop's notification service (freedesktop notifications over D-Bus)
// as the program's notices address it.

namespace kiv {

constexpr char kNotificationService[] = "org.freedesktop.Notifications";
constexpr char kNotificationPath[] = "/org/freedesktop/Notifications";
constexpr char kNotificationInterface[] = "org.freedesktop.Notifications";
// The name the program's notices carry.
constexpr char kNotificationAppName[] = "kiv-video-converter";

}  // namespace kiv
