/*
 * Keeps windows inside a screen's free area. MovedInto shifts a rectangle without resizing it;
 * PlaceOverOwner uses it to centre a window over its owner's window on the owner's screen.
 * PlacementOnScreen picks the screen covering most of a stored rectangle, bounds its size to that
 * screen, and moves it there with MovedInto.
 */
#include "platform/ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace platform {

QRect MovedInto(QRect place, const QRect& area) {
    // The rightmost left edge that keeps place inside area; a wider place gets area.left(). For
    // example, area left 0 width 800 and place width 1000 give max(0, -200) = 0.
    const int lastLeft = std::max(area.left(), area.left() + area.width() - place.width());
    const int lastTop = std::max(area.top(), area.top() + area.height() - place.height());
    place.moveTopLeft(QPoint(std::clamp(place.left(), area.left(), lastLeft),
                             std::clamp(place.top(), area.top(), lastTop)));
    return place;
}

QRect OwnerArea(const QWidget& owner) {
    const QWidget* over = owner.window();
    if (over->isMaximized())
        if (const QScreen* screen = over->screen()) return screen->availableGeometry();
    return over->frameGeometry();
}

void PlaceOverOwner(QWidget& window, const QWidget* owner) {
    if (!owner) return;
    const QWidget* over = owner->window();
    QRect place(QPoint(0, 0), window.frameGeometry().size());
    place.moveCenter(OwnerArea(*over).center());
    if (const QScreen* screen = over->screen()) place = MovedInto(place, screen->availableGeometry());
    window.move(place.topLeft());
}

QRect PlacementOnScreen(const QRect& stored, const QSize& fallbackSize, const QWidget* window) {
    // The screen that shows most of the placement, else the window's own.
    const QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        // Normalised so that a stored rectangle with a negative width or height still counts its
        // overlap.
        const QRect common = screen->availableGeometry().intersected(stored.normalized());
        const qint64 area = qint64(common.width()) * common.height();
        if (common.isValid() && area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    if (!best && window) best = window->screen();
    if (!best) best = QGuiApplication::primaryScreen();
    // With no screen at all, a 1024x768 area at the origin is used.
    const QRect free = best ? best->availableGeometry() : QRect(0, 0, 1024, 768);
    const auto side = [](int value, int fallback, int least, int most) {
        if (value <= 0) value = fallback;
        // The lower bound is capped at most, so a free area smaller than the minimum gives its own
        // size and clamp never gets a low bound above its high one.
        return std::clamp(value, std::min(least, most), most);
    };
    const QSize size(side(stored.width(), fallbackSize.width(), kMinimumPlacementWidth, free.width()),
                     side(stored.height(), fallbackSize.height(), kMinimumPlacementHeight, free.height()));
    return MovedInto(QRect(stored.topLeft(), size), free);
}

}  // namespace platform
