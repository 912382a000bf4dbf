#include "watch_service.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace desktopprobes {

namespace {

// Each watcher costs a match rule on KWin's connection; a client asking for more is refused.
constexpr int kMaxWatchers = 64;

QDBusMessage busCall(const QString& member) {
  return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                        QStringLiteral("/org/freedesktop/DBus"),
                                        QStringLiteral("org.freedesktop.DBus"), member);
}

}  // namespace

WatchService::WatchService(PointerHooks hooks, QObject* parent)
    : QObject(parent),
      bus_(QDBusConnection::sessionBus()),
      hooks_(std::move(hooks)),
      departures_(new QDBusServiceWatcher(this)) {
  qDBusRegisterMetaType<ProbeWindow>();
  qDBusRegisterMetaType<QList<ProbeWindow>>();
  departures_->setConnection(bus_);
  departures_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
  connect(departures_, &QDBusServiceWatcher::serviceUnregistered, this,
          &WatchService::removeWatcher);
  // Only the scriptable slots: the object offers nothing else to the bus.
  bus_.registerObject(QString::fromLatin1(kObjectPath), this,
                      QDBusConnection::ExportScriptableSlots);
  // Queued behind any other holder (flags 0): our name is trusted only from KWin's own
  // connection anyway. Not waited for: KWin's main thread never blocks on the bus for us.
  bus_.send(busCall(QStringLiteral("RequestName")) << QString::fromLatin1(kBusName) << 0u);
}

WatchService::~WatchService() {
  if (hooked_ && hooks_.remove) hooks_.remove();
  bus_.unregisterObject(QString::fromLatin1(kObjectPath));
  bus_.send(busCall(QStringLiteral("ReleaseName")) << QString::fromLatin1(kBusName));
}

uint WatchService::Version() { return kInterfaceVersion; }

bool WatchService::Watch(qulonglong& dragCount) {
  const QString caller = message().service();
  if (!watchers_.contains(caller) && watchers_.size() >= kMaxWatchers) {
    sendErrorReply(QDBusError::LimitsExceeded, QStringLiteral("too many watchers"));
    return false;
  }
  addWatcher(caller);
  dragCount = dragCount_;
  return primaryDown_;
}

void WatchService::Unwatch() { removeWatcher(message().service()); }

int WatchService::FocusedWindows(QList<ProbeWindow>& windows) {
  FocusedAnswer answer = hooks_.focused ? hooks_.focused() : FocusedAnswer{};
  windows = std::move(answer.windows);
  return answer.pid;
}

void WatchService::addWatcher(const QString& name) {
  if (name.isEmpty() || watchers_.contains(name)) return;
  watchers_.insert(name);
  departures_->addWatchedService(name);
  if (!hooked_) {
    hooked_ = true;
    primaryDown_ = hooks_.install ? hooks_.install() : false;
  }
  // A caller gone before its match rule was in place leaves no NameOwnerChanged to see: its
  // owner is asked once, after that rule (the bus serves our messages in order), never waited for.
  QDBusMessage ask = busCall(QStringLiteral("GetNameOwner"));
  ask << name;
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(ask), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this,
          [this, name](QDBusPendingCallWatcher* call) {
            if (QDBusPendingReply<QString>(*call).isError()) removeWatcher(name);
            call->deleteLater();
          });
}

void WatchService::removeWatcher(const QString& name) {
  if (!watchers_.remove(name)) return;
  departures_->removeWatchedService(name);
  if (watchers_.isEmpty() && hooked_) {
    hooked_ = false;
    if (hooks_.remove) hooks_.remove();
  }
}

void WatchService::setPrimaryDown(bool down) {
  if (down == primaryDown_) return;
  primaryDown_ = down;
  tellWatchers();
}

void WatchService::dragStarted() {
  ++dragCount_;
  tellWatchers();
}

// Each watcher alone, by its unique name: nothing goes to the whole bus.
void WatchService::tellWatchers() {
  for (const QString& watcher : std::as_const(watchers_)) {
    QDBusMessage signal = QDBusMessage::createTargetedSignal(
        watcher, QString::fromLatin1(kObjectPath), QString::fromLatin1(kInterface),
        QStringLiteral("PointerChanged"));
    signal << primaryDown_ << dragCount_;
    bus_.send(signal);
  }
}

}  // namespace desktopprobes
