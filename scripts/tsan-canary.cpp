// A race scripts/tsan must report: our code on a thread of Qt's pool writes
// a value the main thread reads with nothing between them. Were the
// suppressions to pass over a report because Qt started the thread or
// called our code, this one would go unseen with the rest.
#include <QThreadPool>

#include <chrono>
#include <thread>

namespace {
int written_on_the_pool = 0;
}

int main()
{
    QThreadPool::globalInstance()->start([] { written_on_the_pool = 1; });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int seen = written_on_the_pool;
    QThreadPool::globalInstance()->waitForDone();
    return seen == 1 ? 0 : 1;
}
