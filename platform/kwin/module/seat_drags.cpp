#include "seat_drags.h"

#include <cstring>

namespace desktopprobes {

QObject* findSeat(QObject* root, const char* seatClass) {
  if (!root) return nullptr;
  const auto all = root->findChildren<QObject*>();
  for (QObject* child : all)
    if (std::strcmp(child->metaObject()->className(), seatClass) == 0) return child;
  return nullptr;
}

QMetaObject::Connection connectDragStarted(QObject* seat, QObject* receiver, const char* slot) {
  if (!seat || seat->metaObject()->indexOfSignal("dragStarted()") < 0) return {};
  return QObject::connect(seat, SIGNAL(dragStarted()), receiver, slot);
}

}  // namespace desktopprobes
