// KWin 6: the module is a binary plugin. The button comes from an input event spy, which KWin
// calls for every pointer event before its filters (installed only while someone watches), the
// drags from the Wayland seat.
#include <input.h>
#include <input_event.h>
#include <input_event_spy.h>
#include <plugin.h>
#include <wayland_server.h>
#include <window.h>
#include <workspace.h>
#include <x11window.h>

#include "seat_drags.h"
#include "watch_service.h"

namespace desktopprobes {

class ButtonSpy : public KWin::InputEventSpy {
 public:
  explicit ButtonSpy(WatchService*& service) : service_(service) {}
  void pointerButton(KWin::PointerButtonEvent* event) override {
    if (event->button == Qt::LeftButton) service_->setPrimaryDown(event->buttons & Qt::LeftButton);
  }

 private:
  WatchService*& service_;
};

class Kwin6Module : public KWin::Plugin {
  Q_OBJECT

 public:
  Kwin6Module()
      : spy_(service_),
        service_(new WatchService(
            {[this] { return install(); }, [this] { remove(); }, [] { return focused(); }}, this)) {
  }

  // The service first: its end removes the hooks, which still need this object's members.
  ~Kwin6Module() override {
    delete service_;
    service_ = nullptr;
  }

 private Q_SLOTS:
  void onDragStarted() { service_->dragStarted(); }

 private:
  bool install() {
    KWin::input()->installInputEventSpy(&spy_);
    drags_ = connectDragStarted(findSeat(KWin::waylandServer(), "KWin::SeatInterface"), this,
                                SLOT(onDragStarted()));
    return KWin::input()->qtButtonStates() & Qt::LeftButton;
  }

  void remove() {
    KWin::input()->uninstallInputEventSpy(&spy_);
    disconnect(drags_);
  }

  static uint x11Id(const KWin::Window* w) {
    const auto* x11 = qobject_cast<const KWin::X11Window*>(w);
    return x11 ? static_cast<uint>(x11->window()) : 0;
  }

  static FocusedAnswer focused() {
    FocusedAnswer answer;
    KWin::Window* active = KWin::workspace()->activeWindow();
    if (!active) return answer;
    answer.pid = active->pid() > 0 ? active->pid() : 0;
    const bool activeX11 = x11Id(active) > 0;
    const auto pidOf = [](const KWin::Window* w) { return static_cast<int>(w->pid()); };
    for (KWin::Window* w : KWin::workspace()->windows()) {
      if (w->isDeleted() || w->isUnmanaged()) continue;
      if (!belongsToAnswer<const KWin::Window*>(w, active, answer.pid, activeX11, pidOf, x11Id))
        continue;
      const QRectF frame = w->frameGeometry();
      using namespace flag;
      const uint flags = (w == active ? kActive : 0) | (x11Id(w) > 0 ? kX11 : 0) |
                         (w->isNormalWindow() ? kNormal : 0) | (w->isDialog() ? kDialog : 0) |
                         (w->isDock() ? kDock : 0) | (w->isSplash() ? kSplash : 0) |
                         (w->isUtility() ? kUtility : 0) | (w->isToolbar() ? kToolbar : 0) |
                         (w->isMenu() ? kMenu : 0) | (w->isNotification() ? kNotification : 0) |
                         (w->isPopupWindow() ? kPopup : 0) | (w->keepAbove() ? kKeepAbove : 0) |
                         (w->keepBelow() ? kKeepBelow : 0) | (w->isMinimized() ? kMinimized : 0) |
                         (w->isOnCurrentDesktop() ? kOnCurrentDesktop : 0) |
                         (w->isOnCurrentActivity() ? kOnCurrentActivity : 0);
      answer.windows.append({flags, x11Id(w), w->opacity(), frame.width(), frame.height()});
    }
    return answer;
  }

  ButtonSpy spy_;
  WatchService* service_;
  QMetaObject::Connection drags_;
};

class Kwin6ModuleFactory : public KWin::PluginFactory {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID PluginFactory_iid FILE "plugin_kwin6.json")
  Q_INTERFACES(KWin::PluginFactory)

 public:
  std::unique_ptr<KWin::Plugin> create() const override {
    // A Wayland session only (6.7 has no other): under X11 KWin has no seat of its own, and the
    // tools read X there.
    if (!KWin::waylandServer()) return nullptr;
    return std::make_unique<Kwin6Module>();
  }
};

}  // namespace desktopprobes

#include "plugin_kwin6.moc"
