/*
 * Streams one sound at a time from a worker thread. Play hands the data over under mu_ and wakes
 * Run, which calls PlayOut to read, equalise and, through WriteAll, write chunks until the sound
 * ends, is stopped or the stream fails. While active_ is set, the read position and the filters
 * belong to the worker; Stop touches them only after StopLocked has seen active_ fall. stop_ and
 * loop_ are atomic because the worker reads them without the lock.
 */
#include "voice.h"

#include <chrono>
#include <vector>

namespace snx {

namespace {
using Clock = std::chrono::steady_clock;
constexpr uint32_t kWriteTimeoutMs = 50;  // how long one write may wait before the stop flag is looked at again
}  // namespace

Voice::Voice(orv::SoundOutput* out) : out_(out) {
  worker_ = std::thread([this] { Run(); });
}

// quit_ ends an idle worker, stop_ gets a playing one out of PlayOut. Both are set under the lock,
// so the wake-up can't fall between the worker's test and its wait.
Voice::~Voice() {
  {
    std::lock_guard lk(mu_);
    quit_ = true;
    stop_ = true;
  }
  cv_.notify_all();
  worker_.join();
}

bool Voice::Play(const std::shared_ptr<SoundData>& data, bool loop) {
  if (!data || data->wave.GetSize() == 0) return false;
  std::unique_lock lk(mu_);
  if (active_ && data_ == data) {
    loop_ = loop;
    return true;
  }
  if (active_ && !StopLocked(lk)) return false;
  if (broken_) {
    if (!out_->Recover()) return false;
    broken_ = false;
  }
  data_ = data;
  loop_ = loop;
  // May still be set from a StopLocked that ran out of time; the new run would end at once.
  stop_ = false;
  start_ = true;
  // Set here and not by the worker, so that a Stop straight after this call waits for the run to
  // end.
  active_ = true;
  cv_.notify_all();
  return true;
}

void Voice::Stop() {
  std::unique_lock lk(mu_);
  if (StopLocked(lk) && data_) {
    data_->wave.ResetFile();
    data_->eq.Reset();
  }
}

bool Voice::IsPlaying() const {
  std::lock_guard lk(mu_);
  return active_;
}

void Voice::Release(const std::shared_ptr<SoundData>& data) {
  std::unique_lock lk(mu_);
  if (data_ != data) return;
  StopLocked(lk);
  data_.reset();
}

// Needs lk locked; the wait lets go of it so that the worker can report back. After a time-out
// stop_ stays set, so the run still ends when the worker next looks at it.
bool Voice::StopLocked(std::unique_lock<std::mutex>& lk) {
  if (!active_) return true;
  stop_ = true;
  cv_.notify_all();
  // Every wait of the worker is short (one write time-out, one recovery attempt),
  // so it answers well within this bound.
  if (!cv_.wait_for(lk, std::chrono::seconds(5), [this] { return !active_; })) return false;
  stop_ = false;
  return true;
}

void Voice::Run() {
  std::unique_lock lk(mu_);
  for (;;) {
    cv_.wait(lk, [this] { return quit_ || start_; });
    if (quit_) return;
    start_ = false;
    // A reference of its own keeps the samples alive while the lock is off, even if Release drops
    // data_.
    std::shared_ptr<SoundData> data = data_;
    End end = End::Failed;
    for (;;) {
      lk.unlock();
      try {
        end = PlayOut(*data);
      } catch (...) {
        out_->Drop();
        end = End::Failed;
      }
      lk.lock();
      // A loop asked for while the last frames were playing out goes on.
      if (end == End::Finished && loop_ && !stop_ && !quit_) {
        data->wave.ResetFile();
        continue;
      }
      break;
    }
    // Rewound before active_ falls, so whoever sees the voice idle finds the sound at its start.
    data->wave.ResetFile();
    data->eq.Reset();
    broken_ = end == End::Failed;
    active_ = false;
    cv_.notify_all();
  }
}

Voice::End Voice::PlayOut(SoundData& s) {
  const uint32_t ba = s.wave.GetFormat().BlockAlign();
  const uint32_t period = out_->PeriodFrames() ? out_->PeriodFrames() : 1;
  const size_t want = size_t(period) * ba;
  std::vector<uint8_t> chunk(want);
  for (;;) {
    if (stop_) {
      out_->Drop();
      return End::Stopped;
    }
    size_t got = s.wave.Read(chunk.data(), want);
    // With 4096-byte chunks, a 10000-byte sound has 1808 bytes left for the third, and the other
    // 2288 come from its start. A sound shorter than a chunk goes round several times; this ends
    // because Play refuses an empty sound.
    while (got < want && loop_) {  // the loop wraps within the chunk: no gap
      s.wave.ResetFile();
      got += s.wave.Read(chunk.data() + got, want - got);
    }
    const uint32_t frames = uint32_t(got / ba);
    if (frames > 0) {
      s.eq.Process(chunk.data(), frames);
      const End e = WriteAll(chunk.data(), frames);
      if (e != End::Finished) {
        out_->Drop();
        return e;
      }
      continue;
    }
    // Everything is queued: wait while it plays out.
    uint32_t last = out_->Queued();
    auto lastChange = Clock::now();
    for (;;) {
      if (stop_) {
        out_->Drop();
        return End::Stopped;
      }
      // A loop asked for now goes back to writing while the queued frames still sound.
      if (loop_) {
        s.wave.ResetFile();
        break;
      }
      const uint32_t q = out_->Queued();
      if (q == 0) {
        out_->Drop();  // ready for the next start
        return End::Finished;
      }
      const auto now = Clock::now();
      if (q < last) {
        last = q;
        lastChange = now;
      } else if (now - lastChange > std::chrono::milliseconds(kStallMs)) {
        // A queue that has not shrunk for 2000 ms counts as played out, so broken_ stays false.
        out_->Drop();
        return End::Finished;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
}

// Goes on until the stream has taken the whole chunk: if 600 of 1024 four-byte frames are taken,
// the next write starts at byte 2400 with 424 frames. Eight losses in a row without a frame
// between them are borne; the ninth fails.
Voice::End Voice::WriteAll(const uint8_t* p, uint32_t frames) {
  const uint32_t ba = out_->Format().BlockAlign();
  uint32_t done = 0;
  int lostInARow = 0;
  auto lastProgress = Clock::now();
  while (done < frames) {
    if (stop_) return End::Stopped;
    uint32_t w = 0;
    const orv::SoundStatus st = out_->Write(p + size_t(done) * ba, frames - done, &w, kWriteTimeoutMs);
    done += w;
    if (w > 0) {
      lostInARow = 0;
      lastProgress = Clock::now();
    }
    switch (st) {
      case orv::SoundStatus::Ok:
        break;
      case orv::SoundStatus::TimedOut:
        if (Clock::now() - lastProgress > std::chrono::milliseconds(kStallMs)) return End::Failed;
        break;
      case orv::SoundStatus::Lost: {
        if (++lostInARow > kLostInARow) return End::Failed;
        bool back = false;
        // The pauses add up to about a second at most. stop_ is looked at before each attempt, so
        // a stop needn't wait for the rest.
        for (int a = 0; a < kRecoverAttempts && !back; ++a) {
          if (stop_) return End::Stopped;
          back = out_->Recover();
          if (!back) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!back) return End::Failed;
        // The frames not taken are written again from our own copy.
        break;
      }
      case orv::SoundStatus::Failed:
        return End::Failed;
    }
  }
  return End::Finished;
}

}  // namespace snx
