// Calls from the acquisition thread into the GUI thread. The worker queues the call,
// posts one wake-up to the GUI thread's event loop and waits; the GUI thread runs what
// is queued. Nothing runs on the GUI side while no call waits, so an idle panel does
// not wake up. The worker touches no Qt object: it only posts an event to the
// receiver that the GUI thread made, under our mutex, while that receiver lives.
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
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
QObject* gReceiver = nullptr;  // lives on the GUI thread; the pointer is under gLock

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

// Asks the GUI thread to run what is queued (gLock held).
void WakeGuiLocked() {
  if (gReceiver) QMetaObject::invokeMethod(gReceiver, [] { RunQueued(); }, Qt::QueuedConnection);
}

}  // namespace

void StartGuiSync() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  std::lock_guard<std::mutex> lk(gLock);
  gGuiThread = std::this_thread::get_id();
  gServing = true;
  if (!gReceiver) {
    gReceiver = new QObject(app);
    QObject::connect(gReceiver, &QObject::destroyed, [] {
      std::lock_guard<std::mutex> l(gLock);
      gReceiver = nullptr;
      gServing = false;
    });
  }
  if (!gQueue.empty()) WakeGuiLocked();  // calls queued before the GUI side served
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
      WakeGuiLocked();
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
