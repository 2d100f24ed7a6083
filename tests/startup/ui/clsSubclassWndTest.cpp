// The window subclassing through real widgets.

#include "startup/ui/clsSubclassWnd.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QWheelEvent>

TEST(SubclassWnd, ListedMessagesReachTheHandlerFirst) {
    QWidget window;
    struct Wheel : QObject {
        int seen = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Wheel) ++seen;
            return false;
        }
    } after;
    startup::clsSubclassWnd sub;
    sub.TerminateSubclassing();  // without Define: nothing happens
    int events = 0;
    bool answer = false;
    qint64 lastWParam = 0;
    sub.OnWindowsMessage = [&](int msg, qint64 wParam, qint64, qint64& result, bool& handled) {
        ++events;
        EXPECT_EQ(msg, 522);
        lastWParam = wParam;
        result = 7;
        handled = answer;
    };
    window.installEventFilter(&after);  // stands for the window's own handling
    sub.Define(&window, {522, 522});    // listed twice: one event
    auto wheel = [&] {
        QWheelEvent ev(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(&window, &ev);
    };
    wheel();
    EXPECT_EQ(events, 1);
    EXPECT_EQ(lastWParam, -120 * 65536);  // towards the user: a negative distance
    EXPECT_EQ(after.seen, 1);             // not handled: the message goes on
    answer = true;
    wheel();
    EXPECT_EQ(events, 2);
    EXPECT_EQ(after.seen, 1);  // answered by the handler
    EXPECT_EQ(sub.ProcessWM(522, 0, 0), std::optional<qint64>(7));
    EXPECT_EQ(sub.ProcessWM(513, 0, 0), std::nullopt);
    sub.TerminateSubclassing();
    sub.TerminateSubclassing();  // twice: nothing happens
    wheel();
    EXPECT_EQ(events, 3);  // the direct ProcessWM of 522 was the third; none after the end
    EXPECT_EQ(after.seen, 2);
}
