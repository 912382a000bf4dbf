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
      : service_(new WatchService({[this] { return install(); }, [this] { remove(); }}, this)) {}

  // The service first: its end removes the hooks, which still need this object's members.
  ~Kwin5Module() override { delete service_; }

  // Never in the paint chain.
  bool isActive() const override { return false; }

 private Q_SLOTS:
  void onDragStarted() { service_->dragStarted(); }

 private:
  bool install() {
    mouse_ = connect(KWin::effects, &KWin::EffectsHandler::mouseChanged, this,
                     [this](const QPoint&, const QPoint&, Qt::MouseButtons buttons,
                            Qt::MouseButtons oldButtons, Qt::KeyboardModifiers,
                            Qt::KeyboardModifiers) {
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

  WatchService* service_;
  QMetaObject::Connection mouse_;
  QMetaObject::Connection drags_;
};

}  // namespace desktopprobes

KWIN_EFFECT_FACTORY(desktopprobes::Kwin5Module, "effect_kwin5.json")

#include "effect_kwin5.moc"
