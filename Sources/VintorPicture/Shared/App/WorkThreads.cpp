#include "VintorPicture/Shared/App/WorkThreads.hpp"

#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace vintor {

QThreadPool& workThreads() {
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        // Jobs wait on one another's results now and then: never fewer than two.
        made->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return made;
    }();
    return *pool;
}

} // namespace vintor
