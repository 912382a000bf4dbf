// KWin 5.27: the module is a binary effect (the only out-of-tree extension its development files
// allow). The button comes from EffectsHandler::mouseChanged, which KWin emits from its pointer
// input on Wayland (no polling), the drags from the Wayland seat. The effect paints nothing.
#include <kwineffects.h>

#include <QCoreApplication>
#include <cstring>

#include "seat_drags.h"
#include "watch_service.h"

namespace desktopprobes {

class Kwin5Module : public KWin::Effect {
  Q_OBJECT

 public:
  Kwin5Module()
      : service_(new WatchService(
            {[this] { return install(); }, [this] { remove(); }, [] { return focused(); }}, this)) {
  }

  // The service first: its end removes the hooks, which still need this object's members.
  ~Kwin5Module() override { delete service_; }

  // Never in the paint chain.
  bool isActive() const override { return false; }

 private Q_SLOTS:
  void onDragStarted() { service_->dragStarted(); }

 private:
  bool install() {
    mouse_ =
        connect(KWin::effects, &KWin::EffectsHandler::mouseChanged, this,
                [this](const QPoint&, const QPoint&, Qt::MouseButtons buttons,
                       Qt::MouseButtons oldButtons, Qt::KeyboardModifiers, Qt::KeyboardModifiers) {
                  // Motion comes through here too: only a change of the button counts.
                  if ((buttons ^ oldButtons) & Qt::LeftButton)
                    service_->setPrimaryDown(buttons & Qt::LeftButton);
                });
    // KWin 5's Wayland server is a child of the application; the seat is under its display.
    QObject* server = nullptr;
    for (QObject* child : QCoreApplication::instance()->children())
      if (std::strcmp(child->metaObject()->className(), "KWin::WaylandServer") == 0) server = child;
    drags_ = connectDragStarted(findSeat(server, "KWaylandServer::SeatInterface"), this,
                                SLOT(onDragStarted()));
    return false;  // KWin 5 tells effects no button state but through this signal
  }

  void remove() {
    disconnect(mouse_);
    disconnect(drags_);
  }

  static uint x11Id(const KWin::EffectWindow* w) {
    const qlonglong id = w->isX11Client() ? w->windowId() : 0;
    return id > 0 && id <= 0xffffffffLL ? static_cast<uint>(id) : 0;
  }

  static FocusedAnswer focused() {
    FocusedAnswer answer;
    KWin::EffectWindow* active = KWin::effects->activeWindow();
    if (!active) return answer;
    answer.pid = active->pid() > 0 ? active->pid() : 0;
    const bool activeX11 = active->isX11Client();
    const auto pidOf = [](const KWin::EffectWindow* w) { return static_cast<int>(w->pid()); };
    for (KWin::EffectWindow* w : KWin::effects->stackingOrder()) {
      if (w->isDeleted() || !w->isManaged()) continue;
      if (!belongsToAnswer<const KWin::EffectWindow*>(w, active, answer.pid, activeX11, pidOf,
                                                      x11Id))
        continue;
      const QRectF frame = w->frameGeometry();
      using namespace flag;
      const uint flags = (w == active ? kActive : 0) | (w->isX11Client() ? kX11 : 0) |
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

  WatchService* service_;
  QMetaObject::Connection mouse_;
  QMetaObject::Connection drags_;
};

}  // namespace desktopprobes

KWIN_EFFECT_FACTORY(desktopprobes::Kwin5Module, "effect_kwin5.json")

#include "effect_kwin5.moc"
