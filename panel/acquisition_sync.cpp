// Calls from the acquisition thread into the GUI thread. The worker queues the call
// and waits; a timer on the GUI thread runs what is queued. The hand-over goes
// through a mutex of ours only, so the worker never touches a Qt object.
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "acquisition.h"

namespace {

struct Call {
  std::function<void()> fn;
  enum State { Queued, Running, Done, Dropped } state = Queued;
};

std::mutex gLock;
std::condition_variable gDone;
std::deque<std::shared_ptr<Call>> gQueue;
std::thread::id gGuiThread;
bool gServing = false;       // under gLock
QPointer<QTimer> gTimer;     // GUI thread only

void RunQueued() {
  for (;;) {
    std::shared_ptr<Call> c;
    {
      std::lock_guard<std::mutex> lk(gLock);
      if (gQueue.empty()) return;
      c = gQueue.front();
      gQueue.pop_front();
      if (c->state != Call::Queued) continue;
      c->state = Call::Running;
    }
    try {
      c->fn();
    } catch (...) {
      // A failing redraw must not take the GUI thread down.
    }
    {
      std::lock_guard<std::mutex> lk(gLock);
      c->state = Call::Done;
    }
    gDone.notify_all();
  }
}

}  // namespace

void StartGuiSync() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  {
    std::lock_guard<std::mutex> lk(gLock);
    gGuiThread = std::this_thread::get_id();
    gServing = true;
  }
  if (!gTimer) {
    gTimer = new QTimer(app);
    gTimer->setInterval(1);
    QObject::connect(gTimer, &QTimer::timeout, [] { RunQueued(); });
  }
  if (!gTimer->isActive()) gTimer->start();
}

bool SyncToGui(const std::function<void()>& fn, const uint8_t& stop) {
  auto c = std::make_shared<Call>();
  {
    std::lock_guard<std::mutex> lk(gLock);
    if (gServing && std::this_thread::get_id() == gGuiThread) {
      c.reset();
    } else {
      c->fn = fn;
      gQueue.push_back(c);
    }
  }
  if (!c) {
    fn();
    return true;
  }
  std::unique_lock<std::mutex> lk(gLock);
  for (;;) {
    if (c->state == Call::Done) return true;
    if (c->state == Call::Queued && FlagGet(stop)) {
      c->state = Call::Dropped;
      return false;
    }
    gDone.wait_for(lk, std::chrono::milliseconds(10));
  }
}
