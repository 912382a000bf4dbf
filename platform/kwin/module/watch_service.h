// The module's bus service, the same inside KWin 5's effect and KWin 6's plugin: who watches the
// pointer, and what they are told. The compositor side (PointerHooks) is the only part that
// differs between the generations.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

#include "focused_windows.h"

class QDBusServiceWatcher;

namespace desktopprobes {

inline constexpr const char* kBusName = "org.desktopprobes.KWin";
inline constexpr const char* kObjectPath = "/org/desktopprobes/KWin";
inline constexpr const char* kInterface = "org.desktopprobes.KWin1";
inline constexpr unsigned kInterfaceVersion = 1;

// What the compositor side gives the service: hooks that start and stop feeding it, installed only
// while someone watches, so with no watcher nothing of ours runs on KWin's input path.
// install returns whether the primary button is down right then (false where KWin cannot say).
// focused answers the probe's question (read-only, nothing kept).
struct PointerHooks {
  std::function<bool()> install;
  std::function<void()> remove;
  std::function<FocusedAnswer()> focused;
};

class WatchService : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.desktopprobes.KWin1")
  Q_CLASSINFO("D-Bus Introspection",
              "  <interface name=\"org.desktopprobes.KWin1\">\n"
              "    <method name=\"Version\"><arg direction=\"out\" type=\"u\"/></method>\n"
              "    <method name=\"Watch\">\n"
              "      <arg name=\"primaryDown\" direction=\"out\" type=\"b\"/>\n"
              "      <arg name=\"dragCount\" direction=\"out\" type=\"t\"/>\n"
              "    </method>\n"
              "    <method name=\"Unwatch\"/>\n"
              "    <method name=\"FocusedWindows\">\n"
              "      <arg name=\"pid\" direction=\"out\" type=\"i\"/>\n"
              "      <arg name=\"windows\" direction=\"out\" type=\"a(uuddd)\"/>\n"
              "    </method>\n"
              "    <signal name=\"PointerChanged\">\n"
              "      <arg name=\"primaryDown\" type=\"b\"/>\n"
              "      <arg name=\"dragCount\" type=\"t\"/>\n"
              "    </signal>\n"
              "  </interface>\n")

 public:
  explicit WatchService(PointerHooks hooks, QObject* parent = nullptr);
  ~WatchService() override;

  // Called by the hooks, on KWin's main thread.
  void setPrimaryDown(bool down);
  void dragStarted();

 public Q_SLOTS:
  Q_SCRIPTABLE uint Version();
  Q_SCRIPTABLE bool Watch(qulonglong& dragCount);
  Q_SCRIPTABLE void Unwatch();
  Q_SCRIPTABLE int FocusedWindows(QList<desktopprobes::ProbeWindow>& windows);

 private:
  void addWatcher(const QString& name);
  void removeWatcher(const QString& name);
  void tellWatchers();

  QDBusConnection bus_;
  PointerHooks hooks_;
  QDBusServiceWatcher* departures_;
  QSet<QString> watchers_;
  bool hooked_ = false;
  bool primaryDown_ = false;
  qulonglong dragCount_ = 0;
};

}  // namespace desktopprobes
