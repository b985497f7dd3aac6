#include "VintorPicture/Shared/App/WorkThreads.hpp"

#include <QImage>
#include <QPainter>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace vintor {
namespace {

// With every work thread held by a long job, Qt's own pool stays free, so a
// smooth scaled drawing (which Qt splits over that pool and waits for) ends.
TEST(WorkThreads, LongJobsLeaveQtsOwnPoolFreeForDrawing) {
    QThreadPool& work = workThreads();
    EXPECT_GE(work.maxThreadCount(), 2);
    auto gate = std::make_shared<std::atomic<bool>>(false);
    auto started = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < work.maxThreadCount(); ++i)
        work.start([gate, started] {
            ++*started;
            while (!gate->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (*started < work.maxThreadCount() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(*started, work.maxThreadCount());
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);

    QImage big(4000, 3000, QImage::Format_ARGB32_Premultiplied);
    big.fill(0xFF336699u);
    QImage shown(1000, 750, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&shown);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, 1000, 750), big);
    }
    EXPECT_EQ(shown.pixel(500, 375), 0xFF336699u);
    gate->store(true);
    EXPECT_TRUE(work.waitForDone(10000));
}

} // namespace
} // namespace vintor
